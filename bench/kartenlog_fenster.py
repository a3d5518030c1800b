#!/usr/bin/env python3
"""The real window with a large card log: the program under Xvfb through
WebKitWebDriver (tests/fenster.py), its destinations two tmpfs drives of its
own, real cards as loop-mounted ext4 images. Prints one JSON line.

  /usr/bin/python3 bench/kartenlog_fenster.py [entries=1200] [OVREL_BINARY=build/ovrel] [ARTEFACT_DIR=build/artefakte] [FILES=0]

The system's Python, which has Selenium. Needs root (mounts, mount namespaces). Two starts of the program on one data
folder:
  1. with an empty card log: start to the drawn page, the project made and
     confirmed, one card to name the camera, then three cards timed to green;
  2. with N more entries of 100 clips each (written in log.json's form, the
     entries' card folders in the project's layout on the drives): start to
     the drawn page, start to the card log loaded behind it, then the project
     opened to its history tiles, program and web
     process RSS, `get_state` timed from the page's own script, three cards to
     green (program memory then, and two seconds later when the card log's
     last save is written), then every earlier card folder made on the main
     and the backup drive with a few files each and three more cards to green;
     last two reports and three XLSX exports in a row, as the page asks them,
     with the program's and the web process's memory before, after each and
     settled (the report's opener is a stand-in that opens nothing).
With FILES (the fourth argument, files per earlier card, e.g. 170) the drives
are full from the start instead: two ext4 loop images that hold every earlier
card's clips and sidecars before the second start; that start is measured on
them, `platten` is timed on the empty drives of the first start and the full
ones of the second, and get_state is timed by the page all the while its cards
copy (its worst and median).
"Card to green" runs from the card's mount to its `done` tile in the page;
"reading to green" from its first tile, "reading to copying" from that to
the first copying tile; each the median of three cards. Screenshots go to ARTEFACT_DIR."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HIER = os.path.dirname(os.path.abspath(__file__))
ANZAHL = int(sys.argv[1]) if len(sys.argv) > 1 else 1200
PROGRAMM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(HIER, "..", "build", "ovrel"))
BILDER = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else os.path.join(HIER, "..", "build", "artefakte"))
VOLLE_DATEIEN = int(sys.argv[4]) if len(sys.argv) > 4 else 0
sys.argv[1:] = [PROGRAMM, BILDER, os.path.join(HIER, "..", "..", "shared")]
sys.path.insert(0, os.path.join(HIER, "..", "tests"))
sys.path.insert(0, os.path.join(HIER, "..", "tests", "seite"))
import fenster  # noqa: E402
import seite_hilfe  # noqa: E402
from fenster import Fensterlauf, warten  # noqa: E402

PRODUKTION = "Feature"
KARTEN_DATEIEN = 4  # clips per card
KARTEN_MIB = 4      # MiB per clip


def ausfuehren(*befehl):
    return subprocess.run(befehl, check=True, capture_output=True, text=True).stdout.strip()


def eintrag(i, haupt, backup):
    """Entry i of the synthetic production, as the card-log benchmark makes it,
    filed in the project's folder layout on the two drives."""
    betreiber = f"Operator {i % 4}"
    nummer = i // 4 + 1
    ordner = f"{betreiber}/{betreiber}_Card {nummer:02d}"
    tag = i // 20
    clips = [{"name": f"A{i + 1:03d}C{c + 1:03d}_260301_R1AB/A{i + 1:03d}C{c + 1:03d}_260301_R1AB.mxf",
              "dauer": 61.5 + c, "breite": 4448, "hoehe": 3096, "fps": 25.0, "codec": "ARRIRAW",
              "timecode": f"{10 + c // 60:02d}:{c % 60:02d}:{i % 60:02d}:00", "vorschau": f"{c + 1:04d}.jpg",
              "sync": ""} for c in range(100)]
    return {"production": PRODUKTION, "fingerprint": f"{(0x9e3779b97f4a7c15 * (i + 1)) % (1 << 64):016x}",
            "probe": "a1b2c3d4e5f60718", "operator": betreiber, "device": "ALEXA Mini LF", "card_no": nummer,
            "folder": ordner, "dest_a": os.path.join(haupt, PRODUKTION, ordner),
            "dest_b": os.path.join(backup, PRODUKTION, ordner), "backups": [os.path.join(backup, PRODUKTION, ordner)],
            "files": 212, "bytes": 512 << 30, "status": "Verifiziert",
            "started": f"2026-03-{tag % 28 + 1:02d}T08:{i % 60:02d}:00+01:00",
            "finished": f"2026-03-{tag % 28 + 1:02d}T09:{i % 60:02d}:00+01:00",
            "clips": clips, "sha256": False, "pruefsummen": ["xxh64"]}


