#!/usr/bin/env python3
"""A card log that can't be read at start: the program starts with an empty
one and keeps the file aside, and the window says so in a banner that names
the file and the name it is kept as, until OK.
Usage: beiseite_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
from fenster import Fensterlauf, programm_ordner, warten  # noqa: E402


class Beiseite(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        ordner = programm_ordner(daten)
        with open(os.path.join(ordner, "log.json"), "w") as f:
            f.write('{"entries":[{"production":')

    def test_ein_unlesbares_kartenlog_zeigt_ein_banner(self):
        from selenium.webdriver.common.by import By

        ordner = os.path.join(self.daten, "de.halvenstrom.ovrel")
        banner = self.driver.find_element(By.ID, "storeBanner")
        self.assertTrue(warten(lambda: banner.is_displayed(), 20), "no banner")
        text = self.driver.find_element(By.ID, "storeBannerText").text
        log = os.path.join(ordner, "log.json")
        self.assertTrue(text.startswith(f"{log} couldn't be read ("), text)
        self.assertIn(f"\u2013 ovrel started with an empty card log; the file is kept as {log}.unreadable-", text)
        self.assertNotIn("\n", text)
        self.bild("beiseite_banner.png")
        # Until the first save the file stays as it was.
        with open(log) as f:
            self.assertEqual(f.read(), '{"entries":[{"production":')

        self.driver.find_element(By.ID, "storeBannerBtn").click()
        self.assertTrue(warten(lambda: not banner.is_displayed(), 5))
        # The page's own refresh draws the banners from a new state; the
        # state still lists the file, and OK must keep the banner closed.
        ergebnis = self.driver.execute_async_script(
            "const fertig = arguments[arguments.length - 1];"
            "refresh().then(() => fertig(true), (e) => fertig(String(e)));")
        self.assertIs(ergebnis, True, ergebnis)
        self.assertFalse(banner.is_displayed(), "OK keeps it closed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
