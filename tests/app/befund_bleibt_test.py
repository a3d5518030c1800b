#!/usr/bin/env python3
"""A drive check's finding stands, whatever the card's own run does after it,
in the real window, on a paired phone and in the card log. The program runs
beside an ExifTool of its own and with an ffmpeg first along PATH: scripts
that wait while a gate of theirs is closed (never longer than 25 s, within
the tools' time limit) and then become the real tools. For each of three
cards, a gate holds the run in one phase after the card turned green: the
reading of its clips (ExifTool), its thumbnails (ffmpeg), its sound sync
(ExifTool's probe). Meanwhile a byte of its copy on the backup changes and
"Check drive" on that copy finds it; the gate opens and the run ends. Then
the card has one tile, red "Changed on drive" with "Show in Files", the phone
has its one tile red, and its card-log entry keeps the finding beside the
clips the run stored. After a restart the three history tiles are red, and
the report and the CSV export count none of the cards as saved and verified.
Usage: befund_bleibt_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "einstellungen"))
import fenster  # noqa: E402
from fenster import hintergrund_frist, kartenlog_eintraege, programm_pid, warten  # noqa: E402
from kartenfenster import Kartenfenster, sony_xml  # noqa: E402
from seitenhilfe import Telefon  # noqa: E402

# A tool that waits while its gate (chosen by its arguments) is closed, then
# is the real one. While it waits, a file named by its gate and its process
# id says so.
TOR_SKRIPT = """#!/bin/sh
case " $* " in
{faelle}
  *) tor=offen ;;
esac
n=0
while [ -e "{tore}/$tor" ] && [ $n -lt 250 ]; do
  : > "{tore}/$tor.wartet.$$"
  sleep 0.1
  n=$((n + 1))