def fruehere_ordner_anlegen(eintraege):
    """Every entry's card folder on both drives, with the first three of its clips (1 KiB each)."""
    for e in eintraege:
        for wurzel in [e["dest_a"]] + e["backups"]:
            for clip in e["clips"][:3]:
                pfad = os.path.join(wurzel, clip["name"])
                os.makedirs(os.path.dirname(pfad), exist_ok=True)
                with open(pfad, "wb") as f:
                    f.write(clip["name"].encode().ljust(1024, b"."))


def volle_ordner_anlegen(eintraege, je_karte):
    """Every entry's card folder on both drives with `je_karte` files as a card leaves them: each
    clip in its folder, the rest sidecars beside the clips (a few bytes each, held in the inode)."""
    for e in eintraege:
        namen = [c["name"] for c in e["clips"]][:je_karte]
        for k in range(je_karte - len(namen)):
            clip = e["clips"][k % len(e["clips"])]["name"]
            namen.append(f"{os.path.dirname(clip)}/S{k:03d}.xml")
        for wurzel in [e["dest_a"]] + e["backups"]:
            gemacht = set()
            for name in namen:
                pfad = os.path.join(wurzel, name)
                ordner = os.path.dirname(pfad)
                if ordner not in gemacht:
                    os.makedirs(ordner, exist_ok=True)
                    gemacht.add(ordner)
                with open(pfad, "wb") as f:
                    f.write(name[-24:].encode())


