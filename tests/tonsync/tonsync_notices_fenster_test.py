#!/usr/bin/env python3
"""Sound sync's notices through the real window. With "Prepare for Premiere
Pro and DaVinci Resolve" and "Sync sound to picture" on, a camera card (two
clips cut from a recording, one with timecode) and right after it the
recorder card are inserted as loop-mounted drives; whichever card's sync
comes first pairs both clips, and no notice says "no matching clips" of the
recorder card whose file was just matched: a recorder card whose sound an
earlier sync paired says so, and the pairing names the card whose sync it
was. Then a camera card whose clock is a day off (a clip of the next day at a
time inside the recording, with no sound of its own) is told of in one line,
naming it: with no sound of the day it claims, that no sound of its day is in
yet (neither its date nor "no matching clips").
Usage: tonsync_notices_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import hintergrund_frist, warten  # noqa: E402
from kartenfenster import Kartenfenster  # noqa: E402

PEGEL = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame"


def ffmpeg(*argumente):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *argumente], check=True)


def medien_machen(ordner):
    """A recorder file (40 s from 12:00:00 on 2024-05-17), two camera clips of
    that day cut from it, and a clip dated the next day with timecode
    12:00:05:00 and silence for sound."""
    rekorder = os.path.join(ordner, "REC001.WAV")
    ffmpeg("-f", "lavfi", "-i", "anoisesrc=d=40:c=pink:r=48000:a=0.5:seed=7", "-af", PEGEL, "-c:a", "pcm_s24le",
           "-write_bext", "1", "-metadata", "time_reference=2073600000", "-metadata", "origination_date=2024-05-17",
           "-f", "wav", rekorder)

    def clip(ziel, sekunden, ton, tag, *extra):
        eingaben = ["-i", "file:" + rekorder] if ton.startswith("[1:a]") else []
        ffmpeg("-f", "lavfi", "-i", f"testsrc=size=64x36:rate=25:duration={sekunden}", *eingaben,
               "-filter_complex", ton, "-map", "0:v", "-map", "[a]", "-t", sekunden, "-c:v", "libx264",
               "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000",
               "-metadata", f"creation_time={tag}T10:00:00Z", *extra, "-f", "mov", ziel)

    versetzt = os.path.join(ordner, "C0001.MOV")
    clip(versetzt, "20", "[1:a]atrim=start=12.345,asetpts=PTS-STARTPTS[a]", "2024-05-17")
    timecode = os.path.join(ordner, "C0002.MOV")
    clip(timecode, "10", "[1:a]atrim=start=5,asetpts=PTS-STARTPTS[a]", "2024-05-17", "-timecode", "12:00:05:00")
    falsch = os.path.join(ordner, "C0003.MOV")
    clip(falsch, "10", "anullsrc=r=48000:cl=stereo[a]", "2024-05-18", "-timecode", "12:00:05:00")
    return rekorder, versetzt, timecode, falsch


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class TonsyncNotices(Kartenfenster):
    @classmethod
    def karten_vorbereiten(cls):
        cls.eigenes_heim()
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)
        rekorder, versetzt, timecode, falsch = medien_machen(medien)
        cls.abbild_machen("CAM_A", {"DCIM/100MEDIA/C0001.MOV": versetzt, "DCIM/100MEDIA/C0002.MOV": timecode})
        cls.abbild_machen("REC_1", {"REC001.WAV": rekorder})
        cls.abbild_machen("CAM_B", {"DCIM/101MEDIA/C0003.MOV": falsch})

    def notices(self):
        return [d.get("message", "") for d in self.gehoert("notice")]

    def test_each_notice_says_what_happened(self):
        self.mithoeren()
        self.projekt("Harbour", schnitt_xml=True, ton_sync=True)

        # The camera card first, the recorder card right after it.
        kamera = self.karte("CAM_A")
        self.assertTrue(warten(lambda: any(d["volume"] == kamera["pfad"] for d in self.gehoert("unknown_camera")), 60))
        self.benennen(kamera, "Ilvy")
        rekorder = self.karte("REC_1")
        ende = self.fertig(kamera, "Ilvy")
        self.assertEqual(ende and ende["state"], "done", self.kachel(kamera))
        ende = self.fertig(rekorder, "Tonmann")
        self.assertEqual(ende and ende["state"], "done", self.kachel(rekorder))

        def gepaart():
            return any(n.startswith(("Sound sync for Ilvy \u00b7 Card 01: 2 clips synced with sound (",
                                     "Sound sync for Tonmann \u00b7 Card 01: 2 clips synced with sound ("))
                       for n in self.notices())
        self.assertTrue(warten(gepaart, hintergrund_frist(90)), self.notices())
        # The recorder card's own sync has spoken too: it synced the clips
        # itself, or found them synced by the camera card's sync.
        tonmann = ("Sound sync for Tonmann \u00b7 Card 01: 2 clips synced with sound (",
                   "Sound sync for Tonmann \u00b7 Card 01: its sound is synced with 2 clips already")
        self.assertTrue(warten(lambda: any(n.startswith(tonmann) for n in self.notices()), hintergrund_frist(20)),
                        self.notices())
        self.assertFalse([n for n in self.notices() if "no matching clips" in n], self.notices())
        self.bild("tonsync_notices_gepaart.png")

        # A camera whose clock is a day off.
        falsch = self.karte("CAM_B")
        ende = self.fertig(falsch, "Ilvy")
        self.assertEqual(ende and ende["state"], "done", self.kachel(falsch))
        zeile = "Sound sync for Ilvy \u00b7 Card 02: 1 clip not synced \u2013 no sound of its day is in yet"
        self.assertTrue(warten(lambda: zeile in self.notices(), hintergrund_frist(90)), self.notices())
        start = self.notices().index("Syncing sound to picture for Ilvy \u00b7 Card 02 \u2026")
        self.assertEqual([n for n in self.notices()[start:] if n.startswith("Sound sync")], [zeile])
        self.bild("tonsync_notices_anderer_tag.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