done
rm -f "{tore}/$tor.wartet.$$"
exec {echt} "$@"
"""
# The clips' metadata asks for the MIME type, the sound sync's probe for the creation date.
EXIFTOOL_FAELLE = '  *" -MIMEType "*) tor=clips ;;\n  *" -CreateDate "*) tor=ton ;;'
FFMPEG_FAELLE = '  *" -frames:v "*) tor=vorschau ;;'

# Every tile of the grid as the user sees it.
KACHELN = """
  return [...document.querySelectorAll('#grid .tile')].map((t) => ({
    klassen: t.className.split(' '),
    label: (t.querySelector('.label') || {}).textContent || '',
    titel: (t.querySelector('.title') || {}).textContent || '',
    msg: (t.querySelector('.msg') || {}).textContent || '',
    knopf: (t.querySelector('button') || {}).textContent || ''}));"""

BEFUND = "Changed since it was saved"

# The phase the check comes in: the gate that holds the run there, and the card.
PHASEN = (
    ("while its clips are read", "clips", "KARTE1", 1),
    ("while its thumbnails are made", "vorschau", "KARTE2", 2),
    ("during its sound sync", "ton", "KARTE3", 3),
)


def clip_machen(ziel, ton=True):
    befehl = ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1"]
    if ton:
        befehl += ["-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"]
    befehl += ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-metadata", "creation_time=2026-12-01T10:00:00Z",
               "-f", "mp4", ziel]
    subprocess.run(befehl, check=True)


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class BefundBleibt(Telefon, Kartenfenster):
    laufwerk_mb = 48

    @classmethod
    def setUpClass(cls):
        cls.echtes_programm = fenster.OVREL
        cls.werkzeugordner = tempfile.mkdtemp(prefix="ovrel-tore-", dir=os.path.dirname(fenster.OVREL))
        cls.tore = os.path.join(cls.werkzeugordner, "tore")
        os.makedirs(cls.tore)
        programm = os.path.join(cls.werkzeugordner, "ovrel")
        try:
            os.link(fenster.OVREL, programm)
        except OSError:
            shutil.copy2(fenster.OVREL, programm)
        for pfad, echt, faelle in (("exiftool/exiftool", "/usr/bin/exiftool", EXIFTOOL_FAELLE),
                                   ("pfad/ffmpeg", shutil.which("ffmpeg"), FFMPEG_FAELLE)):
            pfad = os.path.join(cls.werkzeugordner, pfad)
            os.makedirs(os.path.dirname(pfad), exist_ok=True)
            with open(pfad, "w") as f:
                f.write(TOR_SKRIPT.format(faelle=faelle, tore=cls.tore, echt=echt))
            os.chmod(pfad, 0o755)
        cls.umgebung = {"PATH": os.path.join(cls.werkzeugordner, "pfad") + os.pathsep + os.environ["PATH"]}
        fenster.OVREL = programm
        try:
            super().setUpClass()
        except BaseException:
            fenster.OVREL = cls.echtes_programm
            shutil.rmtree(cls.werkzeugordner, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        for tor in glob.glob(os.path.join(cls.tore, "*")):
            os.remove(tor)
        try:
            super().tearDownClass()
        finally:
            fenster.OVREL = cls.echtes_programm
            shutil.rmtree(cls.werkzeugordner, ignore_errors=True)

    @classmethod
    def karten_vorbereiten(cls):
        # The editing XML goes to the test's own Videos folder.
        os.makedirs(os.path.join(cls.tmp, "config"), exist_ok=True)
        with open(os.path.join(cls.tmp, "config", "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_VIDEOS_DIR="{os.path.join(cls.tmp, "Videos")}"\n')
        quelle = os.path.join(cls.bilder, "quelle")
        os.makedirs(quelle)
        clip_machen(os.path.join(quelle, "clip.mp4"))
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                        "-ac", "1", "-ar", "48000", os.path.join(quelle, "ton.wav")], check=True)
        with open(os.path.join(quelle, "C0001M01.XML"), "w") as f:
            f.write(sony_xml())
        for _, _, label, nummer in PHASEN:
            dateien = {f"DCIM/100MEDIA/C{nummer:03d}1.MP4": os.path.join(quelle, "clip.mp4"),
                       f"DCIM/100MEDIA/C{nummer:03d}2.MP4": os.path.join(quelle, "clip.mp4"),
                       f"DCIM/100MEDIA/C{nummer:03d}1M01.XML": os.path.join(quelle, "C0001M01.XML")}
            if nummer == 3:
                dateien["AUDIO/T0001.WAV"] = os.path.join(quelle, "ton.wav")
            cls.abbild_machen(label, dateien)

    # ---- helpers ----

    def kacheln_der_karte(self, nummer):
        return [t for t in self.js(KACHELN) if t["titel"] == f"Ilvy · Card {nummer:02}"]

    def eintrag(self, nummer):
        """The card's entry as log.json on the disk holds it, or None."""
        for e in kartenlog_eintraege(self.daten):
            if e.get("operator") == "Ilvy" and e.get("card_no") == nummer:
                return e
        return None

    def wartende(self, tor):
        return glob.glob(os.path.join(self.tore, f"{tor}.wartet.*"))

    # ---- the test ----

    def test_a_drive_checks_finding_outlasts_the_cards_own_run(self):
        self.mithoeren()
        self.projekt("Harbour", sync=False, schnitt_xml=True, ton_sync=True)
        type(self).schluessel = self.koppeln()
        for phase, tor, label, nummer in PHASEN:
            with self.subTest(phase):
                self.befund_waehrend(tor, label, nummer)

        # Restarted, the tiles come from the card log alone: each card is red.
        self.assertTrue(warten(lambda: all((self.eintrag(n) or {}).get("befunde") for _, _, _, n in PHASEN), 30),
                        [self.eintrag(n) for _, _, _, n in PHASEN])
        os.kill(int(programm_pid(self.daten)), signal.SIGKILL)
        self.assertTrue(warten(lambda: programm_pid(self.daten) is None, 30))
        type(self).neu_starten()
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 30)
        if not self.js("return projektOffen();"):
            self.driver.execute_async_script(
                "const fertig = arguments[arguments.length - 1];"
                "befehl('projekt_oeffnen', {name: 'Harbour'}).then(() => projektGeoeffnet()).then(() => fertig(1));")
        for _, _, _, nummer in PHASEN:
            rot = warten(lambda: self.kacheln_der_karte(nummer), 30)
            self.assertEqual(len(rot or []), 1, self.js(KACHELN))
            self.assertIn("error", rot[0]["klassen"])
            self.assertEqual((rot[0]["label"], rot[0]["knopf"]), ("Changed on drive", "Show in Files"), rot)
            self.assertTrue(rot[0]["msg"].startswith(BEFUND), rot)
        self.bild("befund_bleibt_nach_neustart.png")

        # The report and the export count none of them as saved and verified.
        bericht, export = self.bericht_und_export()
        self.assertIn("<div><b>0 / 3</b>cards saved</div>", bericht)
        self.assertNotIn("Saved and verified", bericht)
        self.assertEqual(export.count(BEFUND), 3, export)
        self.assertNotIn("Saved and verified", export)

    def befund_waehrend(self, tor, label, nummer):
        """The card `label` (its `nummer`) is held at the gate `tor` after its
        green; a drive check finds its backup copy changed meanwhile."""
        ab = self.gehoert_bisher()
        open(os.path.join(self.tore, tor), "w").close()
        k = self.karte(label)
        ende = self.fertig_im_dialog(k, "Ilvy", ab)
        self.assertTrue(ende and ende["state"] == "done", ende)
        self.assertTrue(warten(lambda: self.wartende(tor), 60), f"the run never reached the gate {tor}")

        ordner = os.path.join(self.backup, "Harbour", "Ilvy", f"Ilvy_Card {nummer:02}")
        with open(os.path.join(ordner, "DCIM", "100MEDIA", f"C{nummer:03d}1.MP4"), "r+b") as f:
            f.seek(200)
            alt = f.read(1)
            f.seek(200)
            f.write(bytes([alt[0] ^ 0xFF]))
            os.fsync(f.fileno())
        self.assertTrue(self.aufrufen("check_drive", {"path": ordner})["ok"])
        self.assertTrue(warten(lambda: any(d.get("reason") == "check" and d["id"] == ende["id"]
                                           for d in self.kacheln(k, ab)), 60), self.kacheln(k, ab)[-3:])
        # The run is still held in its phase.
        self.assertTrue(self.wartende(tor), f"the run left the gate {tor} before the check's finding")
        os.remove(os.path.join(self.tore, tor))
        self.assertTrue(warten(lambda: self.js("return !$('checkReveal').hidden;"), 60))
        self.driver.find_element("id", "checkClose").click()

        # The run ends: its clips are stored; a sound sync says how it ended.
        def geendet():
            e = self.eintrag(nummer)
            if not e or not e.get("clips") or e.get("clips_offen"):
                return False
            if tor != "ton":
                return True
            return any("Syncing sound to picture" not in d["message"] and
                       ("Sound sync" in d["message"] or "synced with sound" in d["message"])
                       for n, d in self.js("return window.__gehoert;")[ab:] if n == "notice")
        frist = hintergrund_frist(90) if tor == "ton" else 90
        self.assertTrue(warten(geendet, frist), (self.eintrag(nummer), self.gehoert("notice")))
        self.assertFalse(self.wartende(tor))

        # One tile, red, in the window.
        def rot_im_fenster():
            t = self.kacheln_der_karte(nummer)
            return t if len(t) == 1 and "error" in t[0]["klassen"] else None
        kacheln = warten(rot_im_fenster, 10)
        self.assertTrue(kacheln, self.kacheln_der_karte(nummer))
        self.assertEqual((kacheln[0]["label"], kacheln[0]["knopf"]), ("Changed on drive", "Show in Files"), kacheln)
        self.assertTrue(kacheln[0]["msg"].startswith(BEFUND), kacheln)
        self.assertEqual(self.kachel(k, ab)["reason"], "check", self.kachel(k, ab))
        self.bild(f"befund_bleibt_{tor}.png")

        # The entry keeps the finding beside the run's clips.
        e = self.eintrag(nummer)
        self.assertEqual(e["status"], "Verifiziert", e)
        # log.json keeps the finding with the folder the check was about.
        self.assertEqual(len(e.get("befunde", [])), 1, e)

        # The phone: the card's one tile, red.
        def rot_am_telefon():
            zustaende = self.telefon_zustaende()
            if not zustaende:
                return None
            karte = [t for t in zustaende[-1].get("kacheln", [])
                     if t.get("kameramann") == "Ilvy" and t.get("karte") == nummer]
            return karte if karte and all(t.get("zustand") == "error" for t in karte) else None
        karte = warten(rot_am_telefon, 30, 0.5)
        self.assertTrue(karte, self.telefon_zustaende()[-1:])
        self.assertEqual(len(karte), 1, karte)
        self.assertEqual(karte[0]["id"], ende["id"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
