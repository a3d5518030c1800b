#!/usr/bin/env python3
"""Why a clip wasn't synced, told once, by its card, through the real window.
With "Prepare for Premiere Pro and DaVinci Resolve" and "Sync sound to
picture" on, cards are inserted one after another as loop-mounted drives:
  1. a camera card of the 17th (Ilvy · Card 01: a clip cut from the recording
     and one with timecode), before any sound is in: its sync says nothing;
  2. a recorder card of the 16th, at the same time of day (Tonmann · Card 01):
     the camera card's clips meet its sound by timecode, but no sound of their
     day is in yet, and one line says so of Ilvy · Card 01 (not the camera's
     date, not "no matching clips");
  3. the recorder card of the 17th, with sound of the 18th beside it
     (Tonmann · Card 02): both clips are synced, and the outcome names the
     recorder card;
  4. a camera card whose clock is a day off (Ilvy · Card 02: a clip dated the
     18th, whose sound is in, at a time of the 17th's recording): one line
     asks whether the camera's date is right.
Each card goes in once the sync before it has read the card log; each run's
lines are those between its "Syncing sound to picture …" and the next one's
(the syncs run one after another; a run with nothing to pair says nothing).
Usage: tonsync_ursachen_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import hintergrund_frist, warten  # noqa: E402
from kartenfenster import Kartenfenster  # noqa: E402

PEGEL = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame"
SYNCING = "Syncing sound to picture for {} \u2026"


def ffmpeg(*argumente):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *argumente], check=True)


def rekorder(ziel, sekunden, seed, ab_mitternacht, tag):
    """A recorder file of `tag`, starting `ab_mitternacht` seconds after midnight."""
    ffmpeg("-f", "lavfi", "-i", f"anoisesrc=d={sekunden}:c=pink:r=48000:a=0.5:seed={seed}", "-af", PEGEL,
           "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", f"time_reference={ab_mitternacht * 48000}",
           "-metadata", f"origination_date={tag}", "-f", "wav", ziel)


def clip(ziel, sekunden, ton, tag, quelle=None, *extra):
    eingaben = ["-i", "file:" + quelle] if quelle else []
    ffmpeg("-f", "lavfi", "-i", f"testsrc=size=64x36:rate=25:duration={sekunden}", *eingaben,
           "-filter_complex", ton, "-map", "0:v", "-map", "[a]", "-t", sekunden, "-c:v", "libx264",
           "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000",
           "-metadata", f"creation_time={tag}T10:00:00Z", *extra, "-f", "mov", ziel)


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class TonsyncUrsachen(Kartenfenster):
    @classmethod
    def karten_vorbereiten(cls):
        cls.eigenes_heim()
        m = os.path.join(cls.bilder, "medien")
        os.makedirs(m)
        mittag = 12 * 3600
        rekorder(os.path.join(m, "REC000.WAV"), 40, 11, mittag, "2024-05-16")
        rekorder(os.path.join(m, "REC001.WAV"), 40, 7, mittag, "2024-05-17")
        rekorder(os.path.join(m, "REC002.WAV"), 20, 13, 15 * 3600, "2024-05-18")
        quelle = os.path.join(m, "REC001.WAV")
        clip(os.path.join(m, "C0001.MOV"), "20", "[1:a]atrim=start=12.345,asetpts=PTS-STARTPTS[a]", "2024-05-17",
             quelle)
        clip(os.path.join(m, "C0002.MOV"), "10", "[1:a]atrim=start=5,asetpts=PTS-STARTPTS[a]", "2024-05-17", quelle,
             "-timecode", "12:00:05:00")
        clip(os.path.join(m, "C0003.MOV"), "10", "anullsrc=r=48000:cl=stereo[a]", "2024-05-18", None,
             "-timecode", "12:00:05:00")
        cls.abbild_machen("CAM_A", {"DCIM/100MEDIA/C0001.MOV": os.path.join(m, "C0001.MOV"),
                                    "DCIM/100MEDIA/C0002.MOV": os.path.join(m, "C0002.MOV")})
        cls.abbild_machen("REC_0", {"REC000.WAV": os.path.join(m, "REC000.WAV")})
        cls.abbild_machen("REC_1", {"REC001.WAV": quelle, "REC002.WAV": os.path.join(m, "REC002.WAV")})
        cls.abbild_machen("CAM_B", {"DCIM/101MEDIA/C0003.MOV": os.path.join(m, "C0003.MOV")})

    def notices(self):
        return [d.get("message", "") for d in self.gehoert("notice")]

    def einlegen(self, label, name):
        k = self.karte(label)
        ende = self.fertig(k, name)
        self.assertEqual(ende and ende["state"], "done", self.kachel(k))

    def ergebnis(self, karte, bis=None):
        """The sound sync's lines of the run of `karte`, once the run of `bis` has begun (or, without `bis`,
        once a line of its own has come)."""
        def zeilen():
            n = self.notices()
            if SYNCING.format(karte) not in n:
                return None
            start = n.index(SYNCING.format(karte))
            ende = n.index(SYNCING.format(bis)) if bis and SYNCING.format(bis) in n else None
            if bis and ende is None:
                return None
            eigene = [z for z in n[start + 1:ende] if z.startswith("Sound sync")]
            return eigene if bis or eigene else None
        gefunden = warten(zeilen, hintergrund_frist(120), 0.2)
        self.assertIsNotNone(gefunden, self.notices())
        return gefunden

    def test_each_clip_not_synced_is_told_of_once_by_its_card_and_cause(self):
        self.mithoeren()
        self.projekt("Harbour", schnitt_xml=True, ton_sync=True)

        # Each card goes in once the sync before it has read the card log.
        self.einlegen("CAM_A", "Ilvy")
        # Its sync keeps the card's record once it has read the card log: before any sound is in.
        karten = os.path.join(self.daten, "de.halvenstrom.ovrel", "Tonsync", "Karten")
        self.assertTrue(warten(lambda: os.path.isdir(karten) and os.listdir(karten), hintergrund_frist(120)),
                        "the sync didn't run")
        self.einlegen("REC_0", "Tonmann")
        self.ergebnis("Tonmann \u00b7 Card 01")
        self.einlegen("REC_1", "Tonmann")
        self.ergebnis("Tonmann \u00b7 Card 02")
        self.einlegen("CAM_B", "Ilvy")

        # No sound was in when the camera card's sync ran: it had nothing to say.
        vorher = self.notices()[:self.notices().index(SYNCING.format("Tonmann \u00b7 Card 01"))]
        self.assertEqual([n for n in vorher if n.startswith(("Sound sync", "Syncing"))], [])
        self.assertEqual(self.ergebnis("Tonmann \u00b7 Card 01", "Tonmann \u00b7 Card 02"), [
            "Sound sync for Ilvy \u00b7 Card 01: 2 clips not synced \u2013 no sound of their day is in yet"])
        self.assertEqual(self.ergebnis("Tonmann \u00b7 Card 02", "Ilvy \u00b7 Card 02"), [
            "Sound sync for Tonmann \u00b7 Card 02: 2 clips synced with sound (1 by timecode, 1 by waveform) "
            "\u00b7 XML for Premiere and Resolve in Videos \u203a ovrel"])
        self.assertEqual(self.ergebnis("Ilvy \u00b7 Card 02"), [
            "Sound sync for Ilvy \u00b7 Card 02: 1 clip meets a sound file of another day by timecode \u2013 not "
            "synced; is the camera's date right?"])
        self.bild("tonsync_ursachen_datum.png")
        # Nothing of any run says "no matching clips" or counts a clip without sound.
        self.assertFalse([n for n in self.notices() if "no matching clips" in n or "without sound" in n],
                         self.notices())


if __name__ == "__main__":
    unittest.main(verbosity=2)
