#!/usr/bin/env python3
"""A second start of the real program on the data folder of a running one:
through the session bus it hands over to the running window and ends; where
it can't reach the first, the data folder's lock refuses it before it reads
or writes a store. Either way the first program runs on with its one window
and its stores.
Usage: zweiter_start_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import subprocess
import sys
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
from fenster import OVREL, Fensterlauf, warten  # noqa: E402
from x_fenster import Anzeige  # noqa: E402


class ZweiterStart(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # A session bus of the class's own, for the first program and the second start.
        # What the bus starts keeps its caches in the test's folder.
        eigen = dict(os.environ, XDG_CACHE_HOME=os.path.join(cls.tmp, "cache"),
                     XDG_CONFIG_HOME=os.path.join(cls.tmp, "config"))
        cls.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                   env=eigen, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        adresse = cls.bus.stdout.readline().strip()
        if not adresse:
            raise RuntimeError("dbus-daemon did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = adresse
        os.environ["NO_AT_BRIDGE"] = "1"

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.bus.terminate()
        cls.bus.wait(10)

    def zweiter_start(self, **umgebung):
        env = dict(self.env, **umgebung)
        return subprocess.run([OVREL], env=env, capture_output=True, text=True, timeout=60)

    def test_ein_zweiter_start_uebergibt_oder_wird_abgewiesen(self):
        self.assertTrue(warten(lambda: self.driver.execute_script(
            "return typeof state !== 'undefined' && state !== null;"), 20))
        ordner = os.path.join(self.daten, "de.halvenstrom.ovrel")
        self.assertTrue(self.aufrufen("get_state")["ok"])

        # Through the bus: the running window is brought forward, the second process ends.
        uebergabe = self.zweiter_start()
        self.assertEqual(uebergabe.returncode, 0, uebergabe.stderr)
        self.assertIn(f"ovrel is already running with the data folder {ordner}; its window was brought to the front",
                      uebergabe.stderr)

        # Without a way to the first: refused by the lock, one line.
        abgewiesen = self.zweiter_start(DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/ovrel-test-bus")
        self.assertEqual(abgewiesen.returncode, 1, abgewiesen.stderr)
        self.assertIn(f"ovrel could not start: ovrel is already running with the data folder {ordner} \u2013 "
                      "switch to its window, or end it before starting again\n", abgewiesen.stderr)

        # The first runs on with its one window and its state.
        anzeige = Anzeige(self.env)
        self.addCleanup(anzeige.trennen)
        self.assertEqual(len(anzeige.fenster("ovrel")), 1)
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        self.assertEqual([n for n in os.listdir(ordner) if ".tmp." in n], [])
        self.bild("zweiter_start.png")


    def test_eingaben_der_bruecke_geben_eine_kurze_zeile(self):
        self.assertTrue(warten(lambda: self.driver.execute_script(
            "return typeof state !== 'undefined' && state !== null;"), 20))

        def roh(text_js):
            # The message as the page's script could post it, past window.ovrel's own JSON.stringify.
            antwort = self.driver.execute_async_script(
                "const fertig = arguments[arguments.length - 1];"
                f"window.webkit.messageHandlers.ovrel.postMessage({text_js})"
                ".then((t) => fertig(t), (e) => fertig('rejected: ' + String(e)));")
            return json.loads(antwort)

        tief = roh("'{\"cmd\":\"get_state\",\"args\":{\"a\":' + '['.repeat(150000) + ']'.repeat(150000) + '}}'")
        self.assertEqual(tief, {"ok": False, "error": "invalid call: arguments nested deeper than 128 levels"})
        zeile = roh("JSON.stringify({cmd: 'get\\nstate', args: {}})")
        self.assertEqual(zeile, {"ok": False, "error": "Command get\\x0Astate not found"})
        gross = roh("JSON.stringify({cmd: 'x'.repeat(10000000), args: {}})")
        self.assertEqual(gross, {"ok": False, "error": "Command " + "x" * 200 + "\u2026 not found"})
        # The program runs on.
        self.assertTrue(self.aufrufen("get_state")["ok"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
