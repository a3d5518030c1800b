#!/usr/bin/env python3
"""How long a card waits for the card log before its first byte, and how the page's state
answer fares while four cards copy, with an empty card log and with N earlier entries of
100 clips each (the real window, as bench/kartenlog_fenster.py runs it). Prints one JSON line.

  /usr/bin/python3 bench/kartenlog_erstes_byte.py [entries=10000] [OVREL_BINARY=build/ovrel] [ARTEFACT_DIR=build/artefakte]

Needs root (mounts). Two starts of the program on one data folder, the first with an empty
card log, the second with N more entries written into its log.json and their card folders
on both drives (the first three clips of each, as bench/kartenlog_fenster.py makes them). In each:
  - three cards one after the other, each inserted once the card log's saves of the card
    before are written: insert (the mount) to the first byte of the card on the main drive,
    and to its green tile; the median of three;
  - then four cards inserted at once: each card's insert to its first byte, the time from the
    green tile of the card before to its first byte, and get_state as the page asks it
    (every 50 ms, naming the entries it holds) from the inserts until the last card is green:
    its worst, 95th percentile and median.
The first byte is the moment a file of the card on the main drive is first seen holding data
(polled every few milliseconds). The insert's figures hold up to 2 s of the drive watcher's
pass; the first tile's (from the card's first tile on the page) don't."""
import json
import os
import statistics
import sys
import tempfile
import time

HIER = os.path.dirname(os.path.abspath(__file__))
ANZAHL = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
PROGRAMM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(HIER, "..", "build", "ovrel"))
BILDER = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else os.path.join(HIER, "..", "build", "artefakte"))
sys.argv[1:] = [str(ANZAHL), PROGRAMM, BILDER]
sys.path.insert(0, HIER)
import kartenlog_fenster as klf  # noqa: E402
from fenster import warten  # noqa: E402


def neue_daten(haupt, karte):
    """The moment a file of card `karte` (its clips are named C{karte:03d}….MP4) holds data on the main
    drive. The earlier cards' folders (of the operators "Operator N") are not walked."""
    zeichen = f"C{karte:03d}"
    for ordner, unter, dateien in os.walk(haupt):
        unter[:] = [u for u in unter if not u.startswith("Operator ")]
        for d in dateien:
            if d.startswith(zeichen) and d.endswith(".MP4"):
                try:
                    if os.stat(os.path.join(ordner, d)).st_size > 0:
                        return True
                except OSError:
                    continue
    return False


def log_ruhig(daten, sekunden=120):
    """Waits until the card log's files in the data folder have not changed for a second."""
    ordner = os.path.join(daten, "de.halvenstrom.ovrel")

    def stand():
        s = []
        for n in sorted(os.listdir(ordner)):
            if n.startswith("log"):
                try:
                    st = os.stat(os.path.join(ordner, n))
                    s.append((n, st.st_mtime_ns, st.st_size))
                except OSError:
                    pass
        return s

    ende = time.time() + sekunden
    vorher = stand()
    while time.time() < ende:
        time.sleep(1)
        jetzt = stand()
        if jetzt == vorher:
            return
        vorher = jetzt


def karten_verfolgen(lauf, haupt, karten, eingelegt):
    """Polls until every card is green: per card its first byte's and its green tile's moment."""
    erstes = {}
    gruen = {}
    gesehen = {}
    runde = 0
    while len(gruen) < len(karten):
        jetzt = time.time()
        for n, pfad in karten:
            if n not in erstes and neue_daten(haupt, n):
                erstes[n] = jetzt
        runde += 1
        if runde % 20 == 0:
            ereignisse = lauf.gehoert("card")
            kennungen = lauf.gehoert("card_id")
            for n, pfad in karten:
                if n in gruen:
                    continue
                ids = {"vol:" + pfad}
                ids |= {d["to"] for d, _ in kennungen if d["from"] in ids}
                # The card's first tile: the drive watcher has seen it (it looks every 2 s).
                erste_kachel = [t for d, t in ereignisse if d.get("id") in ids]
                if erste_kachel and n not in gesehen:
                    gesehen[n] = erste_kachel[0] / 1000
                fertig = [(d, t) for d, t in ereignisse
                          if d.get("id") in ids and d["state"] in ("done", "single", "warn", "error", "dupe")]
                if fertig:
                    if fertig[0][0]["state"] != "done":
                        raise RuntimeError(f"card {n} ended {fertig[0][0]}")
                    gruen[n] = fertig[0][1] / 1000
        if time.time() - min(eingelegt.values()) > 300:
            raise RuntimeError("the cards didn't end within 5 minutes")
        time.sleep(0.003)
    return erstes, gruen, gesehen


def einzeln(lauf, werkstatt, haupt, erste, daten):
    """Three cards one after the other: insert to first byte and to green, the median of each."""
    byte, gruen, kachel = [], [], []
    for n in range(erste, erste + 3):
        log_ruhig(daten)
        lauf.mithoeren()
        geraet, pfad = lauf.karte(werkstatt, n)
        lauf.dort("mount", geraet, pfad)
        eingelegt = time.time()
        erstes, fertig, gesehen = karten_verfolgen(lauf, haupt, [(n, pfad)], {n: eingelegt})
        erstes.setdefault(n, fertig[n])
        byte.append(erstes[n] - eingelegt)
        gruen.append(fertig[n] - eingelegt)
        kachel.append(erstes[n] - gesehen.get(n, eingelegt))
    return {"insert_to_first_byte_s": round(statistics.median(byte), 3),
            "insert_to_first_byte_each_s": [round(b, 3) for b in byte],
            "first_tile_to_first_byte_s": round(statistics.median(kachel), 3),
            "insert_to_green_s": round(statistics.median(gruen), 3)}


