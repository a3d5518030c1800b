#!/usr/bin/env python3
"""The ExifTool and ffmpeg processes of the real program end with it. A card
of many small clips is inserted in the real window; the program reads the
clips' metadata with ExifTool while the card is still copied (kept running
for a run's batches) and then on the final tile ("Reading clips …") together
with ffmpeg for the thumbnails. Both tools are the real ones, each started
through a script that first leaves a child of its own running (`sleep 1000
&`). Killed with SIGKILL while a clip is read ahead, or ended with SIGTERM
while the final tile reads the clips or makes their thumbnails, the program
leaves nothing of its own running 5 s later: no ExifTool or ffmpeg, none of
their children and not its guard.
Usage: werkzeuge_ende_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fenster  # noqa: E402
from fenster import programm_pid, warten  # noqa: E402
from kartenfenster import ENDZUSTAENDE, Kartenfenster, werkzeuge  # noqa: E402

CLIPS = 1000

# A tool that leaves a child of its own running, then becomes the real one.
GABELND = "#!/bin/sh\nsleep 1000 &\nexec {} \"$@\"\n"


def hinterlassen(daten, pfade):
    """What the program started with the data folder `daten` left running: its
    tools (`werkzeuge`), their children and its guard: {pid: name}."""
    eintrag = f"XDG_DATA_HOME={daten}".encode()
    gefunden = {p: name for p, (name, _) in werkzeuge(daten, pfade).items()}
    for n in os.listdir("/proc"):
        if not n.isdigit():
            continue
        try:
            with open(f"/proc/{n}/cmdline", "rb") as f:
                argumente = f.read().split(b"\0")
            with open(f"/proc/{n}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{n}/environ", "rb") as f:
                unserer = eintrag in f.read().split(b"\0")
            with open(f"/proc/{n}/stat") as f:
                zombie = f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except OSError:
            continue
        if unserer and not zombie and (argumente[:2] == [b"sleep", b"1000"] or name == "ovrel-waechter"):
            gefunden[int(n)] = name
    return gefunden


class Werkzeugende(Kartenfenster):
    """One program run with the card CAM_A of `CLIPS` clips of a fifth of a
    second. The program runs as a link beside its ExifTool (`exiftool/exiftool`,
    where it looks first), with its ffmpeg first along PATH: both scripts
    that leave a child running (`GABELND`)."""
    laufwerk_mb = 48

    @classmethod
    def setUpClass(cls):
        cls.echtes_programm = fenster.OVREL
        cls.werkzeugordner = tempfile.mkdtemp(prefix="ovrel-werkzeuge-", dir=os.path.dirname(fenster.OVREL))
        programm = os.path.join(cls.werkzeugordner, "ovrel")
        try:
            os.link(fenster.OVREL, programm)
        except OSError:
            shutil.copy2(fenster.OVREL, programm)
        for pfad, echt in (("exiftool/exiftool", "/usr/bin/exiftool"), ("pfad/ffmpeg", shutil.which("ffmpeg"))):
            pfad = os.path.join(cls.werkzeugordner, pfad)
            os.makedirs(os.path.dirname(pfad), exist_ok=True)
            with open(pfad, "w") as f:
                f.write(GABELND.format(echt))
            os.chmod(pfad, 0o755)
        cls.umgebung = {"PATH": os.path.join(cls.werkzeugordner, "pfad") + os.pathsep + os.environ["PATH"]}
        # The program is found by its file (`programm_pid`) while the class runs.
        fenster.OVREL = programm
        try:
            super().setUpClass()
        except BaseException:
            fenster.OVREL = cls.echtes_programm
            shutil.rmtree(cls.werkzeugordner, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            fenster.OVREL = cls.echtes_programm
            shutil.rmtree(cls.werkzeugordner, ignore_errors=True)

    @classmethod
    def karten_vorbereiten(cls):
        clip = os.path.join(cls.bilder, "clip.mov")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x36:rate=25:duration=0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        "-metadata", "creation_time=2024-05-17T10:00:00Z", "-f", "mov", clip], check=True)
        cls.abbild_machen("CAM_A", {f"DCIM/100MEDIA/C{n:04d}.MOV": clip for n in range(1, CLIPS + 1)}, 24)

    def setUp(self):
        self.mithoeren()
        self.projekt("Harbour")
        self.pfade = (self.ort, self.bilder, self.tmp)
        self.gesehen = {}  # every tool seen while the program ran: {pid: name}
        self.kinder = set()  # every child of a tool script seen while it ran

    def warten_auf(self, k, bedingung, sekunden):
        """Watches the card `k` until `bedingung(tile, the program's own tools)` holds;
        gives the tools then, or None; `self.meldung` keeps the tile's message then."""
        pid = int(warten(lambda: programm_pid(self.daten), 20))

        def schauen():
            self.benennen(k, "Ilvy")
            eigene = {p: name for p, (name, eltern) in werkzeuge(self.daten, self.pfade).items() if eltern == pid}
            self.gesehen.update(eigene)
            self.kinder.update(p for p, name in hinterlassen(self.daten, self.pfade).items() if name == "sleep")
            kachel = self.kachel(k)
            if not kachel or not bedingung(kachel, eigene):
                return None
            self.meldung = kachel.get("message", "")
            return eigene
        return warten(schauen, sekunden, 0.05)

    def nach_dem_ende(self, zeichen):
        """Sends `zeichen` to the program; gives what is left of its tools, their
        children and its guard 5 s later."""
        pid = int(programm_pid(self.daten))
        self.assertTrue(self.kinder, "no tool was seen leaving a child running")
        os.kill(pid, zeichen)
        gesendet = time.monotonic()
        warten(lambda: os.path.exists(self.code_datei), 5)
        time.sleep(max(0.0, gesendet + 5 - time.monotonic()))
        uebrig = hinterlassen(self.daten, self.pfade)
        # What is left would run on after the test: it is ended here, once counted.
        for p in uebrig:
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        return uebrig

    def zaehlen(self, bei_ende, uebrig):
        namen = sorted(self.gesehen.values())
        print(f"\n{type(self).__name__}: {len(namen)} tools seen during the read "
              f"({namen.count('exiftool')} ExifTool, {namen.count('ffmpeg')} ffmpeg), "
              f"{len(self.kinder)} children of them seen, "
              f"{len(bei_ende)} running at the signal (\"{self.meldung}\"), {len(uebrig)} left 5 s later",
              file=sys.stderr)


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class GetoetetBeimVorlesen(Werkzeugende):
    def test_killed_while_clips_are_read_ahead_leaves_no_tool(self):
        k = self.karte("CAM_A")
        # ExifTool reads copied clips while the tile still shows the copy.
        bei_ende = self.warten_auf(k, lambda kachel, eigene: kachel["state"] == "copying" and "exiftool" in
                                   eigene.values(), 120)
        self.assertTrue(bei_ende, ("no ExifTool while copying", self.kachel(k), self.gesehen))
        uebrig = self.nach_dem_ende(signal.SIGKILL)
        self.zaehlen(bei_ende, uebrig)
        self.assertEqual(uebrig, {})
        self.assertEqual(self.beendet_mit(5), str(128 + signal.SIGKILL))


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class BeendetBeimClipsLesen(Werkzeugende):
    anzeige, werkzeug = "Reading clips", "exiftool"

    def test_sigterm_while_the_final_tile_reads_clips_leaves_no_tool(self):
        k = self.karte("CAM_A")
        bei_ende = self.warten_auf(k, lambda kachel, eigene: kachel["state"] in ENDZUSTAENDE and kachel.get(
            "message", "").startswith(self.anzeige) and self.werkzeug in eigene.values(), 180)
        self.assertTrue(bei_ende, (f"no {self.werkzeug} on the final tile's \"{self.anzeige}\"", self.kachel(k),
                                   self.gesehen))
        self.assertEqual(self.kachel(k)["state"], "done")
        uebrig = self.nach_dem_ende(signal.SIGTERM)
        self.zaehlen(bei_ende, uebrig)
        self.assertEqual(uebrig, {})
        self.assertEqual(self.beendet_mit(60), "0", "the program did not end with 0")


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class BeendetBeimVorschauen(BeendetBeimClipsLesen):
    """The same while ffmpeg makes the thumbnails."""
    anzeige, werkzeug = "Making thumbnails", "ffmpeg"


if __name__ == "__main__":
    unittest.main(verbosity=2)
