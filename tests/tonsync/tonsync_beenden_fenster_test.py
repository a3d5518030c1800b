#!/usr/bin/env python3
"""A sound sync stopped by quitting goes on at the next start, through the
real window. A camera card is saved with "Prepare for Premiere Pro and
DaVinci Resolve" on; then "Sync sound to picture" is switched on and the
recorder card its clip's sound was cut from is saved. Its sync is the only
one, and it hangs in its sound decode (an ffmpeg in front of the real one
holds every decode while the test says so, past the quit's wait for the
sync). The window is closed, the quit question answered "Quit anyway": the
program ends with 0, nothing of the decode it held runs on, and the sync it
cut off is kept as open. With the decode healed the program starts again and
the project is confirmed: the sync runs by itself, the synced XML holds the
clip, the card log notes the pair, and no sync is left open.
(Had a second sync waited behind the held one, the end would have kept that
waiting one, and run at the next start it makes the same pair: the test
would then not see whether the held one was kept.)
Usage: tonsync_beenden_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import shutil
import signal
import subprocess
import sys
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
sys.path.insert(0, os.path.join(HIER, "..", "shell"))
from fenster import hintergrund_frist, kartenlog_eintraege, programm_ordner, programm_pid, warten  # noqa: E402
from kartenfenster import Kartenfenster  # noqa: E402
from tonsync_fenster_test import medien_machen  # noqa: E402
from x_fenster import Anzeige  # noqa: E402

FRAGE = "Quit ovrel?"


def laeuft_noch(merkmal):
    """The processes whose arguments hold `merkmal`."""
    gefunden = []
    for n in os.listdir("/proc"):
        if not n.isdigit() or int(n) == os.getpid():
            continue
        try:
            with open(f"/proc/{n}/cmdline", "rb") as f:
                if merkmal.encode() in f.read():
                    gefunden.append(int(n))
        except OSError:
            continue
    return gefunden


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class TonsyncBeenden(Kartenfenster):
    @classmethod
    def karten_vorbereiten(cls):
        cls.eigenes_heim()
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)
        rekorder, versetzt, _ = medien_machen(medien)
        cls.abbild_machen("CAM_A", {"DCIM/100MEDIA/C0001.MOV": versetzt})
        cls.abbild_machen("REC_1", {"REC001.WAV": rekorder})
        # An ffmpeg in front of the real one: while the file `halten` is
        # there, a sound decode (raw samples to standard output) waits before
        # it begins, and says so in `gehalten`. Everything else passes.
        werkzeug = os.path.join(cls.bilder, "werkzeug")
        os.makedirs(werkzeug)
        cls.halten = os.path.join(cls.bilder, "decode-halten")
        cls.gehalten = os.path.join(cls.bilder, "decode-gehalten")
        cls.huelle = os.path.join(werkzeug, "ffmpeg")
        with open(cls.huelle, "w") as f:
            f.write(f'#!/bin/sh\ncase " $* " in *" s16le "*)\n'
                    f'  if [ -e "{cls.halten}" ]; then : > "{cls.gehalten}"; '
                    f'while [ -e "{cls.halten}" ]; do sleep 0.2; done; fi ;;\nesac\n'
                    f'exec "{shutil.which("ffmpeg")}" "$@"\n')
        os.chmod(cls.huelle, 0o755)
        open(cls.halten, "w").close()
        cls.umgebung = {"PATH": werkzeug + os.pathsep + os.environ["PATH"]}

    def xml_ordner(self):
        return os.path.join(self.heim, "Videos", "ovrel", "Harbour")

    def clip_im_xml(self):
        ordner = self.xml_ordner()
        if not os.path.isdir(ordner):
            return False
        for name in os.listdir(ordner):
            if "Synced" in name:
                with open(os.path.join(ordner, name), encoding="utf-8") as f:
                    if "<name>C0001.MOV</name>" in f.read():
                        return True
        return False

    def eintraege(self):
        return kartenlog_eintraege(self.daten)

    @staticmethod
    def offene_karten(offen):
        """The cards whose syncs are kept as open, by their labels."""
        karten = []
        for name in sorted(os.listdir(offen)) if os.path.isdir(offen) else []:
            with open(os.path.join(offen, name), encoding="utf-8") as f:
                karten.append(json.load(f)["inhalt"]["kartenlabel"])
        return karten

    def test_a_sync_stopped_by_quitting_runs_at_the_next_start(self):
        self.mithoeren()
        self.projekt("Harbour", schnitt_xml=True, ton_sync=False)
        k = self.karte("CAM_A")
        ende = self.fertig_im_dialog(k, "Ilvy")
        self.assertEqual(ende and ende["state"], "done", self.kachel(k))
        # Saved with sound sync off, it hands over no sync. Once its clips are
        # read, the switch goes on for the recorder card.
        self.assertTrue(warten(lambda: self.eintraege() and not any(e.get("clips_offen") for e in self.eintraege()),
                               hintergrund_frist(60)), self.eintraege())
        cfg = self.aufrufen("get_state")["v"]["config"]
        cfg["ton_sync"] = True
        antwort = self.aufrufen("set_config", {"cfg": cfg})
        self.assertTrue(antwort["ok"], antwort)
        ab = self.gehoert_bisher()
        k = self.karte("REC_1")
        ende = self.fertig_im_dialog(k, "Tonmann", ab)
        self.assertEqual(ende and ende["state"], "done", self.kachel(k))
        # The recorder card's sync decodes the sound, and is held there.
        self.assertTrue(warten(lambda: os.path.exists(self.gehalten), hintergrund_frist(60)),
                        [d.get("message") for d in self.gehoert("notice")])
        self.assertFalse(self.clip_im_xml())

        # The window closed while the sync runs: the quit question, "Quit anyway".
        a = Anzeige(self.env)
        self.addCleanup(a.trennen)
        hauptfenster = a.fenster("ovrel")
        self.assertEqual(len(hauptfenster), 1, hauptfenster)
        a.schliessen(hauptfenster[0])
        frage = warten(lambda: a.fenster(FRAGE), 20)
        self.assertEqual(len(frage), 1, "the quit question did not show")
        self.bild("tonsync_beenden_frage.png")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(frage[0]), "key", "--delay", "100", "Tab", "Return"],
                       env=self.env, check=True)
        self.assertEqual(self.beendet_mit(60), "0", "the program did not end with 0")
        # Nothing of the held decode runs on once the program is gone.
        self.assertTrue(warten(lambda: not laeuft_noch(self.huelle), 10), laeuft_noch(self.huelle))
        self.assertFalse(self.clip_im_xml())
        # The held sync is kept as open: the recorder card's, the only one.
        offen = os.path.join(programm_ordner(self.daten), "Tonsync", "Offen")
        self.assertEqual(self.offene_karten(offen), ["Tonmann Card 01"], "the stopped sync is not kept as open")

        # The decode healed, the program started again and the project confirmed.
        os.remove(self.halten)
        self.neu_starten()
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 20)
        projekt = warten(lambda: [b for b in self.driver.find_elements("css selector", "#projects button.project")
                                  if "Harbour" in b.text and "Reading the card log" not in b.text], 60)
        self.assertTrue(projekt, "the project is not in the overview")
        projekt[0].click()
        self.assertTrue(warten(lambda: self.js("return !$('drawer').hidden;"), 20), "its settings did not open")
        self.driver.find_element("id", "cfgSave").click()
        self.assertTrue(warten(lambda: self.aufrufen("get_state")["v"]["bestaetigt"], 20))
        self.assertTrue(warten(self.clip_im_xml, hintergrund_frist(90)), os.listdir(offen))
        self.bild("tonsync_beenden_neustart.png")
        # Done: nothing is left open.
        self.assertTrue(warten(lambda: not os.listdir(offen), hintergrund_frist(20)), os.listdir(offen))

        os.kill(int(programm_pid(self.daten)), signal.SIGTERM)
        self.assertEqual(self.beendet_mit(60), "0", "the program did not end with 0")
        with open(os.path.join(programm_ordner(self.daten), "log.json")) as f:
            eintraege = json.load(f)["entries"]
        gepaart = {c["name"]: c.get("sync") for e in eintraege for c in e.get("clips", [])}
        self.assertTrue(gepaart.get("DCIM/100MEDIA/C0001.MOV", "").startswith("REC001.WAV"), gepaart)


if __name__ == "__main__":
    unittest.main(verbosity=2)
