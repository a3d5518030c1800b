#!/usr/bin/env python3
"""A card that goes away is never called saved, through the real window.
While a first card of the camera (read by the program at 512 KiB/s) holds
the copy, three more cards of it are inserted and each is unmounted, its
mount folder left behind as fixed mounts leave it, at another moment between
its tile and its first byte: once its tile shows, once its fingerprint is
known, once it waits in the queue. None of them turns green, none has an
entry that says verified, and their tiles say "… was removed during the copy
– insert it again to resume"; inserted again, each is copied, the numbers of
the camera's cards following each other without a gap. A fifth card pulled
while it is copied says only that it was removed, and inserted again it
resumes. Every card folder passes the ASC MHL reference tool.
Usage: karte_weg_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import SHARED, materialien_noetig, warten  # noqa: E402
from kartenfenster import ENDZUSTAENDE, Kartenfenster  # noqa: E402

GRUEN = ("done", "single", "warn")

# The cards unmounted before their first byte, and what the test waits for
# on each card's tile before it unmounts it.
MOMENTE = (
    ("CAM_A", "its tile", lambda kachel: True),
    ("CAM_B", "its fingerprint", lambda kachel: not kachel["id"].startswith("vol:")),
    ("CAM_C", "its place in the queue", lambda kachel: kachel["state"] == "queued"),
)


def entfernt_text(label):
    return f"{label} was removed during the copy \u2013 insert it again to resume"


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class KarteWeg(Kartenfenster):
    laufwerk_mb = 64

    @classmethod
    def karten_vorbereiten(cls):
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)

        def clip(name, farbe):
            pfad = os.path.join(medien, name)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            f"color=c={farbe}:size=64x36:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", "-f", "mp4", pfad], check=True)
            # One camera: the program asks its name once.
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-Model=FX6", "-SerialNumber=4012345", pfad],
                           check=True)
            return pfad

        def zufall(name, megabytes):
            pfad = os.path.join(medien, name)
            with open(pfad, "wb") as f:
                f.write(os.urandom(megabytes << 20))
            return pfad

        cls.abbild_machen("BLOCK", {"DCIM/100MEDIA/C0001.MP4": clip("block.mp4", "gray"),
                                    "PRIVATE/M4ROOT/BLOCK.BIN": zufall("block.bin", 12)}, 24)
        for i, (label, _, _) in enumerate(MOMENTE):
            cls.abbild_machen(label, {f"DCIM/100MEDIA/C{i + 2:04d}.MP4": clip(f"{label}.mp4", ["red", "green", "blue"][i])})
        cls.abbild_machen("CAM_D", {"DCIM/100MEDIA/C0010.MP4": clip("d.mp4", "yellow"),
                                    "PRIVATE/M4ROOT/D.BIN": zufall("d.bin", 4)}, 24)

    def setUp(self):
        self.mithoeren()
        self.projekt("Harbour")

    def warten_auf(self, k, bedingung, sekunden=60, ab=0):
        """The last tile of the card `k` once `bedingung(tile)` holds (its name
        question answered on the way), or None."""
        def schauen():
            self.benennen(k, "Ilvy")
            kachel = self.kachel(k, ab)
            return kachel if kachel and bedingung(kachel) else None
        return warten(schauen, sekunden, 0.02)

    def ausgeworfen(self, label, ab):
        """Whether the program saw the volume `label` go since the `ab`th event."""
        return any(n == "ejected" and d.get("volume") == label
                   for n, d in self.js("return window.__gehoert;")[ab:])

    def eintraege(self):
        return self.aufrufen("get_state")["v"]["entries"]

    def test_a_card_gone_before_its_first_byte_or_during_its_copy_is_never_called_saved(self):
        block = self.karte("BLOCK", drosseln=512 << 10)
        self.assertTrue(self.warten_auf(block, lambda kachel: kachel["state"] == "copying", 120),
                        self.kachel(block))

        weg = {}
        for label, moment, bedingung in MOMENTE:
            with self.subTest(moment=moment):
                k = self.karte(label)
                ab = self.gehoert_bisher()
                self.assertTrue(self.warten_auf(k, bedingung), (moment, self.kachel(k)))
                self.abhaengen(k)
                weg[label] = (k, ab)
        # Every one of them waited for the first card: none had its first byte copied.
        self.assertEqual(self.kachel(block)["state"], "copying")
        block["drossel"].lockern()
        self.assertEqual(self.fertig(block, "Ilvy")["state"], "done", self.kachel(block))

        for label, (k, ab) in weg.items():
            with self.subTest(karte=label):
                letzte = self.warten_auf(k, lambda kachel: kachel["state"] in ENDZUSTAENDE, 60, ab)
                self.assertTrue(letzte, self.kacheln(k, ab))
                self.assertEqual(letzte["state"], "error")
                self.assertEqual(letzte["message"], entfernt_text(label))
                self.assertEqual(letzte.get("reason"), "removed")
                self.assertFalse([t for t in self.kacheln(k, ab) if t["state"] in GRUEN])
        self.bild("karte_weg_entfernt.png")
        for e in self.eintraege():
            # Only the first card is verified; a card gone after its running
            # entry failed as removed, with what tells it apart.
            if e["status"] == "Verifiziert":
                self.assertEqual(e["card_no"], 1, e)
                self.assertGreater(e["files"], 0, e)
            else:
                self.assertTrue(e["status"]["Fehler"].endswith(" was removed during the copy \u2013 insert it again "
                                                               "to resume"), e)
                self.assertEqual(len(e["probe"]), 16, e)
                self.assertEqual(e["files"], 0, e)

        # Inserted again, each is copied under the number it would have had.
        for label, (k, ab) in weg.items():
            with self.subTest(wieder=label):
                self.assertTrue(warten(lambda: self.ausgeworfen(label, ab), 30), f"{label} was not seen to go")
                ab = self.gehoert_bisher()
                self.einhaengen(k)
                letzte = self.fertig(k, "Ilvy", ab)
                self.assertTrue(letzte, self.kacheln(k, ab))
                self.assertEqual(letzte["state"], "done", letzte)

        # A card pulled during its copy is gone, with no other cause named.
        d = self.karte("CAM_D", drosseln=1 << 20)
        ab_d = self.gehoert_bisher()
        kopiert = self.warten_auf(d, lambda kachel: kachel["state"] == "copying" and (kachel.get("progress") or 0) > 0,
                                  120, ab_d)
        self.assertTrue(kopiert, self.kacheln(d, ab_d))
        self.abhaengen(d, faul=True)
        d["drossel"].lockern()
        letzte = self.warten_auf(d, lambda kachel: kachel["state"] in ENDZUSTAENDE, 120, ab_d)
        self.assertTrue(letzte, self.kacheln(d, ab_d))
        self.assertEqual((letzte["state"], letzte["message"], letzte.get("reason")),
                         ("error", entfernt_text("CAM_D"), "removed"))
        self.bild("karte_weg_gezogen.png")
        self.assertTrue(warten(lambda: self.ausgeworfen("CAM_D", ab_d), 30), "CAM_D was not seen to go")
        ab = self.gehoert_bisher()
        self.einhaengen(d)
        letzte = self.fertig(d, "Ilvy", ab)
        self.assertTrue(letzte, self.kacheln(d, ab))
        self.assertEqual(letzte["state"], "done", letzte)
        self.assertTrue(any(t["message"] == "Resuming \u2013 copying and verifying \u2026"
                            for t in self.kacheln(d, ab)), self.kacheln(d, ab))

        eintraege = self.eintraege()
        self.assertEqual([e["status"] for e in eintraege], ["Verifiziert"] * 5, eintraege)
        self.assertEqual(sorted(e["card_no"] for e in eintraege), [1, 2, 3, 4, 5])
        self.assertFalse(os.path.exists(os.path.join(self.haupt, "Harbour/Ilvy/Ilvy_Card 06")))
        # Each card in a folder of its own.
        clips = sorted(sorted(os.listdir(os.path.join(e["dest_a"], "DCIM/100MEDIA"))) for e in eintraege)
        self.assertEqual(clips, [["C0001.MP4"], ["C0002.MP4"], ["C0003.MP4"], ["C0004.MP4"], ["C0010.MP4"]])
        for e in eintraege:
            self.assertGreater(e["files"], 0, e)
        # The reference tool verifies every copy; without it the test is skipped here.
        materialien_noetig()
        for e in eintraege:
            for ordner in [e["dest_a"]] + e["backups"]:
                pruefung = subprocess.run([os.path.join(SHARED, "ascmhl-ref", "ascmhl-debug"), "verify", ordner],
                                          cwd="/tmp", capture_output=True, text=True, timeout=120)
                self.assertEqual(pruefung.returncode, 0, (ordner, pruefung.stdout, pruefung.stderr))


if __name__ == "__main__":
    unittest.main(verbosity=2)
