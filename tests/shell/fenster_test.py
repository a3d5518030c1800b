#!/usr/bin/env python3
"""The real window: the page is served from the program, the bridge answers
commands and refuses what the page may not call, events from worker threads
reach the page, an inline script is blocked, a page whose process ended under
the window is loaded again and answers, `beenden` ends the program with 0,
and without a display the program says it could not start.
Usage: fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import ARTEFAKTE, OVREL, SHARED, Fensterlauf, materialien_noetig, programm_pid, warten  # noqa: E402


def web_prozess(pid):
    """The web engine's page process below the program `pid`, or None."""
    offen = [str(pid)]
    while offen:
        p = offen.pop()
        for n in os.listdir("/proc"):
            if not n.isdigit():
                continue
            try:
                with open(f"/proc/{n}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[1] != p:
                        continue
                if os.path.basename(os.path.realpath(f"/proc/{n}/exe")).startswith("WebKitWebProcess"):
                    return int(n)
            except OSError:
                continue
            offen.append(n)
    return None


class Fenster(Fensterlauf):
    def test_1_die_seite_kommt_aus_dem_programm_und_liest_den_zustand(self):
        self.assertEqual(self.driver.title, "ovrel")
        self.assertTrue(self.driver.current_url.startswith("ovrel://app/"))
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        self.assertIn("config", antwort["v"])
        self.bild("fenster.png")

    def test_2_antworten_und_ablehnungen(self):
        faelle = [
            ("plugin:updater|check", "Command plugin:updater|check not allowed by ACL"),
            ("plugin:window|close", "Command plugin:window|close not allowed by ACL"),
            ("plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"),
            ("GET_STATE", "Command GET_STATE not found"),
        ]
        for name, text in faelle:
            with self.subTest(name=name):
                antwort = self.aufrufen(name)
                self.assertFalse(antwort["ok"], antwort)
                self.assertEqual(antwort["e"], text)

    def test_3_ein_inline_skript_wird_blockiert(self):
        self.driver.execute_script(
            "const s = document.createElement('script'); s.textContent = 'window.__inline = 1;';"
            "document.body.appendChild(s);")
        time.sleep(0.3)
        self.assertIsNone(self.driver.execute_script("return window.__inline === undefined ? null : 1;"))

    def test_4_ereignis_aus_einem_arbeitsthread_erreicht_die_seite(self):
        materialien_noetig()
        ordner = os.path.join(self.tmp, "produktion")
        karte = os.path.join(ordner, "A001")
        os.makedirs(karte, exist_ok=True)
        with open(os.path.join(karte, "A001C001.MOV"), "wb") as f:
            f.write(b"clip" * 1000)
        subprocess.run([os.path.join(SHARED, "ascmhl-ref", "ascmhl"), "create", "-h", "xxh64", karte],
                       check=True, stdout=subprocess.DEVNULL)
        self.driver.execute_script(
            "window.__gehoert = []; window.ovrel.listen('check', (e) => window.__gehoert.push(e));")
        antwort = self.aufrufen("check_drive", {"path": ordner})
        self.assertTrue(antwort["ok"], antwort)
        gehoert = warten(lambda: [e for e in self.driver.execute_script("return window.__gehoert;")
                                  if e["event"] == "check"], 20)
        self.assertTrue(gehoert, "no check event reached the page")

    def test_5_beenden_endet_mit_null(self):
        try:
            self.driver.execute_script("setTimeout(() => window.ovrel.invoke('beenden'), 100);")
        except Exception:
            pass  # the program may end before the driver hears back
        self.assertEqual(self.beendet_mit(20), "0", "the program did not end with 0")


class SeiteNachAbsturz(Fensterlauf):
    """The page's process killed under the window, as a crash or the engine's memory limit ends
    it: the window loads the page again. The WebDriver session ends with that process, so the
    page is looked at in screenshots of the display: it shows again what it showed before. The
    program sees only its own drives, so no other drive's notice comes between the two."""

    nur_eigene_laufwerke = True

    def abweichung(self, a, b):
        """How many pixels of the screenshots `a` and `b` differ."""
        r = subprocess.run(["compare", "-metric", "AE", os.path.join(ARTEFAKTE, a), os.path.join(ARTEFAKTE, b),
                            "null:"], env=self.env, capture_output=True, text=True)
        return float(r.stderr.split()[0])

    def test_eine_seite_deren_prozess_endet_kommt_wieder(self):
        self.assertTrue(warten(lambda: self.driver.execute_script(
            "return typeof state !== 'undefined' && !!state && !document.body.classList.contains('laedt') && "
            "!!document.querySelector('#projectGrid .project');"), 30))
        time.sleep(1)
        self.bild("seite_vor_absturz.png")
        programm = programm_pid(self.daten)
        web = web_prozess(programm)
        self.assertIsNotNone(web)
        os.kill(web, signal.SIGKILL)
        self.assertTrue(warten(lambda: web_prozess(programm) not in (None, web), 30), "no new page process")
        flaeche = 1280 * 800

        def wieder_gezeichnet():
            self.bild("seite_nach_absturz.png")
            return self.abweichung("seite_vor_absturz.png", "seite_nach_absturz.png") < 0.01 * flaeche
        self.assertTrue(warten(wieder_gezeichnet, 60, 0.5),
                        f"the page is not drawn again: {self.abweichung('seite_vor_absturz.png', 'seite_nach_absturz.png')}"
                        " pixels differ")
        self.assertTrue(os.path.exists(f"/proc/{programm}"))


class OhneAnzeige(unittest.TestCase):
    def test_ohne_anzeige_startet_das_programm_nicht(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env["XDG_DATA_HOME"] = os.path.join(tmp, "daten")
            lauf = subprocess.run([OVREL], env=env, capture_output=True, text=True, timeout=60)
            self.assertNotEqual(lauf.returncode, 0)
            self.assertTrue(lauf.stderr.startswith("ovrel could not start"), lauf.stderr)
            self.assertFalse(os.path.exists(env["XDG_DATA_HOME"]), "a failed start wrote files")


if __name__ == "__main__":
    unittest.main(verbosity=2)
