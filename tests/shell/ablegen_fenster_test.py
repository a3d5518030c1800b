#!/usr/bin/env python3
"""Files dropped on the real window: a GTK drag source (tests/shell/ziehquelle.py,
as a file manager offers files) is dragged with the X test pointer onto the
program's window, so the drop goes through X's drag-and-drop protocol into the
shell. The page is marked while the drag is over it and hears the drop with
the local paths; a drag that leaves again drops nothing.
Usage: ablegen_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import subprocess
import sys
import time
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
from fenster import Fensterlauf, warten  # noqa: E402

QUELLE_XY = (1160, 620)  # beside the program's window, which opens at the display's corner
QUELLE_MITTE = (QUELLE_XY[0] + 50, QUELLE_XY[1] + 50)
FENSTER_MITTE = (550, 360)


class Ablegen(Fensterlauf):
    def setUp(self):
        warten(lambda: self.driver.execute_script("return typeof state !== 'undefined' && state !== null;"), 20)
        self.driver.execute_script(
            "window.__abgelegt = window.__abgelegt || [];"
            "if (!window.__hoert) { window.__hoert = 1;"
            " window.ovrel.listen('ovrel://drag-drop', (e) => window.__abgelegt.push(e.payload));"
            " window.__toasts = []; const zeigen = toast; toast = (t) => { window.__toasts.push(t); zeigen(t); }; }")

    def quelle(self, pfade):
        proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HIER, "ziehquelle.py"), *map(str, QUELLE_XY),
                                 *pfade], env=self.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (proc.terminate(), proc.wait(10), proc.stdout.close()))
        self.assertEqual(proc.stdout.readline().strip(), "bereit")
        return proc

    def zeiger(self, *befehl):
        subprocess.run(["xdotool", *befehl], env=self.env, check=True)

    def ziehen_bis(self, ziel):
        """Presses on the source and moves in small steps to `ziel`, as a hand would."""
        self.zeiger("mousemove", "--sync", *map(str, QUELLE_MITTE))
        self.zeiger("mousedown", "1")
        (x0, y0), (x1, y1) = QUELLE_MITTE, ziel
        for i in range(1, 21):
            self.zeiger("mousemove", str(x0 + (x1 - x0) * i // 20), str(y0 + (y1 - y0) * i // 20))
            time.sleep(0.02)  # GTK reads the motion between steps; nothing is measured

    def markiert(self):
        return self.driver.execute_script("return document.body.classList.contains('dropping');")

    def test_1_abgelegte_ordner_kommen_mit_ihren_pfaden_an(self):
        ordner = os.path.join(self.tmp, "Karte A – ü")
        os.makedirs(ordner)
        datei = os.path.join(self.tmp, "clip 1.mov")
        open(datei, "wb").close()
        self.quelle([ordner, datei])
        self.ziehen_bis(FENSTER_MITTE)
        self.assertTrue(warten(self.markiert, 10), "the page was not marked as a drop target")
        self.bild("ablegen-ziehen.png")
        self.zeiger("mouseup", "1")
        abgelegt = warten(lambda: self.driver.execute_script("return window.__abgelegt;"), 10)
        self.assertEqual(abgelegt, [{"paths": [ordner, datei]}])
        self.assertTrue(warten(lambda: not self.markiert(), 10))
        # Without an open project the page hands the paths on and shows the refusal.
        self.assertTrue(warten(lambda: "Open a project first" in self.driver.execute_script("return window.__toasts;"),
                               10), self.driver.execute_script("return window.__toasts;"))

    def test_2_ein_zug_der_das_fenster_wieder_verlaesst_legt_nichts_ab(self):
        self.driver.execute_script("window.__abgelegt = [];")
        self.quelle([self.tmp])
        self.ziehen_bis(FENSTER_MITTE)
        self.assertTrue(warten(self.markiert, 10))
        (x0, y0), (x1, y1) = FENSTER_MITTE, QUELLE_MITTE
        for i in range(1, 21):
            self.zeiger("mousemove", str(x0 + (x1 - x0) * i // 20), str(y0 + (y1 - y0) * i // 20))
            time.sleep(0.02)
        self.assertTrue(warten(lambda: not self.markiert(), 10), "the mark stayed after the drag left")
        self.zeiger("mouseup", "1")
        time.sleep(0.5)
        self.assertEqual(self.driver.execute_script("return window.__abgelegt;"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
