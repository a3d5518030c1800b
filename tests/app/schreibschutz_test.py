#!/usr/bin/env python3
"""A backup drive that turns read-only while the program runs, in the real
window:
  - with no card inserted: within a few seconds the banner says ovrel can't
    write to it, offering nothing to set up, the free space is gone from the
    footer and the backup sync's indicator says "Backup sync paused", never
    "Backup in sync" (every text the indicator shows is recorded). Made
    writable again, the banner goes by itself, without Retry or a click, and
    the indicator checks again;
  - a card inserted while it is read-only waits as for an unplugged drive:
    its tile says why, with no Retry, and nothing is written on either
    drive; made writable again, the card starts by itself and ends verified,
    its copies on both drives equal to the card.
The backup is a loop-mounted ext4 image, remounted with `mount -o remount,ro`
and `remount,rw` in the program's own mount namespace.
Usage: schreibschutz_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import warten  # noqa: E402
from kartenfenster import ENDZUSTAENDE, Kartenfenster  # noqa: E402

SIDECAR = ('<?xml version="1.0" encoding="UTF-8"?>\n<NonRealTimeMeta>'
           '<Device manufacturer="Sony" modelName="ILME-FX6" serialNo="30001"/></NonRealTimeMeta>\n')
# The card's files, path on the card → content.
KARTE = {"DCIM/100MEDIA/C0001.MP4": os.urandom(300_000), "DCIM/100MEDIA/C0001M01.XML": SIDECAR.encode()}

# Every tile of the grid as the user sees it.
KACHELN = """
  return [...document.querySelectorAll('#grid .tile')].map((t) => ({
    klassen: t.className.split(' '),
    label: (t.querySelector('.label') || {}).textContent || '',
    msg: (t.querySelector('.msg') || {}).textContent || '',
    knopf: (t.querySelector('button') || {}).textContent || ''}));"""

IN_SYNC = "Backup in sync"
PAUSIERT = "Backup sync paused"
PRUEFEND = "Backup sync: checking …"


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class Schreibschutz(Kartenfenster):

    @classmethod
    def karten_vorbereiten(cls):
        quelle = os.path.join(cls.bilder, "quelle")
        dateien = {}
        for pfad, inhalt in KARTE.items():
            datei = os.path.join(quelle, os.path.basename(pfad))
            os.makedirs(quelle, exist_ok=True)
            with open(datei, "wb") as f:
                f.write(inhalt)
            dateien[pfad] = datei
        cls.abbild_machen("KARTE1", dateien)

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

    def projekt_offen(self):
        """The project Harbour, open and confirmed, whichever test runs first."""
        if not self.aufrufen("get_state")["v"].get("projekt_offen"):
            self.projekt("Harbour")

    def kartenordner(self, laufwerk):
        """The card folders under `laufwerk`'s production folder."""
        wurzel = os.path.join(laufwerk, "Harbour")
        return sorted(os.path.relpath(os.path.join(w, o), wurzel) for w, ordner, _ in os.walk(wurzel)
                      for o in ordner if "_Card " in o)

    def test_a_backup_turned_read_only_pauses_at_once_and_its_banner_goes_when_writable_again(self):
        self.projekt_offen()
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
        # Nothing in the settings makes a drive writable: nothing to set up is offered.
        self.assertFalse(self.sichtbar("bannerBtn"), self.text("bannerBtn"))
        self.assertFalse(self.sichtbar("bannerSettingsBtn"))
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

    def test_b_a_card_inserted_while_the_backup_is_read_only_waits_and_starts_once_it_is_writable(self):
        self.projekt_offen()
        self.mithoeren()
        vorher = (self.kartenordner(self.haupt), self.kartenordner(self.backup))
        self.dort("mount", "-o", "remount,ro", self.backup)
        self.assertTrue(warten(lambda: self.sichtbar("banner"), 8), self.text("bannerText"))

        k = self.karte("KARTE1")
        grund = f"ovrel can't write to {self.backup} (Read-only file system)"
        erwartet = f"Waiting \u2013 {grund}. Make the drive writable again; the card starts by itself."
        self.assertTrue(warten(lambda: (self.kachel(k) or {}).get("message") == erwartet, 60), self.kacheln(k))
        # It waits, as for an unplugged drive: no failure, no Retry.
        self.assertEqual(self.kachel(k)["state"], "error")
        self.assertEqual(self.kachel(k).get("reason"), "drive")
        kachel = warten(lambda: [t for t in self.js(KACHELN) if t["msg"] == erwartet], 20)
        self.assertTrue(kachel, self.js(KACHELN))
        self.assertEqual((kachel[0]["label"], kachel[0]["knopf"]), ("Waiting for drive", ""), kachel)
        self.assertIn("wartet", kachel[0]["klassen"])
        self.bild("schreibschutz_karte_wartet.png")
        # It stays waiting while the drive is read-only, and nothing is written on either drive.
        self.assertFalse(warten(lambda: self.kachel(k)["message"] != erwartet, 5), self.kacheln(k))
        self.assertEqual((self.kartenordner(self.haupt), self.kartenordner(self.backup)), vorher)

        ab = self.gehoert_bisher()
        self.dort("mount", "-o", "remount,rw", self.backup)
        # The card starts by itself: nothing is clicked but the answer to the
        # name question, asked once as for any card of a new camera. A
        # verified tile that still reads its clips says its verdict again
        # once they are read.
        def ende():
            self.im_dialog_benennen("Ilvy")
            letzte = self.kachel(k, ab)
            if not letzte or letzte["state"] not in ENDZUSTAENDE:
                return None
            liest = letzte["state"] in ("done", "single", "warn") and letzte.get("progress", 1) < 1
            return None if liest else letzte
        letzte = warten(ende, 120, 0.2)
        self.assertTrue(letzte, self.kacheln(k, ab))
        self.assertEqual(letzte["state"], "done", letzte)
        self.assertIn("verified on both drives", letzte["message"])
        self.assertTrue(warten(lambda: not self.sichtbar("banner"), 8), self.text("bannerText"))
        self.bild("schreibschutz_karte_gesichert.png")
        # Its copies on both drives are the card's files, byte for byte.
        for laufwerk in (self.haupt, self.backup):
            neu = [o for o in self.kartenordner(laufwerk) if o not in vorher[0] + vorher[1]]
            self.assertEqual(len(neu), 1, (laufwerk, self.kartenordner(laufwerk)))
            for pfad, inhalt in KARTE.items():
                with open(os.path.join(laufwerk, "Harbour", neu[0], pfad), "rb") as f:
                    self.assertEqual(f.read(), inhalt, (laufwerk, pfad))


if __name__ == "__main__":
    unittest.main(verbosity=2)
