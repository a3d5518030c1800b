#!/usr/bin/env python3
"""Starting the real program with URLs, as the desktop does for the sign-in
redirect of its URL scheme (and for anything else handed to it): the URLs go
to the deep-link handler, which drops them, and the program runs on with its
one window.
Usage: deep_link_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import time
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
from fenster import Fensterlauf, warten  # noqa: E402
from x_fenster import Anzeige  # noqa: E402

ANMELDUNG = "adobe+7224d34d793443b532f81c84c2d8ca98e1bb719b://callback?code=abc&state=xyz"


class DeepLink(Fensterlauf):
    nur_eigene_laufwerke = True
    argumente = (ANMELDUNG, "https://example.com/elsewhere", "kein link")

    def test_mit_urls_gestartet_laeuft_das_programm_mit_einem_fenster(self):
        self.assertTrue(warten(lambda: self.driver.execute_script(
            "return typeof state !== 'undefined' && state !== null;"), 20))
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        self.assertEqual(len(self.driver.window_handles), 1)
        anzeige = Anzeige(self.env)
        self.addCleanup(anzeige.trennen)
        time.sleep(0.5)  # room for a second window to show, should one come
        self.assertEqual(len(anzeige.fenster("ovrel")), 1)
        self.assertTrue(self.driver.current_url.startswith("ovrel://app/"))
        try:
            self.driver.execute_script("setTimeout(() => window.ovrel.invoke('beenden'), 100);")
        except Exception:
            pass
        self.assertEqual(self.beendet_mit(20), "0", "the program did not end with 0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
