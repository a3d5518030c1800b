#!/usr/bin/env python3
"""Two cards of one camera with the same file names and sizes and other
content, through the real window. The program is killed while it copies the
first; started again, it takes the second for a card of its own (a new
number, not "Resuming …" into the first card's folder), and the first,
inserted again, resumes into its own folder. Each folder then holds its own
card's bytes and passes the ASC MHL reference tool.
Usage: gleiche_karten_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import filecmp
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import SHARED, materialien_noetig, programm_pid, warten  # noqa: E402
from kartenfenster import Kartenfenster  # noqa: E402

FORTSETZEN = "Resuming \u2013 copying and verifying \u2026"


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class GleicheKarten(Kartenfenster):
    laufwerk_mb = 48

    @classmethod
    def karten_vorbereiten(cls):
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)
        clip = os.path.join(medien, "clip.mp4")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x36:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        "-f", "mp4", clip], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Model=FX6", "-SerialNumber=4012345", clip],
                       check=True)
        cls.daten_dateien = {}
        for label in ("CAM_X", "CAM_Y"):
            # The same names and sizes, other bytes from the first on.
            daten = os.path.join(medien, label + ".bin")
            with open(daten, "wb") as f:
                f.write(os.urandom(6 << 20))
            cls.daten_dateien[label] = daten
            cls.abbild_machen(label, {"DCIM/100MEDIA/C0001.MP4": clip, "PRIVATE/M4ROOT/CLIP0001.BIN": daten}, 24)

    def ganz_fertig(self, k, label, ab=0):
        """The last tile of the card `k` read from the drive `label` once it is
        final and done reading its clips (the two cards share a fingerprint,
        so the tiles are told apart by their drive), or None."""
        def schauen():
            self.benennen(k, "Ilvy")
            eigene = [t for t in self.kacheln(k, ab) if t["volume"] == label]
            letzte = eigene[-1] if eigene else None
            endgueltig = letzte and (letzte["state"] == "error" or (
                letzte["state"] in ("done", "warn", "single", "dupe") and letzte.get("progress") == 1))
            return letzte if endgueltig else None
        return warten(schauen, 120, 0.2)

    def eintraege(self):
        return self.aufrufen("get_state")["v"]["entries"]

    def test_a_card_of_the_same_names_and_sizes_never_takes_up_another_cards_interrupted_copy(self):
        self.mithoeren()
        self.projekt("Harbour")
        x = self.karte("CAM_X", drosseln=512 << 10)

        def kopiert():
            self.benennen(x, "Ilvy")
            kachel = self.kachel(x)
            return kachel and kachel["state"] == "copying" and (kachel.get("progress") or 0) > 0
        self.assertTrue(warten(kopiert, 120, 0.02), self.kachel(x))
        os.kill(int(programm_pid(self.daten)), signal.SIGKILL)
        self.assertTrue(warten(lambda: os.path.exists(self.code_datei), 30), "the program did not end")
        x["drossel"].aufheben()
        del x["drossel"]

        self.neu_starten()
        self.mithoeren()
        # The production opened and confirmed again, as a user does after a start.
        zustand = self.aufrufen("get_state")["v"]
        if not zustand["projekt_offen"]:
            antwort = self.aufrufen("projekt_oeffnen", {"name": "Harbour"})
            self.assertTrue(antwort["ok"], antwort)
        if not self.aufrufen("get_state")["v"]["bestaetigt"]:
            antwort = self.aufrufen("projekt_bestaetigen")
            self.assertTrue(antwort["ok"], antwort)
        unterbrochen = warten(lambda: self.aufrufen("get_state")["v"].get("entries"), 30)
        self.assertEqual(len(unterbrochen), 1, unterbrochen)
        self.assertIn("Fehler", unterbrochen[0]["status"])
        self.assertEqual(len(unterbrochen[0]["probe"]), 16, unterbrochen[0])

        y = self.karte("CAM_Y")
        letzte = self.ganz_fertig(y, "CAM_Y")
        self.assertTrue(letzte, self.kacheln(y))
        self.assertEqual((letzte["state"], letzte["card_no"]), ("done", 2), letzte)
        self.assertNotIn(FORTSETZEN, [t["message"] for t in self.kacheln(y)])

        ab = self.gehoert_bisher()
        self.einhaengen(x)
        letzte = self.ganz_fertig(x, "CAM_X", ab)
        self.assertTrue(letzte, self.kacheln(x, ab))
        self.assertEqual((letzte["state"], letzte["card_no"]), ("done", 1), letzte)
        self.assertIn(FORTSETZEN, [t["message"] for t in self.kacheln(x, ab) if t["volume"] == "CAM_X"])
        self.bild("gleiche_karten.png")

        eintraege = sorted(self.eintraege(), key=lambda e: e["card_no"])
        self.assertEqual([(e["status"], e["card_no"]) for e in eintraege], [("Verifiziert", 1), ("Verifiziert", 2)])
        self.assertNotEqual(eintraege[0]["probe"], eintraege[1]["probe"])
        ordner_aller = [(o, label) for e, label in zip(eintraege, ("CAM_X", "CAM_Y"))
                        for o in [e["dest_a"]] + e["backups"]]
        for ordner, label in ordner_aller:
            self.assertTrue(filecmp.cmp(os.path.join(ordner, "PRIVATE/M4ROOT/CLIP0001.BIN"),
                                        self.daten_dateien[label], shallow=False), (ordner, label))
        # The reference tool verifies every copy; without it the test is skipped here.
        materialien_noetig()
        for ordner, _ in ordner_aller:
            pruefung = subprocess.run([os.path.join(SHARED, "ascmhl-ref", "ascmhl-debug"), "verify", ordner],
                                      cwd="/tmp", capture_output=True, text=True, timeout=120)
            self.assertEqual(pruefung.returncode, 0, (ordner, pruefung.stdout, pruefung.stderr))


if __name__ == "__main__":
    unittest.main(verbosity=2)