def vier(lauf, werkstatt, haupt, erste, daten):
    """Four cards inserted at once, with get_state asked by the page all the while."""
    log_ruhig(daten)
    lauf.mithoeren()
    karten = [(n, lauf.karte(werkstatt, n)) for n in range(erste, erste + 4)]
    lauf.zustand_mitmessen(True)
    eingelegt = {}
    for n, (geraet, pfad) in karten:
        lauf.dort("mount", geraet, pfad)
        eingelegt[n] = time.time()
    erstes, gruen, gesehen = karten_verfolgen(lauf, haupt, [(n, pfad) for n, (_, pfad) in karten], eingelegt)
    # A small card can be copied whole between two looks: its first byte is then taken as its green.
    for n in eingelegt:
        erstes.setdefault(n, gruen[n])
    zeiten = sorted(d for d, _ in lauf.js("return window.__zustand_zeiten;"))
    zusammen = lauf.zustand_mitmessen(False)
    reihe = sorted(eingelegt, key=lambda n: erstes[n])
    return {"insert_to_first_byte_s": [round(erstes[n] - eingelegt[n], 3) for n in reihe],
            "first_tile_to_first_byte_s": [round(erstes[n] - gesehen.get(n, eingelegt[n]), 3) for n in reihe],
            "previous_green_to_first_byte_s": [round(erstes[b] - gruen[a], 3) for a, b in zip(reihe, reihe[1:])],
            "insert_to_last_green_s": round(max(gruen.values()) - min(eingelegt.values()), 3),
            "get_state_ms": {"max": round(zeiten[-1]), "p95": round(zeiten[int(0.95 * (len(zeiten) - 1))]),
                             "median": round(statistics.median(zeiten)), "count": len(zeiten)},
            # Around the slowest answer: the page's other commands, its script's stalls and long functions.
            "get_state_slowest_beside": zusammen["slowest_beside"][:6],
            "page_stalls_then_ms": zusammen["page_stalls_then_ms"],
            "page_functions_then": zusammen["page_functions_then"],
            "layouts_after_card_events": zusammen["layouts_after_card_events"][:6]}


def main():
    if os.geteuid() != 0:
        sys.exit("kartenlog_erstes_byte.py needs root (tmpfs and loop mounts)")
    werkstatt = tempfile.mkdtemp(prefix="ovrel-keb-")
    ort = tempfile.mkdtemp(prefix="ovrel-keb-", dir="/mnt")
    haupt, backup = os.path.join(ort, "MAIN"), os.path.join(ort, "BACKUP")
    klf.Lauf.geraete = []
    ergebnis = {"entries": ANZAHL, "load_average_at_start": os.getloadavg()}
    drives = [klf.seite_hilfe.Tmpfs(haupt, 2048), klf.seite_hilfe.Tmpfs(backup, 2048)]
    try:
        leer = klf.lauf_starten(None, haupt, backup)
        leer.gezeichnet(False)
        leer.projekt_bereit(True)
        leer.js("refresh();")
        leer.bis_gruen(werkstatt, 1)  # names the camera
        ergebnis["empty_one_card"] = einzeln(leer, werkstatt, haupt, 2, klf.Lauf.daten)
        ergebnis["empty_four_cards"] = vier(leer, werkstatt, haupt, 5, klf.Lauf.daten)
        daten_a = os.path.join(werkstatt, "daten")
        klf.lauf_beenden(leer, daten_a)

        log_pfad = os.path.join(daten_a, "de.halvenstrom.ovrel", "log.json")
        with open(log_pfad) as f:
            bisher = json.load(f)["entries"]
        synthetisch = [klf.eintrag(i, haupt, backup) for i in range(ANZAHL)]
        # Full drives: every earlier card's folder is there, with its first clips.
        klf.fruehere_ordner_anlegen(synthetisch)
        with open(log_pfad, "w") as f:
            json.dump({"entries": synthetisch + bisher}, f, indent=2, ensure_ascii=False)
        ergebnis["log_json_mib"] = round(os.path.getsize(log_pfad) / (1 << 20), 1)
        del synthetisch

        gross = klf.lauf_starten(daten_a, haupt, backup)
        gross.gezeichnet(True)
        warten(lambda: gross.js("return !!state && !state.kartenlog_laedt;"), 180, 0.05)
        gross.js("projektOeffnen(arguments[0]);", klf.PRODUKTION)
        # The history drawn whole (only the part near the view is in the page).
        warten(lambda: gross.js("return verlaufGezeichnet === verlaufStand && verlaufListe.length >= arguments[0];",
                                ANZAHL), 180, 0.05)
        gross.projekt_bereit(False)
        gross.js("refresh();")
        time.sleep(2)
        ergebnis["load_average_before_cards"] = os.getloadavg()
        ergebnis["full_one_card"] = einzeln(gross, werkstatt, haupt, 9, klf.Lauf.daten)
        ergebnis["full_four_cards"] = vier(gross, werkstatt, haupt, 12, klf.Lauf.daten)
        gross.bild(f"kartenlog_erstes_byte_{ANZAHL}.png")
        ergebnis["load_average_at_end"] = os.getloadavg()
        klf.lauf_beenden(gross)
    finally:
        klf.aufraeumen(drives, werkstatt, ort)
    print(json.dumps(ergebnis))


if __name__ == "__main__":
    main()
