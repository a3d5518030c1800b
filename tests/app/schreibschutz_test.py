#!/usr/bin/env python3
"""A backup drive that turns read-only while the program runs, in the real
window, with no card inserted: within a few seconds the banner says ovrel
can't write to it, the free space is gone from the footer and the backup
sync's indicator says "Backup sync paused", never "Backup in sync" (every
text the indicator shows is recorded). Made writable again, the banner goes
by itself, without Retry or a click, and the indicator checks again.
The backup is a loop-mounted ext4 image, remounted with `mount -o remount,ro`
and `remount,rw` in the program's own mount namespace.
Usage: schreibschutz_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import warten  # noqa: E402
from kartenfenster import Kartenfenster  # noqa: E402

IN_SYNC = "Backup in sync"
PAUSIERT = "Backup sync paused"
PRUEFEND = "Backup sync: checking …"


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class Schreibschutz(Kartenfenster):

    @classmethod
    def tearDownClass(cls):
        # Writable again whatever happened, so the drive unmounts cleanly.
        subprocess.run(["mount", "-o", "remount,rw", cls.backup], check=False, capture_output=True)
        super().tearDownClass()

    def sichtbar(self, id_):
        return self.js("const e = document.getElementById(arguments[0]);"
                       "return !!e && !e.hidden && e.getClientRects().length > 0;", id_)

    def text(self, id_):
        return self.js("return document.getElementById(arguments[0]).textContent;", id_)

    def synctexte(self):
        return self.js("return window.__synctexte;")

    def test_a_backup_turned_read_only_pauses_at_once_and_its_banner_goes_when_writable_again(self):
        self.projekt("Harbour")
        # Made through the back end: the page draws it at its next refresh.
        self.driver.execute_async_script("const fertig = arguments[arguments.length - 1];"
                                         "refresh().then(() => fertig(null), (e) => fertig(String(e)));")
        # Every text the indicator shows from now on.
        self.js("""
          window.__synctexte = [];
          const s = document.getElementById('sync');
          const merken = () => window.__synctexte.push(s.hidden ? '(hidden)' : s.textContent);
          new MutationObserver(merken).observe(s, {childList: true, characterData: true, subtree: true,
                                                   attributes: true, attributeFilter: ['hidden']});
          merken();""")
        self.assertTrue(warten(lambda: self.sichtbar("sync") and self.sichtbar("space"), 20),
                        (self.synctexte(), self.text("space")))
        self.assertFalse(self.sichtbar("banner"), self.text("bannerText"))
        self.bild("schreibschutz_vorher.png")

        vorher = len(self.synctexte())
        self.dort("mount", "-o", "remount,ro", self.backup)
        zeigt_pause = lambda: (self.sichtbar("banner") and self.text("sync") == PAUSIERT  # noqa: E731
                               and not self.sichtbar("space"))
        self.assertTrue(warten(zeigt_pause, 8), (self.text("bannerText"), self.synctexte()))
        banner = self.text("bannerText")
        self.assertIn(f"ovrel can't write to {self.backup}", banner)
        self.assertIn("no card can be saved until it is writable", banner)
        self.assertEqual(self.js("return document.getElementById('sync').title;"), banner)
        self.bild("schreibschutz_pausiert.png")
        # It stays paused while the drive is read-only, whatever the sync thread does meanwhile.
        self.assertFalse(warten(lambda: not zeigt_pause(), 5))
        ab = len(self.synctexte())
        self.assertNotIn(IN_SYNC, self.synctexte()[vorher:ab])

        self.dort("mount", "-o", "remount,rw", self.backup)
        self.assertTrue(warten(lambda: not self.sichtbar("banner") and self.sichtbar("space"), 8),
                        self.text("bannerText"))
        self.assertIn(self.text("sync"), (PRUEFEND, "Syncing backup …", IN_SYNC))
        self.bild("schreibschutz_wieder_frei.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
