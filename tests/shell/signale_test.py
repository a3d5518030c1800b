#!/usr/bin/env python3
"""SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a terminal)
end the real program as closing its window does: it leaves its main loop,
ends with 0 within a few seconds, and writes nothing on the way out.
Usage: signale_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
from fenster import OVREL, Xvfb, warten  # noqa: E402


def inhalt(ordner):
    """Every file below `ordner` with its size and modification time."""
    aus = {}
    for wurzel, _, dateien in os.walk(ordner):
        for d in dateien:
            st = os.stat(os.path.join(wurzel, d))
            aus[os.path.relpath(os.path.join(wurzel, d), ordner)] = (st.st_size, st.st_mtime_ns)
    return aus


def lesen(datei):
    with open(datei) as f:
        return f.read()


class Signale(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="ovrel-signale-")
        cls.x = Xvfb(cls.tmp)

    @classmethod
    def tearDownClass(cls):
        cls.x.stoppen()
        subprocess.run(["rm", "-rf", cls.tmp], check=False)

    def test_each_signal_ends_the_program_as_closing_the_window_does(self):
        for zeichen in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=zeichen.name):
                daten = tempfile.mkdtemp(dir=self.tmp)
                ordner = os.path.join(daten, "de.halvenstrom.ovrel")
                os.makedirs(ordner)
                with open(os.path.join(ordner, "log.json"), "w") as f:
                    f.write('{"entries": []}\n')
                env = dict(os.environ, DISPLAY=self.x.display, XAUTHORITY=self.x.auth, XDG_DATA_HOME=daten,
                           XDG_CACHE_HOME=os.path.join(daten, "cache"), XDG_CONFIG_HOME=os.path.join(daten, "config"),
                           GDK_BACKEND="x11", WEBKIT_DISABLE_COMPOSITING_MODE="1", LIBGL_ALWAYS_SOFTWARE="1",
                           DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/ovrel-test-bus")
                env.pop("WAYLAND_DISPLAY", None)
                # The web engine's helper processes may keep a pipe open: its lines go to a file.
                fehler_datei = os.path.join(daten, "stderr")
                with open(fehler_datei, "w") as f:
                    programm = subprocess.Popen([OVREL], env=env, stdout=subprocess.DEVNULL, stderr=f)
                try:
                    fenster = warten(lambda: programm.poll() is not None or subprocess.run(
                        ["xdotool", "search", "--onlyvisible", "--pid", str(programm.pid), "--name", "^ovrel$"], env=env,
                        capture_output=True, text=True).stdout.split(), 90)
                    self.assertIsNone(programm.poll(), lesen(fehler_datei))
                    self.assertTrue(fenster, "the window did not open")
                    vorher = inhalt(ordner)
                    programm.send_signal(zeichen)
                    code = programm.wait(60)
                finally:
                    if programm.poll() is None:
                        programm.kill()
                        programm.wait()
                self.assertEqual(code, 0, lesen(fehler_datei))
                self.assertEqual(inhalt(ordner), vorher, "written on the way out")


if __name__ == "__main__":
    unittest.main(verbosity=2)
