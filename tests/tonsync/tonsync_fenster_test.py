#!/usr/bin/env python3
"""Sound sync through the real window, with the next card coming. With
"Prepare for Premiere Pro and DaVinci Resolve" and "Sync sound to picture" on,
a camera card, then a recorder card whose sound the first card's clip was cut
from, then a second camera card (a clip with timecode from the same
recording) are inserted one after another as loop-mounted drives. Each card
ends green; the sync runs in the background after each card's run has ended,
and the program is still alive a minute after the last one, with both clips
in synced XMLs, each in one, and no ExifTool or ffmpeg of it left running.
The end of the program is asked for by SIGTERM: it exits with 0 after the
card log's save.
Usage: tonsync_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import hintergrund_frist, programm_pid, warten  # noqa: E402
from kartenfenster import Kartenfenster, werkzeuge  # noqa: E402

PEGEL = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame"


def ffmpeg(*argumente):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *argumente], check=True)


def medien_machen(ordner):
    """A recorder file (40 s of level-moving pink noise from 12:00:00 on
    2024-05-17) and two camera clips of that day: one whose sound is cut from
    the recording 12.345 s in, one with timecode 12:00:05:00."""
    rekorder = os.path.join(ordner, "REC001.WAV")
    ffmpeg("-f", "lavfi", "-i", "anoisesrc=d=40:c=pink:r=48000:a=0.5:seed=7", "-af", PEGEL, "-c:a", "pcm_s24le",
           "-write_bext", "1", "-metadata", "time_reference=2073600000", "-metadata", "origination_date=2024-05-17",
           "-f", "wav", rekorder)

    def clip(ziel, sekunden, ab, *extra):
        ffmpeg("-f", "lavfi", "-i", f"testsrc=size=64x36:rate=25:duration={sekunden}", "-i", "file:" + rekorder,
               "-filter_complex", f"[1:a]atrim=start={ab},asetpts=PTS-STARTPTS[a]", "-map", "0:v", "-map", "[a]",
               "-t", sekunden, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar",
               "48000", "-metadata", "creation_time=2024-05-17T10:00:00Z", *extra, "-f", "mov", ziel)

    versetzt = os.path.join(ordner, "C0001.MOV")
    clip(versetzt, "20", "12.345")
    timecode = os.path.join(ordner, "C0002.MOV")
    clip(timecode, "10", "5", "-timecode", "12:00:05:00")
    return rekorder, versetzt, timecode


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class TonsyncFenster(Kartenfenster):
    @classmethod
    def karten_vorbereiten(cls):
        # The synced XML goes to the videos folder of the program's home.
        cls.eigenes_heim()
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)
        rekorder, versetzt, timecode = medien_machen(medien)
        # Made beforehand, so that each card follows the one before at once.
        cls.abbild_machen("CAM_A", {"DCIM/100MEDIA/C0001.MOV": versetzt})
        cls.abbild_machen("REC_1", {"REC001.WAV": rekorder})
        cls.abbild_machen("CAM_B", {"DCIM/100MEDIA/C0002.MOV": timecode})

    def notices(self):
        return [d.get("message", "") for d in self.gehoert("notice")]

    def lebt(self):
        pid = programm_pid(self.daten)
        return pid is not None and self.js("return 1;") == 1

    def test_sound_sync_with_the_next_card_coming(self):
        self.mithoeren()
        self.projekt("Harbour", schnitt_xml=True, ton_sync=True)

        erste = self.karte("CAM_A")
        ende = self.fertig(erste, "Ilvy")
        self.assertEqual(ende and ende["state"], "done", self.kachel(erste))
        rekorder = self.karte("REC_1")
        ende = self.fertig(rekorder, "Tonmann")
        self.assertEqual(ende and ende["state"], "done", self.kachel(rekorder))
        # The next card comes while the recorder card's sync runs in the background,
        # after the recorder card's run has ended.
        zweite = self.karte("CAM_B")
        ende = self.fertig(zweite, "Ilvy")
        self.assertEqual(ende and ende["state"], "done", self.kachel(zweite))
        self.bild("tonsync_fenster_karten.png")

        xml_ordner = os.path.join(self.heim, "Videos", "ovrel", "Harbour")

        def synchron_xml():
            if not os.path.isdir(xml_ordner):
                return []
            return sorted(n for n in os.listdir(xml_ordner) if "Synced" in n)

        def clips_in_xml():
            """Each clip's file name with the synced XMLs that hold it."""
            clips = {}
            for name in synchron_xml():
                with open(os.path.join(xml_ordner, name), encoding="utf-8") as f:
                    text = f.read()
                for clip in ("C0001.MOV", "C0002.MOV"):
                    if f"<name>{clip}</name>" in text:
                        clips.setdefault(clip, []).append(name)
            return clips

        # The recorder card's sync pairs what came before it, the second camera
        # card's what is left; which of them pairs the second clip depends on
        # whether that card came before the recorder card's sync ended. Each
        # clip is in one synced XML.
        self.assertTrue(warten(lambda: len(clips_in_xml()) == 2, hintergrund_frist(60)),
                        (synchron_xml(), self.notices()))
        # The sync tells its outcome once its XML is written: a moment later,
        # or on a busy machine much later.
        self.assertTrue(warten(lambda: any(" synced with sound (" in n for n in self.notices()), hintergrund_frist(20)),
                        self.notices())
        # Alive a minute after the last sync: nothing of a card's run is used once it has ended.
        bis = time.monotonic() + 60
        while time.monotonic() < bis:
            self.assertTrue(self.lebt(), "the program died after the sync")
            time.sleep(2)
        self.assertTrue(self.lebt(), "the program died after the sync")
        self.assertEqual([len(xmls) for xmls in clips_in_xml().values()], [1, 1], clips_in_xml())
        # Every card's reading and every sync is over: no ExifTool or ffmpeg of it runs on.
        self.assertEqual(werkzeuge(self.daten), {})
        self.assertEqual([self.kachel(k)["state"] for k in (erste, rekorder, zweite)], ["done"] * 3)

        # SIGTERM ends the program as closing the window does.
        os.kill(int(programm_pid(self.daten)), signal.SIGTERM)
        self.assertEqual(self.beendet_mit(60), "0", "the program did not end with 0")
        # The card log as saved on the way out: three verified cards, both clips paired with the recording.
        with open(os.path.join(self.daten, "de.halvenstrom.ovrel", "log.json")) as f:
            eintraege = json.load(f)["entries"]
        self.assertEqual([e["status"] for e in eintraege], ["Verifiziert"] * 3)
        gepaart = {c["name"]: c.get("sync") for e in eintraege for c in e.get("clips", [])}
        self.assertTrue(gepaart.get("DCIM/100MEDIA/C0001.MOV", "").startswith("REC001.WAV"), gepaart)
        self.assertTrue(gepaart.get("DCIM/100MEDIA/C0002.MOV", "").startswith("REC001.WAV"), gepaart)


if __name__ == "__main__":
    unittest.main(verbosity=2)
