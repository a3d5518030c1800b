#!/usr/bin/env python3
"""What a card's tile said stays said, in the real window and on a paired phone.
  - A card saved green whose copy on the backup a drive check then finds
    changed: one tile for the card, red "Changed on drive", in the window and
    in the phone's state (read from a stand-in relay on 127.0.0.1 and opened
    with the pairing's key); its "Show in Files" opens the folder the check
    was about.
  - A card whose certificate can't be written (the card holds a file of its
    name) is amber "Verified · ASC MHL missing"; after the program is started
    again its history tile is amber with the same warning, and the card-log
    report and the CSV export say it; the changed card stays red, and only
    the amber card's copies count as verified.
Usage: karten_befund_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "einstellungen"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seite"))
from fenster import programm_ordner, programm_pid, warten  # noqa: E402
from kartenfenster import Kartenfenster, sony_xml  # noqa: E402
from seite_hilfe import HALT_SKRIPT  # noqa: E402
from seitenhilfe import Telefon  # noqa: E402

# Every tile of the grid as the user sees it.
KACHELN = """
  return [...document.querySelectorAll('#grid .tile')].map((t) => ({
    klassen: t.className.split(' '),
    label: (t.querySelector('.label') || {}).textContent || '',
    titel: (t.querySelector('.title') || {}).textContent || '',
    msg: (t.querySelector('.msg') || {}).textContent || '',
    knopf: (t.querySelector('button') || {}).textContent || ''}));"""


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class KartenBefund(Telefon, Kartenfenster):
    laufwerk_mb = 48

    @classmethod
    def karten_vorbereiten(cls):
        quelle = os.path.join(cls.bilder, "quelle")
        os.makedirs(quelle)
        for name, groesse in (("C0001.MP4", 400_000), ("C0002.MP4", 300_000), ("C0001M01.XML", 0)):
            with open(os.path.join(quelle, name), "wb") as f:
                f.write(sony_xml().encode() if name.endswith(".XML") else os.urandom(groesse))
        with open(os.path.join(quelle, "zertifikat.html"), "w") as f:
            f.write("<!doctype html><p>not the program's</p>\n")
        cls.abbild_machen("KARTE1", {"DCIM/100MEDIA/C0001.MP4": os.path.join(quelle, "C0001.MP4"),
                                     "DCIM/100MEDIA/C0001M01.XML": os.path.join(quelle, "C0001M01.XML")})
        # The folder its card gets is "Ilvy_Card 02": its certificate can't be written there.
        cls.abbild_machen("KARTE2", {"DCIM/100MEDIA/C0002.MP4": os.path.join(quelle, "C0002.MP4"),
                                     "DCIM/100MEDIA/C0001M01.XML": os.path.join(quelle, "C0001M01.XML"),
                                     "Ilvy_Card 02 certificate.html": os.path.join(quelle, "zertifikat.html")})

    def kacheln_der_karte(self, nummer):
        return [t for t in self.js(KACHELN) if t["titel"] == f"Ilvy · Card {nummer:02}"]

    def test_1_a_drive_check_turns_the_cards_one_tile_red_in_the_window_and_on_the_phone(self):
        self.mithoeren()
        self.js(HALT_SKRIPT)
        self.projekt("Harbour", sync=False)
        type(self).schluessel = self.koppeln()

        k = self.karte("KARTE1")
        ende = self.fertig(k, "Ilvy")
        self.assertTrue(ende and ende["state"] == "done", ende)
        # The phone has the card green first.
        self.assertTrue(warten(lambda: any(t.get("id") == ende["id"] and t.get("zustand") == "done"
                                           for z in self.telefon_zustaende() for t in z.get("kacheln", [])), 30),
                        self.telefon_zustaende()[-1:])

        # The card's run ends: its clips are read and its entry saved with them.
        log = os.path.join(programm_ordner(self.daten), "log.json")

        def mit_clips():
            try:
                with open(log, encoding="utf-8") as f:
                    return "C0001.MP4" in f.read()
            except OSError:
                return False
        self.assertTrue(warten(mit_clips, 60))

        # Its copy on the backup is changed afterwards (same size, other bytes).
        ordner = os.path.join(self.backup, "Harbour", "Ilvy", "Ilvy_Card 01")
        clip = os.path.join(ordner, "DCIM", "100MEDIA", "C0001.MP4")
        with open(clip, "r+b") as f:
            f.write(b"\0" * 4096)
            os.fsync(f.fileno())
        self.assertTrue(self.aufrufen("check_drive", {"path": os.path.join(self.backup, "Harbour")})["ok"])
        self.assertTrue(warten(lambda: any(d.get("reason") == "check" for d in self.gehoert("card")), 60))

        # One tile for the card, red, that still shows the checked folder.
        kacheln = warten(lambda: (lambda t: t if t and all("error" in x["klassen"] for x in t) else None)(
            self.kacheln_der_karte(1)), 10)
        self.assertEqual(len(kacheln or []), 1, self.kacheln_der_karte(1))
        self.assertEqual((kacheln[0]["label"], kacheln[0]["knopf"]), ("Changed on drive", "Show in Files"), kacheln)
        self.assertTrue(kacheln[0]["msg"].startswith("Changed since it was saved"), kacheln)
        self.bild("karten_befund_rot.png")
        self.js("__halt.antworten['reveal'] = null;"
                "[...document.querySelectorAll('#grid .tile')].find((t) => t.classList.contains('error'))"
                ".querySelector('button').click();")
        self.assertIn({"cmd": "reveal", "args": {"path": ordner}},
                      self.js("return __halt.gesendet.filter((n) => n.cmd === 'reveal');"))

        # The phone: the card's one tile turns red, no second one comes.
        def rot():
            zustaende = self.telefon_zustaende()
            if not zustaende:
                return None
            karte = [t for t in zustaende[-1].get("kacheln", []) if t.get("kameramann") == "Ilvy" and t.get("karte") == 1]
            return karte if karte and all(t.get("zustand") == "error" for t in karte) else None
        karte = warten(rot, 30, 0.5)
        self.assertTrue(karte, self.telefon_zustaende()[-1:])
        self.assertEqual(len(karte), 1, karte)
        self.assertEqual(karte[0]["id"], ende["id"])

    def test_2_an_amber_card_is_amber_again_after_a_restart_and_in_the_report(self):
        k = self.karte("KARTE2")
        ende = self.fertig(k, "Ilvy")
        self.assertTrue(ende and ende["state"] == "warn", ende)
        # Its message again once its clips are read.
        ende = warten(lambda: (lambda e: e if e and "ASC MHL / certificate missing" in e["message"] else None)(
            self.kachel(k)), 60, 0.2)
        self.assertTrue(ende, self.kachel(k))
        self.assertTrue(warten(lambda: self.kacheln_der_karte(2) and
                               self.kacheln_der_karte(2)[0]["label"] == "Verified · ASC MHL missing", 10),
                        self.kacheln_der_karte(2))

        # The program ends, once the card log holds the card, and starts again:
        # the tiles come from the card log alone.
        log = os.path.join(programm_ordner(self.daten), "log.json")

        def gesichert():
            try:
                with open(log, encoding="utf-8") as f:
                    return "ASC MHL / certificate missing" in f.read()
            except OSError:
                return False
        self.assertTrue(warten(gesichert, 30))
        pid = programm_pid(self.daten)
        os.kill(int(pid), signal.SIGKILL)
        self.assertTrue(warten(lambda: programm_pid(self.daten) is None, 30))
        type(self).neu_starten()
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 30)
        if not self.js("return projektOffen();"):
            self.driver.execute_async_script(
                "const fertig = arguments[arguments.length - 1];"
                "befehl('projekt_oeffnen', {name: 'Harbour'}).then(() => projektGeoeffnet()).then(() => fertig(1));")
        amber = warten(lambda: self.kacheln_der_karte(2), 30)
        self.assertEqual(len(amber or []), 1, self.js(KACHELN))
        self.assertIn("warn", amber[0]["klassen"])
        self.assertEqual(amber[0]["label"], "Verified · ASC MHL missing")
        self.assertTrue(amber[0]["msg"].startswith("Verified – ASC MHL / certificate missing – "), amber)
        rot = self.kacheln_der_karte(1)
        self.assertEqual(len(rot), 1, rot)
        self.assertIn("error", rot[0]["klassen"])
        self.assertEqual((rot[0]["label"], rot[0]["knopf"]), ("Changed on drive", "Show in Files"), rot)
        self.bild("karten_befund_nach_neustart.png")

        # The report and the export say it too.
        bericht, export = self.bericht_und_export()
        self.assertIn("<td class=warn>verified – ASC MHL / certificate missing – ", bericht)
        # The changed card is not saved, and only the amber card's copies count as verified.
        self.assertIn("<div><b>1 / 2</b>cards saved</div>", bericht)
        self.assertIn("<div><b>2×</b>verified (", bericht)
        self.assertIn("verified – ASC MHL / certificate missing – ", export)


if __name__ == "__main__":
    unittest.main(verbosity=2)
