#!/usr/bin/env python3
"""Sound sync through the real window, with the next card coming. With
"Prepare for Premiere Pro and DaVinci Resolve" and "Sync sound to picture" on,
a camera card, then a recorder card whose sound the first card's clip was cut
from, then a second camera card (a clip with timecode from the same
recording) are inserted one after another as loop-mounted drives. Each card
ends green; the sync runs in the background after each card's run has ended,
and the program is still alive a while after the last one, with the synced
XML of both camera cards written. The end of the program is asked for by
SIGTERM: it exits with 0 after the card log's save.
Usage: tonsync_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import Fensterlauf, abbild, programm_pid, warten  # noqa: E402

PEGEL = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame"


def ausfuehren(*befehl):
    return subprocess.run(befehl, check=True, capture_output=True, text=True).stdout.strip()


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
class TonsyncFenster(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        cls.ort = tempfile.mkdtemp(prefix="ovrel-ton-", dir="/mnt")
        cls.bilder = tempfile.mkdtemp(prefix="ovrel-ton-")
        # The synced XML goes to the videos folder of the program's home.
        cls.heim = os.path.join(cls.bilder, "heim")
        os.makedirs(cls.heim)
        os.environ["HOME"] = cls.heim
        os.environ["XDG_CONFIG_HOME"] = os.path.join(cls.heim, ".config")
        cls.geraete = []
        for name in ("MAIN", "BACKUP"):
            bild = os.path.join(cls.bilder, name + ".img")
            abbild(bild, name, 32)
            os.makedirs(os.path.join(cls.ort, name))
            cls.geraete.append(ausfuehren("losetup", "--find", "--show", bild))
            ausfuehren("mount", cls.geraete[-1], os.path.join(cls.ort, name))
        cls.haupt = os.path.join(cls.ort, "MAIN")
        cls.backup = os.path.join(cls.ort, "BACKUP")
        cls.eigene_laufwerke = (cls.haupt, cls.backup)
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)
        rekorder, versetzt, timecode = medien_machen(medien)
        # Made beforehand, so that each card follows the one before at once.
        cls.abbild_machen("CAM_A", {"DCIM/100MEDIA/C0001.MOV": versetzt})
        cls.abbild_machen("REC_1", {"REC001.WAV": rekorder})
        cls.abbild_machen("CAM_B", {"DCIM/100MEDIA/C0002.MOV": timecode})
        cls.karten = []

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        pid = programm_pid(cls.daten)
        if pid:
            os.kill(int(pid), signal.SIGKILL)
        for k in cls.karten:
            subprocess.run(["umount", k["pfad"]], check=False, capture_output=True)
        for pfad in (cls.haupt, cls.backup):
            subprocess.run(["umount", pfad], check=False)
        for geraet in cls.geraete + [k["geraet"] for k in cls.karten]:
            subprocess.run(["losetup", "-d", geraet], check=False)
        shutil.rmtree(cls.ort, ignore_errors=True)
        shutil.rmtree(cls.bilder, ignore_errors=True)

    def dort(self, *befehl):
        """Runs `befehl` in the program's mount namespace."""
        pid = warten(lambda: programm_pid(self.daten), 60)
        self.assertTrue(pid, "the program's process was not found")
        if os.readlink(f"/proc/{pid}/ns/mnt") != os.readlink("/proc/self/ns/mnt"):
            befehl = ("nsenter", "-t", pid, "-m") + befehl
        return ausfuehren(*befehl)

    @classmethod
    def abbild_machen(cls, label, dateien):
        """The image of a card holding `dateien` (path on the card → source file)."""
        inhalt = os.path.join(cls.bilder, label)
        for ziel, quelle in dateien.items():
            os.makedirs(os.path.dirname(os.path.join(inhalt, ziel)), exist_ok=True)
            shutil.copy(quelle, os.path.join(inhalt, ziel))
        abbild(os.path.join(cls.bilder, label + ".img"), label, 16, inhalt)

    def karte(self, label):
        """Inserts the card made as `label`."""
        bild = os.path.join(self.bilder, label + ".img")
        k = {"pfad": os.path.join(self.ort, label), "geraet": ausfuehren("losetup", "--find", "--show", bild)}
        os.makedirs(k["pfad"])
        self.karten.append(k)
        self.dort("mount", "-o", "ro", k["geraet"], k["pfad"])
        return k

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def gehoert(self, name):
        return [d for n, d in self.js("return window.__gehoert;") if n == name]

    def kachel(self, k):
        ids = {"vol:" + k["pfad"]}
        ids |= {d["to"] for d in self.gehoert("card_id") if d["from"] in ids}
        karten = [d for d in self.gehoert("card") if d.get("id") in ids]
        return karten[-1] if karten else None

    def fertig(self, k, name):
        """Answers the name question with `name`; waits for the card's final tile."""
        def ende():
            for frage in self.gehoert("unknown_camera"):
                if frage["volume"] == k["pfad"] and not frage.get("beantwortet"):
                    self.js("for (const [n, d] of window.__gehoert) if (n === 'unknown_camera' && "
                            "d.volume === arguments[0]) d.beantwortet = true;", k["pfad"])
                    antwort = self.aufrufen("assign_operator", {"key": frage["key"], "name": name,
                                                                "volume": k["pfad"]})
                    self.assertTrue(antwort["ok"], antwort)
            letzte = self.kachel(k)
            return letzte if letzte and letzte["state"] in ("done", "single", "warn", "error", "dupe") else None
        return warten(ende, 120, 0.2)

    def notices(self):
        return [d.get("message", "") for d in self.gehoert("notice")]

    def lebt(self):
        pid = programm_pid(self.daten)
        return pid is not None and self.js("return 1;") == 1

    def test_sound_sync_with_the_next_card_coming(self):
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 20)
        self.js("""
          window.__gehoert = [];
          for (const n of ['card', 'card_id', 'unknown_camera', 'notice'])
            window.ovrel.listen(n, (e) => window.__gehoert.push([n, e.payload]));""")
        projekt = {"name": "Harbour", "dest_a": self.haupt, "backups": [self.backup]}
        self.assertTrue(self.aufrufen("projekt_anlegen", {"projekt": projekt})["ok"])
        cfg = self.aufrufen("get_state")["v"]["config"]
        cfg.update(schnitt_xml=True, ton_sync=True)
        antwort = self.aufrufen("set_config", {"cfg": cfg})
        self.assertTrue(antwort["ok"], antwort)
        self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])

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

        # The recorder card's sync pairs what came before it, the second camera
        # card's what is left; which of them pairs the second clip depends on
        # whether that card came before the recorder card's sync ended.
        self.assertTrue(warten(lambda: len(synchron_xml()) >= 2, 60), (synchron_xml(), self.notices()))
        self.assertTrue(any(" synced with sound (" in n for n in self.notices()), self.notices())
        # Alive a while after the last sync: nothing of a card's run is used once it has ended.
        time.sleep(10)
        self.assertTrue(self.lebt(), "the program died after the sync")
        self.assertEqual([self.kachel(k)["state"] for k in (erste, rekorder, zweite)], ["done"] * 3)

        # SIGTERM ends the program as closing the window does.
        os.kill(int(programm_pid(self.daten)), signal.SIGTERM)
        self.assertTrue(warten(lambda: os.path.exists(self.code_datei), 60), "the program did not end")
        with open(self.code_datei) as f:
            self.assertEqual(f.read().strip(), "0")
        # The card log as saved on the way out: three verified cards, both clips paired with the recording.
        with open(os.path.join(self.daten, "de.halvenstrom.ovrel", "log.json")) as f:
            eintraege = json.load(f)["entries"]
        self.assertEqual([e["status"] for e in eintraege], ["Verifiziert"] * 3)
        gepaart = {c["name"]: c.get("sync") for e in eintraege for c in e.get("clips", [])}
        self.assertTrue(gepaart.get("DCIM/100MEDIA/C0001.MOV", "").startswith("REC001.WAV"), gepaart)
        self.assertTrue(gepaart.get("DCIM/100MEDIA/C0002.MOV", "").startswith("REC001.WAV"), gepaart)


if __name__ == "__main__":
    unittest.main(verbosity=2)
