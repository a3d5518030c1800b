#!/usr/bin/env python3
"""A drive is named by its label, also after a restart with the drive
unplugged. The main drive is a loop-mounted image labelled SSD_B at a folder
named B, the backup a tmpfs (no label) at a folder named A.
  - Connected, the projects overview names the drives SSD_B → A, and so does
    the footer of the open project ("Main SSD_B · Backup A", the paths in its
    tooltip).
  - The program ends, the drive is unplugged and the program starts again:
    the overview reads "SSD_B · not connected → A", so does Choose project,
    and the opened project's banner asks to connect SSD_B, the folder beside it;
    its settings wait for confirmation, so the banner offers "Review settings"
    too. The footer marks SSD_B as not connected; New project proposes A but
    not the unplugged drive.
  - Another drive (OTHER) at SSD_B's place: the overview and the footer read
    "SSD_B · other drive connected".
The program runs in a mount namespace of its own where one can be made.
Usage: laufwerksnamen_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenster import Fensterlauf, abbild, programm_pid, schleife, schleife_loesen, warten  # noqa: E402
import seite_hilfe  # noqa: E402


def ausfuehren(*befehl):
    return subprocess.run(befehl, check=True, capture_output=True, text=True, timeout=60).stdout.strip()


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class Laufwerksnamen(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        cls.ort = tempfile.mkdtemp(prefix="ovrel-namen-")
        cls.geraet = None
        cls.fremd = None
        cls.a = None
        cls.b = os.path.join(cls.ort, "B")
        os.makedirs(cls.b)
        bild = os.path.join(cls.ort, "b.img")
        abbild(bild, "SSD_B", 16)
        cls.geraet = schleife(bild)
        ausfuehren("mount", cls.geraet, cls.b)
        cls.eingehaengt = True
        cls.a = seite_hilfe.Tmpfs(os.path.join(cls.ort, "A"))
        cls.eigene_laufwerke = (cls.b,)

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        except Exception:
            cls.aufraeumen()
            raise
        cls.driver.set_window_size(1100, 720)

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls.aufraeumen()

    @classmethod
    def aufraeumen(cls):
        if getattr(cls, "eingehaengt", False):
            subprocess.run(["umount", cls.b], check=False, timeout=60)
            cls.eingehaengt = False
        if getattr(cls, "fremd", None):
            subprocess.run(["umount", cls.b], check=False, timeout=60)
            schleife_loesen(cls.fremd)
            cls.fremd = None
        if getattr(cls, "a", None):
            cls.a.weg()
        if getattr(cls, "geraet", None):
            schleife_loesen(cls.geraet)
        shutil.rmtree(cls.ort, ignore_errors=True)

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def laufwerke_zeile(self):
        """The drive line of the overview's first project, once it is drawn."""
        self.js("refresh();")
        skript = "const e = document.querySelector('#projectGrid .project.last .drives'); return e && e.textContent;"
        self.assertTrue(warten(lambda: self.js(skript), 20))
        return self.js(skript)

    def fusszeile(self):
        self.js("refresh();")
        return self.js("return $('dests').hidden ? null : $('dests').textContent;")

    def amber(self, auswahl):
        """The texts under `auswahl` drawn in amber."""
        return self.js("""return [...document.querySelectorAll(arguments[0])]
            .filter((e) => getComputedStyle(e).color === 'rgb(255, 200, 87)').map((e) => e.textContent);""", auswahl)

    def test_1_an_unplugged_drive_keeps_its_label_after_a_restart(self):
        projekt = {"name": "Harbour", "dest_a": self.b, "backups": [self.a.pfad]}
        antwort = self.aufrufen("projekt_anlegen", {"projekt": projekt})
        self.assertTrue(antwort["ok"], antwort)
        # The footer names the drives by their labels, as the overview does.
        self.assertTrue(warten(lambda: self.fusszeile() == "Main SSD_B  ·  Backup A", 20), self.fusszeile())
        self.assertEqual(self.js("return $('dests').title;"), f"Main {self.b}  ·  Backup {self.a.pfad}")
        self.assertTrue(self.aufrufen("projekt_schliessen")["ok"])
        self.assertTrue(warten(lambda: self.laufwerke_zeile() == "SSD_B \u2192 A", 20), self.laufwerke_zeile())

        # The program ends; the drive is unplugged; the program starts again.
        pid = programm_pid(self.daten)
        self.assertTrue(pid, "the program's process was not found")
        os.kill(int(pid), signal.SIGKILL)
        self.assertTrue(warten(lambda: programm_pid(self.daten) is None, 30), "the program did not end")
        ausfuehren("umount", self.b)
        type(self).eingehaengt = False
        type(self).neu_starten()
        self.driver.set_window_size(1100, 720)

        self.assertTrue(warten(lambda: self.laufwerke_zeile() == "SSD_B \u00b7 not connected \u2192 A", 20),
                        self.laufwerke_zeile())
        self.bild("laufwerksnamen_nicht_verbunden.png")

        seite_hilfe.einbinden(self)
        self.js("window.__ovrel_ereignis('projekt_waehlen', {label: 'A001', volume: '/media/x/A001'});")
        self.assertTrue(warten(lambda: self.js("return !$('chooseProj').hidden;"), 10))
        eintraege = self.js("return [...document.querySelectorAll('#cpList button small')].map((b) => b.textContent);")
        self.assertEqual(eintraege, ["SSD_B \u00b7 not connected"])
        self.js("$('chooseProj').hidden = true; wartetAufProjekt = false;")

        self.assertTrue(self.aufrufen("projekt_oeffnen", {"name": "Harbour"})["ok"])
        self.js("refresh();")
        banner = "return $('banner').hidden ? null : $('bannerText').textContent;"
        erwartet = f"Connect SSD_B \u2013 {self.b} is not reachable"
        self.assertTrue(warten(lambda: self.js(banner) == erwartet, 20), self.js(banner))

    def test_2_unplugged_and_other_drives_are_marked_where_the_drives_are_named(self):
        # Left by the test before: SSD_B unplugged, the project open and its settings not confirmed.
        self.js("$('drawer').hidden = true;")
        self.assertTrue(warten(lambda: self.fusszeile() == "Main SSD_B · not connected  ·  Backup A", 20),
                        self.fusszeile())
        self.assertEqual(self.amber("#dests .warn"), ["SSD_B · not connected"])
        # The banner asks to connect the drive, and its button leads to the settings that wait.
        self.assertEqual(self.js("return [$('bannerBtn').hidden, $('bannerBtn').textContent];"),
                         [False, "Review settings"])
        self.bild("laufwerksnamen_fusszeile_nicht_verbunden.png")

        # New project proposes the drives of the last project that are connected: A, not SSD_B.
        self.assertTrue(self.aufrufen("projekt_schliessen")["ok"])
        self.laufwerke_zeile()
        self.js("neuesProjekt();")
        self.assertEqual(self.js("return [np.dest_a, np.backups, $('npA').textContent];"),
                         ["", [self.a.pfad], "not selected"])
        self.js("$('npCancel').click();")

        # A backup that isn't connected is marked as the main drive is.
        zeile = self.js("""return projektPlatten({dest_a: '/x/A', backups: ['/x/B', '/x/C'], erreichbar: true,
            fehlen: ['/x/B'], fremd: ['/x/C'], etiketten: {'/x/B': 'SSD_B'}}).textContent;""")
        self.assertEqual(zeile, "A \u2192 SSD_B \u00b7 not connected, C \u00b7 other drive connected")

        # Another drive at SSD_B's place.
        pid = programm_pid(self.daten)
        os.kill(int(pid), signal.SIGKILL)
        self.assertTrue(warten(lambda: programm_pid(self.daten) is None, 30), "the program did not end")
        bild = os.path.join(self.ort, "fremd.img")
        abbild(bild, "OTHER", 16)
        type(self).fremd = schleife(bild)
        ausfuehren("mount", self.fremd, self.b)
        type(self).neu_starten()
        self.driver.set_window_size(1100, 720)
        self.assertTrue(warten(lambda: self.laufwerke_zeile() == "SSD_B \u00b7 other drive connected \u2192 A", 20),
                        self.laufwerke_zeile())
        self.assertEqual(self.amber("#projectGrid .project.last .drives .off"), ["SSD_B · other drive connected"])
        self.bild("laufwerksnamen_fremd.png")
        self.assertTrue(self.aufrufen("projekt_oeffnen", {"name": "Harbour"})["ok"])
        self.assertTrue(warten(lambda: self.fusszeile() == "Main SSD_B · other drive connected  ·  Backup A", 20),
                        self.fusszeile())
        # Its settings still wait: beside the drive to use, the banner offers them, as beside the drive to connect.
        knoepfe = """return $('banner').hidden ? null : [$('bannerText').textContent,
            [...$('banner').querySelectorAll('button')].filter((b) => !b.hidden).map((b) => b.textContent)];"""
        self.js("refresh();")
        self.assertTrue(warten(lambda: (self.js(knoepfe) or [None, None])[1] == ["Use this drive", "Review settings"],
                               20), self.js(knoepfe))
        self.assertTrue(self.js(knoepfe)[0].startswith("Another drive (OTHER) is at "), self.js(knoepfe))
        self.bild("laufwerksnamen_fremd_banner.png")
        self.js("$('bannerSettingsBtn').click();")
        self.assertTrue(warten(lambda: self.js("return !$('drawer').hidden;"), 10), "the settings did not open")
        self.js("$('drawer').hidden = true;")


if __name__ == "__main__":
    unittest.main(verbosity=2)