class VollePlatte:
    """An ext4 image of its own, loop-mounted, with room for a production's files."""

    def __init__(self, pfad, label, inodes):
        self.pfad, self.bild = pfad, pfad + ".img"
        os.makedirs(pfad, exist_ok=True)
        with open(self.bild, "wb") as f:
            f.truncate(4 << 30)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-L", label, "-O", "inline_data", "-I", "256",
                        "-N", str(inodes + inodes // 4 + 65536), self.bild], check=True)
        subprocess.run(["mount", "-o", "loop", self.bild, self.pfad], check=True)

    def weg(self):
        subprocess.run(["umount", "-d", self.pfad], check=False)
        try:
            os.remove(self.bild)
        except OSError:
            pass


def status_kib(pid, feld):
    try:
        with open(f"/proc/{pid}/status") as f:
            for zeile in f:
                if zeile.startswith(feld):
                    return int(zeile.split()[1])
    except OSError:
        pass
    return 0


def startzeit(pid):
    """The process's start as seconds since the epoch. The boot's moment comes from the clocks
    themselves: /proc/stat's btime is cut to whole seconds, which put up to a second on every start."""
    with open(f"/proc/{pid}/stat") as f:
        felder = f.read().rsplit(")", 1)[1].split()
    boot = time.time() - time.clock_gettime(time.CLOCK_BOOTTIME)
    return boot + int(felder[19]) / os.sysconf("SC_CLK_TCK")


def kinder(pid):
    aus = []
    for n in os.listdir("/proc"):
        if not n.isdigit():
            continue
        try:
            with open(f"/proc/{n}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[1] == str(pid):
                    aus.append(n)
        except OSError:
            continue
    return aus


class Lauf(Fensterlauf):
    """One start of the program on the data folder `quelle` (copied in before the start)."""

    nur_eigene_laufwerke = True
    quelle = None

    @classmethod
    def vorbereiten(cls, daten):
        if cls.quelle:
            shutil.rmtree(daten)
            shutil.copytree(cls.quelle, daten)

    def runTest(self):
        pass

    @classmethod
    def pid(cls):
        return fenster.programm_pid(cls.daten)

    def web_pid(self):
        offen = [self.pid()]
        while offen:
            p = offen.pop()
            for k in kinder(p):
                try:
                    if os.path.basename(os.path.realpath(f"/proc/{k}/exe")).startswith("WebKitWebProcess"):
                        return k
                except OSError:
                    continue
                offen.append(k)
        return None

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def dort(self, *befehl):
        pid = self.pid()
        if os.readlink(f"/proc/{pid}/ns/mnt") != os.readlink("/proc/self/ns/mnt"):
            befehl = ("nsenter", "-t", pid, "-m") + befehl
        return ausfuehren(*befehl)

    def gezeichnet(self, projekt_karte):
        """Seconds from the program's start to its first page drawn (the project list)."""
        beginn = startzeit(self.pid())
        bedingung = ("return !document.body.classList.contains('laedt') && typeof state !== 'undefined' && "
                     "!!state && !!document.querySelector(arguments[0]);")
        auswahl = "#projectGrid .project:not(.neu)" if projekt_karte else "#projectGrid .project"
        schon = self.js(bedingung, auswahl)
        self.assertTrue(schon or warten(lambda: self.js(bedingung, auswahl), 120, 0.02))
        return time.time() - beginn

    def mithoeren(self):
        self.js("""
          if (!window.__gehoert) {
            window.__gehoert = [];
            for (const n of ['card', 'card_id', 'unknown_camera'])
              window.ovrel.listen(n, (e) => window.__gehoert.push([n, e.payload, Date.now()]));
          }""")

    def gehoert(self, name):
        return [(d, t) for n, d, t in self.js("return window.__gehoert;") if n == name]

    def projekt_bereit(self, anlegen):
        if anlegen:
            projekt = {"name": PRODUKTION, "dest_a": self.haupt, "backups": [self.backup]}
            antwort = self.aufrufen("projekt_anlegen", {"projekt": projekt})
            self.assertTrue(antwort["ok"], antwort)
        # Confirmed as the user does: Start backing up in the settings the page opened.
        if not warten(lambda: self.js("const b = $('cfgSave'); return !!b && b.getClientRects().length > 0 && "
                                      "b.textContent === 'Start backing up';"), 20):
            antwort = self.aufrufen("projekt_bestaetigen")
            self.assertTrue(antwort["ok"], antwort)
            return
        self.driver.find_element("id", "cfgSave").click()
        self.assertTrue(warten(lambda: self.aufrufen("get_state")["v"]["bestaetigt"], 20))

    def karte(self, werkstatt, n):
        """Card n: KARTEN_DATEIEN clips of random bytes in a camera layout, mounted where the program runs."""
        inhalt = os.path.join(werkstatt, f"karte{n}")
        os.makedirs(os.path.join(inhalt, "DCIM/100MEDIA"))
        for c in range(KARTEN_DATEIEN):
            with open(os.path.join(inhalt, f"DCIM/100MEDIA/C{n:03d}{c}.MP4"), "wb") as f:
                f.write(os.urandom(KARTEN_MIB << 20))
        bild = os.path.join(werkstatt, f"karte{n}.img")
        with open(bild, "wb") as f:
            f.truncate((KARTEN_DATEIEN * KARTEN_MIB + 16) << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-L", f"CARD{n}", "-d", inhalt, bild], check=True)
        geraet = ausfuehren("losetup", "--find", "--show", bild)
        Lauf.geraete.append(geraet)
        pfad = os.path.join(werkstatt, f"CARD{n}")
        os.makedirs(pfad)
        return geraet, pfad

    def bis_gruen(self, werkstatt, n):
        """Mounts card n and waits for its green tile: (mount to green, first tile to green) in seconds."""
        self.mithoeren()
        geraet, pfad = self.karte(werkstatt, n)
        self.dort("mount", geraet, pfad)
        eingelegt = time.time()

        def ende():
            for frage, _ in self.gehoert("unknown_camera"):
                if frage["volume"] == pfad and not frage.get("beantwortet"):
                    self.js("for (const [n, d] of window.__gehoert) if (n === 'unknown_camera' && "
                            "d.volume === arguments[0]) d.beantwortet = true;", pfad)
                    antwort = self.aufrufen("assign_operator",
                                            {"key": frage["key"], "name": "Ilvy", "volume": pfad})
                    self.assertTrue(antwort["ok"], antwort)
            ids = {"vol:" + pfad}
            ids |= {d["to"] for d, _ in self.gehoert("card_id") if d["from"] in ids}
            karten = [(d, t) for d, t in self.gehoert("card") if d.get("id") in ids]
            fertig = [(d, t) for d, t in karten if d["state"] in ("done", "single", "warn", "error", "dupe")]
            kopie = [t for d, t in karten if d["state"] == "copying"]
            return (karten[0][1], kopie[0] if kopie else None, fertig[0]) if fertig else None

        erstes, kopieren, (letzte, gruen) = warten(ende, 180, 0.05)
        self.assertEqual(letzte["state"], "done", letzte)
        return round(gruen / 1000 - eingelegt, 3), round((gruen - erstes) / 1000, 3), round((kopieren - erstes) / 1000, 3)

    def karten_messen(self, werkstatt, erste, anzahl=3):
        """Cards `erste` … to green one after the other: the median of each figure."""
        werte = [self.bis_gruen(werkstatt, erste + i) for i in range(anzahl)]
        return [statistics.median(w[j] for w in werte) for j in range(3)]

    def zustand_messen(self):
        """get_state as the page's script sees it: ten snapshots in a row the way the page's
        refresh asks (naming the entries it holds), and three whole ones (the first after a change)."""
        return self.driver.execute_async_script("""
          const fertig = arguments[arguments.length - 1];
          (async () => {
            const r = {seite: [], ganz: [], groesse_seite: 0, groesse_ganz: 0};
            const seite = typeof zustandHolen === 'function' ? zustandHolen : () => window.ovrel.invoke('get_state');
            const roh = (cmd, args) => window.webkit.messageHandlers.ovrel.postMessage(JSON.stringify({cmd, args}));
            for (let i = 0; i < 10; i++) {
              const t = performance.now();
              await seite();
              r.seite.push(performance.now() - t);
            }
            for (let i = 0; i < 3; i++) {
              const t = performance.now();
              await window.ovrel.invoke('get_state');
              r.ganz.push(performance.now() - t);
            }
            const stand = typeof eintraege !== 'undefined' && eintraege ? eintraege.stand : undefined;
            r.groesse_seite = (await roh('get_state', stand ? {entries_stand: stand} : {})).length;
            r.groesse_ganz = (await roh('get_state', {})).length;
            // The whole answer's way to the page alone, and its parse alone.
            r.ganz_roh = [];
            r.ganz_parse = [];
            for (let i = 0; i < 3; i++) {
              let t = performance.now();
              const text = await roh('get_state', {});
              r.ganz_roh.push(performance.now() - t);
              t = performance.now();
              JSON.parse(text);
              r.ganz_parse.push(performance.now() - t);
            }
            fertig(r);
          })().catch((e) => fertig({fehler: String(e)}));""")

    def platten_messen(self):
        """`platten` as the page asks it: the first answer and the best of three after it, in ms."""
        zeiten = self.driver.execute_async_script("""
          const fertig = arguments[arguments.length - 1];
          (async () => {
            const z = [];
            for (let i = 0; i < 4; i++) {
              const t = performance.now();
              await window.ovrel.invoke('platten');
              z.push(performance.now() - t);
            }
            fertig(z);
          })().catch((e) => fertig({fehler: String(e)}));""")
        return {"first_ms": round(zeiten[0], 1), "best_ms": round(min(zeiten[1:]), 1)}

    def zustand_mitmessen(self, an):
        """Times get_state as the page asks it, every 50 ms, from `an` True until False: the
        worst and the median in ms, and how many."""
        if an:
            self.js("""
              window.__zustand_zeiten = [];
              window.__zustand_messen = true;
              // What else the page asked meanwhile, and how long its script was busy.
              window.__befehle = [];
              window.__stockungen = [];
              if (!window.__befehl_vorher) {
                window.__befehl_vorher = befehl;
                befehl = async (n, a) => {
                  const t = performance.now();
                  try { return await window.__befehl_vorher(n, a); }
                  finally { window.__befehle.push([n, Math.round(t), Math.round(performance.now() - t)]); }
                };
              }
              // The page's own functions that took long, with when.
              window.__lang = [];
              if (!window.__gemessen) {
                window.__gemessen = true;
                for (const name of Object.keys(window)) {
                  const fn = window[name];
                  if (typeof fn !== 'function' || name.startsWith('__') || name === 'befehl' ||
                      /\[native code\]/.test(Function.prototype.toString.call(fn)) || /^class /.test(String(fn))) continue;
                  window[name] = function (...a) {
                    const t = performance.now();
                    try { return fn.apply(this, a); }
                    finally { const d = performance.now() - t; if (d > 30) window.__lang.push([name, Math.round(t), Math.round(d)]); }
                  };
                }
              }
              // How long the page takes to lay itself out after a card's tile changed.
              window.__auslegen = [];
              if (!window.__render_vorher) {
                window.__render_vorher = render;
                render = (...a) => {
                  const r = window.__render_vorher(...a);
                  const t = performance.now();
                  void document.body.offsetHeight;
                  const d = performance.now() - t;
                  if (d > 30) window.__auslegen.push(['render', Math.round(t), Math.round(d)]);
                  return r;
                };
              }
              let zuletzt = performance.now();
              const takt = setInterval(() => {
                const jetzt = performance.now();
                if (jetzt - zuletzt > 60) window.__stockungen.push([Math.round(zuletzt), Math.round(jetzt - zuletzt)]);
                zuletzt = jetzt;
                if (!window.__zustand_messen) clearInterval(takt);
              }, 10);
              const seite = typeof zustandHolen === 'function' ? zustandHolen : () => window.ovrel.invoke('get_state');
              (async () => {
                while (window.__zustand_messen) {
                  const t = performance.now();
                  await seite();
                  window.__zustand_zeiten.push([performance.now() - t, Math.round(t)]);
                  await new Promise((r) => setTimeout(r, 50));
                }
              })();""")
            return None
        zeiten = self.js("window.__zustand_messen = false; return window.__zustand_zeiten;")
        dauer = [d for d, _ in zeiten]
        langsam = max(zeiten)
        # The commands that ran while the slowest snapshot was asked, and the page's script stalls then.
        befehle = [b for b in self.js("return window.__befehle;") if b[1] + b[2] >= langsam[1] and b[1] <= langsam[1] + langsam[0]]
        stockungen = [s for s in self.js("return window.__stockungen;") if s[0] + s[1] >= langsam[1] - 100 and s[0] <= langsam[1] + langsam[0]]
        lang = [f for f in self.js("return window.__lang;") if f[1] + f[2] >= langsam[1] - 100 and f[1] <= langsam[1] + langsam[0]]
        return {"max": round(max(dauer)), "median": round(statistics.median(dauer)), "count": len(dauer),
                "slowest_beside": befehle[:12], "page_stalls_then_ms": stockungen[:8], "page_functions_then": lang[:12],
                "layouts_after_card_events": self.js("return window.__auslegen;")[:12]}

    def speicher(self):
        p = warten(self.pid, 10)
        w = self.web_pid()
        return {"program_rss_mib": round(status_kib(p, "VmRSS:") / 1024), "program_peak_mib":
                round(status_kib(p, "VmHWM:") / 1024), "web_rss_mib": round(status_kib(w, "VmRSS:") / 1024) if w else None,
                "web_peak_mib": round(status_kib(w, "VmHWM:") / 1024) if w else None}

    def berichte_messen(self, werkstatt):
        """Two reports and three XLSX exports in a row: memory before, after each and 3 s after the last."""
        vorher = self.speicher()
        schritte = []
        auftraege = [("open_report", {})] * 2 + [
            ("export", {"kind": "xlsx", "target": os.path.join(werkstatt, f"Card log {i}.xlsx")}) for i in range(3)]
        for befehl, args in auftraege:
            t = time.time()
            antwort = self.aufrufen(befehl, args)
            self.assertTrue(antwort["ok"], antwort)
            schritte.append(dict(cmd=befehl, s=round(time.time() - t, 2), **self.speicher()))
        time.sleep(3)
        danach = self.speicher()
        return {"before": vorher, "steps": schritte, "settled": danach,
                "program_growth_mib": danach["program_rss_mib"] - vorher["program_rss_mib"],
                "highest_peak_mib": max(danach["program_peak_mib"], danach["web_peak_mib"] or 0)}

    @classmethod
    def beenden(cls):
        """Ends the program as the page's Quit does and waits for the process to go."""
        pid = cls.pid()
        cls.driver.execute_script("setTimeout(() => window.ovrel.invoke('beenden'), 100);")
        warten(lambda: pid is None or not os.path.exists(f"/proc/{pid}"), 60)
        try:
            cls.driver.quit()
        except Exception:
            pass


def aufraeumen(drives, *ordner):
    """Unmounts the drives, detaches the cards' loop devices and removes the folders."""
    for platte in drives:
        platte.weg()
    for geraet in Lauf.geraete:
        subprocess.run(["losetup", "-d", geraet], check=False)
    for o in ordner:
        shutil.rmtree(o, ignore_errors=True)


def lauf_starten(quelle, haupt, backup):
    Lauf.quelle = quelle
    Lauf.setUpClass()
    lauf = Lauf()
    lauf.haupt, lauf.backup = haupt, backup
    lauf.driver.set_script_timeout(120)
    return lauf


def lauf_beenden(lauf, sichern_nach=None):
    Lauf.beenden()
    if sichern_nach:
        shutil.copytree(os.path.join(Lauf.daten), sichern_nach)
    Lauf.tearDownClass()


def main():
    if os.geteuid() != 0:
        sys.exit("kartenlog_fenster.py needs root (tmpfs and loop mounts)")
    werkstatt = tempfile.mkdtemp(prefix="ovrel-klf-")
    # The report's opener: a stand-in, so no browser starts on the page.
    oeffner = os.path.join(werkstatt, "oeffner")
    os.makedirs(oeffner)
    for name in ("xdg-open", "gio"):
        with open(os.path.join(oeffner, name), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(oeffner, name), 0o755)
    os.environ["PATH"] = oeffner + os.pathsep + os.environ.get("PATH", "")
    ort = tempfile.mkdtemp(prefix="ovrel-klf-", dir="/mnt")
    haupt, backup = os.path.join(ort, "MAIN"), os.path.join(ort, "BACKUP")
    Lauf.geraete = []
    ergebnis = {"entries": ANZAHL, "clips_per_entry": 100, "files_per_earlier_card": VOLLE_DATEIEN,
                "load_average_at_start": os.getloadavg()}
    if VOLLE_DATEIEN:
        inodes = ANZAHL * (VOLLE_DATEIEN + 101)  # a card's files, its clip folders and itself
        drives = [VollePlatte(haupt, "MAIN", inodes), VollePlatte(backup, "BACKUP", inodes)]
        Lauf.eigene_laufwerke = (haupt, backup)
    else:
        drives = [seite_hilfe.Tmpfs(haupt, 2048), seite_hilfe.Tmpfs(backup, 2048)]
    try:
        # 1: the empty log.
        leer = lauf_starten(None, haupt, backup)
        ergebnis["empty_start_to_page_s"] = round(leer.gezeichnet(False), 3)
        leer.projekt_bereit(True)
        leer.js("refresh();")
        ergebnis["platten_empty_drives"] = leer.platten_messen()
        leer.bis_gruen(werkstatt, 1)  # names the camera
        (ergebnis["empty_card_to_green_s"], ergebnis["empty_reading_to_green_s"],
         ergebnis["empty_reading_to_copying_s"]) = leer.karten_messen(werkstatt, 2)
        ergebnis["empty_memory"] = leer.speicher()
        daten_a = os.path.join(werkstatt, "daten")
        lauf_beenden(leer, daten_a)

        # 2: N entries more.
        log_pfad = os.path.join(daten_a, "de.halvenstrom.ovrel", "log.json")
        with open(log_pfad) as f:
            bisher = json.load(f)["entries"]
        t = time.time()
        synthetisch = [eintrag(i, haupt, backup) for i in range(ANZAHL)]
        with open(log_pfad, "w") as f:
            json.dump({"entries": synthetisch + bisher}, f, indent=2, ensure_ascii=False)
        ergebnis["log_json_mib"] = round(os.path.getsize(log_pfad) / (1 << 20), 1)
        ergebnis["write_log_s"] = round(time.time() - t, 1)
        if VOLLE_DATEIEN:
            t = time.time()
            volle_ordner_anlegen(synthetisch, VOLLE_DATEIEN)
            os.sync()
            ergebnis["earlier_folders_made_s"] = round(time.time() - t, 1)
            ergebnis["files_per_drive"] = sum(len(d) for _, _, d in os.walk(os.path.join(haupt, PRODUKTION)))

        gross = lauf_starten(daten_a, haupt, backup)
        ergebnis["start_to_page_s"] = round(gross.gezeichnet(True), 3)
        gross.bild(f"kartenlog_fenster_{ANZAHL}_start.png")
        # The card log loads behind the drawn page; the page hears when it is in.
        warten(lambda: gross.js("return !!state && !state.kartenlog_laedt;"), 120, 0.02)
        ergebnis["start_to_card_log_s"] = round(time.time() - startzeit(gross.pid()), 3)
        t = time.time()
        gross.js("projektOeffnen(arguments[0]);", PRODUKTION)
        alle = len(synthetisch) + len(bisher)
        # Only the history near the view is in the page: all of it is drawn when the page says so.
        warten(lambda: gross.js("return !!document.querySelector('#grid .tile.history');"), 120, 0.02)
        ergebnis["open_to_first_tiles_s"] = round(time.time() - t, 3)
        warten(lambda: gross.js("return verlaufGezeichnet === verlaufStand && verlaufListe.length >= arguments[0];",
                                alle), 120, 0.05)
        ergebnis["open_to_all_tiles_s"] = round(time.time() - t, 3)
        gross.bild(f"kartenlog_fenster_{ANZAHL}_verlauf.png")
        gross.projekt_bereit(False)
        gross.js("refresh();")
        time.sleep(2)  # what the start and the drawing left to settle
        ergebnis["memory"] = gross.speicher()
        zustand = gross.zustand_messen()
        for art in ("seite", "ganz", "ganz_roh", "ganz_parse"):
            zeiten = zustand[art]
            name = {"seite": "get_state_ms", "ganz": "get_state_whole_ms", "ganz_roh": "get_state_whole_delivery_ms",
                    "ganz_parse": "get_state_whole_parse_ms"}[art]
            ergebnis[name] = {"min": round(min(zeiten)), "median": round(statistics.median(zeiten)),
                              "max": round(max(zeiten))}
        ergebnis["get_state_kib"] = round(zustand["groesse_seite"] / 1024)
        ergebnis["get_state_whole_kib"] = round(zustand["groesse_ganz"] / 1024)
        ergebnis["platten"] = gross.platten_messen()
        gross.bis_gruen(werkstatt, 5)  # the first card of this start
        gross.zustand_mitmessen(True)
        (ergebnis["card_to_green_s"], ergebnis["reading_to_green_s"],
         ergebnis["reading_to_copying_s"]) = gross.karten_messen(werkstatt, 6)
        ergebnis["get_state_during_cards_ms"] = gross.zustand_mitmessen(False)
        ergebnis["memory_after_cards"] = gross.speicher()
        time.sleep(2)  # the last card's saves of the card log, still under way at green
        ergebnis["memory_after_cards_settled"] = gross.speicher()
        if not VOLLE_DATEIEN:
            t = time.time()
            fruehere_ordner_anlegen(synthetisch)
            ergebnis["earlier_folders_made_s"] = round(time.time() - t, 1)
        (ergebnis["card_to_green_with_folders_s"], ergebnis["reading_to_green_with_folders_s"],
         ergebnis["reading_to_copying_with_folders_s"]) = gross.karten_messen(werkstatt, 9)
        gross.bild(f"kartenlog_fenster_{ANZAHL}_karten.png")
        ergebnis["platten_end"] = gross.platten_messen()
        ergebnis["memory_end"] = gross.speicher()
        ergebnis["reports_and_exports"] = gross.berichte_messen(werkstatt)
        ergebnis["load_average_at_end"] = os.getloadavg()
        lauf_beenden(gross)
    finally:
        aufraeumen(drives, werkstatt, ort)
    print(json.dumps(ergebnis))


if __name__ == "__main__":
    main()
