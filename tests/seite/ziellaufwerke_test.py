#!/usr/bin/env python3
"""Destinations are drives, in the real window. The main and backup drives are
loop-mounted images at fixed mount points (/mnt/ovrel-ziele-…/MAIN and
…/BACKUP, as fstab mounts or drives mounted by hand are), whose mount folders
stay on the system disk when a drive is unmounted. Cards are images mounted
while the program runs.
  - The project's drives are named MAIN and BACKUP, never after the folder
    that holds their mount points, and New project proposes those two.
  - A backup or main drive unmounted: `laufwerke` turns false, the banner asks
    to connect the drive by its label (it is not reachable) and offers nothing to set up, an inserted card waits
    with "Waiting – …", naming the drive to connect the same way, and
    nothing at all is written under the mount folder; mounted again, the card
    starts by itself and ends green with byte-identical copies.
  - A card too big for the backup: "Not enough space on …", no card folder on
    any drive, and the next card gets the number.
  - Another drive named BACKUP at the backup's place, mounted read-only: the
    banner says why it can't be used and "Use this drive" is not offered;
    asked all the same, it is refused with that reason and nothing changes.
    Mounted writable, it is offered; the snapshots write nothing on it (an
    inotify watch on its folder sees no change), and "Use this drive" makes
    and removes one small file there, on the click (the test then puts the
    right drive back).
The program runs in a mount namespace of its own where one can be made, so
drives are mounted and unmounted there (nsenter) as well as here.
Usage: ziellaufwerke_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import ctypes
import filecmp
import os
import struct
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import Fensterlauf, abbild, programm_pid, schleife, schleife_loesen, warten  # noqa: E402


class Ordnerwache:
    """An inotify watch on one folder: what was made, changed or removed in it."""
    MASKE = 0x2 | 0x4 | 0x8 | 0x40 | 0x80 | 0x100 | 0x200  # modify attrib close_write moved_from/to create delete

    def __init__(self, ordner):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.fsencode(ordner), self.MASKE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def ereignisse(self):
        """[(mask, name)] since the last call."""
        aus = []
        while True:
            try:
                daten = os.read(self.fd, 65536)
            except BlockingIOError:
                return aus
            stelle = 0
            while stelle < len(daten):
                _, maske, _, laenge = struct.unpack_from("iIII", daten, stelle)
                name = daten[stelle + 16:stelle + 16 + laenge].rstrip(b"\0").decode()
                aus.append((maske, name))
                stelle += 16 + laenge

    def schliessen(self):
        os.close(self.fd)


def ausfuehren(*befehl):
    return subprocess.run(befehl, check=True, capture_output=True, text=True).stdout.strip()


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class Ziellaufwerke(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        cls.ort = tempfile.mkdtemp(prefix="ovrel-ziele-", dir="/mnt")
        cls.bilder = tempfile.mkdtemp(prefix="ovrel-ziele-")
        cls.geraete = {}
        for name, mb in (("MAIN", 64), ("BACKUP", 16)):
            bild = os.path.join(cls.bilder, name + ".img")
            abbild(bild, name, mb)
            pfad = os.path.join(cls.ort, name)
            os.makedirs(pfad)
            cls.geraete[name] = schleife(bild)
            ausfuehren("mount", cls.geraete[name], pfad)
        cls.haupt = os.path.join(cls.ort, "MAIN")
        cls.backup = os.path.join(cls.ort, "BACKUP")
        cls.eigene_laufwerke = (cls.haupt, cls.backup)
        cls.karten = []

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        for pfad in (cls.haupt, cls.backup):
            subprocess.run(["umount", pfad], check=False)
        for geraet in list(cls.geraete.values()) + [k["geraet"] for k in cls.karten]:
            schleife_loesen(geraet)
        shutil.rmtree(cls.ort, ignore_errors=True)
        shutil.rmtree(cls.bilder, ignore_errors=True)

    # ---- the program's mount namespace ----

    @classmethod
    def programm_pid(cls):
        return programm_pid(cls.daten)

    def dort(self, *befehl):
        """Runs `befehl` in the program's mount namespace."""
        pid = warten(self.programm_pid, 10)
        self.assertTrue(pid, "the program's process was not found")
        if os.readlink(f"/proc/{pid}/ns/mnt") != os.readlink("/proc/self/ns/mnt"):
            befehl = ("nsenter", "-t", pid, "-m") + befehl
        return ausfuehren(*befehl)

    def abhaengen(self, pfad):
        # The program may be reading the drive that moment (a backup sync pass
        # or a look at whether it can be written), as a user's unmount would
        # find it busy too: tried again until it is let go.
        def aushaengen():
            try:
                self.dort("umount", pfad)
                return True
            except subprocess.CalledProcessError:
                return False
        self.assertTrue(warten(aushaengen, 15, 0.2), f"{pfad} stayed busy")
        self.assertEqual(self.dort("ls", "-A", pfad), "", "the mount folder is not empty")

    def einhaengen(self, name):
        self.dort("mount", self.geraete[name], os.path.join(self.ort, name))

    def karte(self, groesse=200_000):
        """A new camera card with one clip of `groesse` random bytes, mounted there."""
        n = len(self.karten) + 1
        inhalt = os.path.join(self.bilder, f"karte{n}")
        os.makedirs(os.path.join(inhalt, "DCIM/100MEDIA"))
        with open(os.path.join(inhalt, f"DCIM/100MEDIA/C000{n}.MP4"), "wb") as f:
            f.write(os.urandom(groesse))
        bild = os.path.join(self.bilder, f"karte{n}.img")
        abbild(bild, f"CARD{n}", max(8, (groesse >> 20) + 8), inhalt)
        k = {"inhalt": inhalt, "pfad": os.path.join(self.bilder, f"CARD{n}"),
             "geraet": schleife(bild)}
        self.karten.append(k)
        os.makedirs(k["pfad"])
        self.dort("mount", k["geraet"], k["pfad"])
        return k

    # ---- the page ----

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def mithoeren(self):
        self.js("""
          if (!window.__gehoert) {
            window.__gehoert = [];
            for (const n of ['card', 'card_id', 'laufwerke', 'unknown_camera'])
              window.ovrel.listen(n, (e) => window.__gehoert.push([n, e.payload]));
          }""")

    def gehoert(self, name):
        return [d for n, d in self.js("return window.__gehoert;") if n == name]

    def kachel(self, k):
        """The last `card` event of the card at `k`, by its source and then its fingerprint."""
        ids = {"vol:" + k["pfad"]}
        ids |= {d["to"] for d in self.gehoert("card_id") if d["from"] in ids}
        karten = [d for d in self.gehoert("card") if d.get("id") in ids]
        return karten[-1] if karten else None

    def zustand(self):
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        return antwort["v"]

    def banner(self):
        return self.js("return $('banner').hidden ? null : $('bannerText').textContent;")

    def fertig_kopiert(self, k):
        """Answers the name question if it comes; waits for the card to end (not to wait)."""
        def ende():
            for frage in self.gehoert("unknown_camera"):
                if frage["volume"] == k["pfad"] and not frage.get("beantwortet"):
                    self.js("for (const [n, d] of window.__gehoert) if (n === 'unknown_camera' && "
                            "d.volume === arguments[0]) d.beantwortet = true;", k["pfad"])
                    antwort = self.aufrufen("assign_operator",
                                            {"key": frage["key"], "name": "Ilvy", "volume": k["pfad"]})
                    self.assertTrue(antwort["ok"], antwort)
            letzte = self.kachel(k)
            fertig = letzte and (letzte["state"] == "done" or (
                letzte["state"] == "error" and not letzte["message"].startswith("Waiting")))
            return letzte if fertig else None
        return warten(ende, 90, 0.2)

    def card_ordner(self, laufwerk):
        return sorted(os.listdir(os.path.join(laufwerk, "Harbour", "Ilvy"))) \
            if os.path.isdir(os.path.join(laufwerk, "Harbour", "Ilvy")) else []

    def gleiche_kopien(self, k, card_no):
        for laufwerk in (self.haupt, self.backup):
            ziel = os.path.join(laufwerk, "Harbour", "Ilvy", f"Ilvy_Card {card_no:02d}")
            vergleich = filecmp.dircmp(k["inhalt"], ziel, ignore=["ascmhl", "lost+found"])
            unten = os.path.join(ziel, "DCIM/100MEDIA")
            for name in os.listdir(os.path.join(k["inhalt"], "DCIM/100MEDIA")):
                self.assertTrue(filecmp.cmp(os.path.join(k["inhalt"], "DCIM/100MEDIA", name),
                                            os.path.join(unten, name), shallow=False), (laufwerk, name))
            self.assertIn("DCIM", vergleich.common)

    # ---- the tests, in order ----

    def test_1_drives_are_named_by_their_mount_points(self):
        self.driver.set_window_size(1100, 760)
        projekt = {"name": "Harbour", "dest_a": self.haupt, "backups": [self.backup]}
        antwort = self.aufrufen("projekt_anlegen", {"projekt": projekt})
        self.assertTrue(antwort["ok"], antwort)
        self.assertTrue(self.aufrufen("projekt_schliessen")["ok"])
        self.js("refresh();")
        self.assertTrue(warten(lambda: self.js(
            "const e = document.querySelector('#projectGrid .project.last .drives'); return e && e.textContent;")))
        self.assertEqual(self.js("return document.querySelector('#projectGrid .project.last .drives').textContent;"),
                         "MAIN \u2192 BACKUP")
        self.js("neuesProjekt();")
        self.assertTrue(warten(lambda: self.js("return !$('newProj').hidden;")))
        self.assertEqual(self.js("return [np.dest_a, np.backups];"), [self.haupt, [self.backup]])
        self.bild("ziellaufwerke_neues_projekt.png")
        self.js("$('newProj').hidden = true;")
        self.assertTrue(self.aufrufen("projekt_oeffnen", {"name": "Harbour"})["ok"])
        self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])
        self.js("refresh();")
        self.assertTrue(warten(lambda: self.banner() is None))

    def fehlt_und_kommt_wieder(self, laufwerk, card_no):
        """Unmounts `laufwerk`, inserts a card and checks that it waits and nothing is written;
        mounts it again and checks that the card is saved as `card_no` by itself."""
        self.mithoeren()
        name = os.path.basename(laufwerk)
        self.abhaengen(laufwerk)
        self.assertTrue(warten(lambda: {"da": False} in self.gehoert("laufwerke"), 40), self.gehoert("laufwerke"))
        # An unplugged drive: the banner asks to connect it, with nothing to set up.
        self.assertTrue(warten(lambda: self.banner() == f"Connect {name} \u2013 {laufwerk} is not reachable", 40),
                        self.banner())
        self.assertTrue(self.js("return $('bannerBtn').hidden;"), "no Set up now for an unplugged drive")
        self.assertFalse(self.zustand()["platte_fremd"])
        k = self.karte()
        erwartet = f"Waiting \u2013 {laufwerk} is not reachable. Connect {name}; the card starts by itself."
        self.assertTrue(warten(lambda: (self.kachel(k) or {}).get("message") == erwartet, 30), self.kachel(k))
        self.assertTrue(warten(lambda: erwartet in self.js("return document.body.textContent;")))
        self.bild(f"ziellaufwerke_{name.lower()}_fehlt.png")
        self.assertEqual(self.dort("ls", "-A", laufwerk), "", "written under the mount folder")
        self.assertEqual(self.dort("find", laufwerk, "-mindepth", "1"), "")

        self.einhaengen(name)
        ende = self.fertig_kopiert(k)
        self.assertEqual(ende and ende["state"], "done", self.kachel(k))
        self.assertEqual(ende["card_no"], card_no)
        self.assertTrue(warten(lambda: self.banner() is None, 40), self.banner())
        self.gleiche_kopien(k, card_no)
        self.bild(f"ziellaufwerke_{name.lower()}_zurueck.png")

    def test_2_backup_unmounted(self):
        self.fehlt_und_kommt_wieder(self.backup, 1)

    def test_3_main_drive_unmounted(self):
        self.fehlt_und_kommt_wieder(self.haupt, 2)


    def test_4_a_card_too_big_for_the_backup(self):
        self.mithoeren()
        vorher = (self.card_ordner(self.haupt), self.card_ordner(self.backup))
        k = self.karte(groesse=20 << 20)
        ende = self.fertig_kopiert(k)
        self.assertEqual(ende and ende["state"], "error", self.kachel(k))
        self.assertTrue(ende["message"].startswith("Not enough space on " + self.backup + " ("), ende)
        self.bild("ziellaufwerke_zu_gross.png")
        self.assertEqual((self.card_ordner(self.haupt), self.card_ordner(self.backup)), vorher)
        naechste = self.karte()
        ende = self.fertig_kopiert(naechste)
        self.assertEqual(ende and ende["state"], "done", self.kachel(naechste))
        self.assertEqual(ende["card_no"], 3)
        self.gleiche_kopien(naechste, 3)

    def test_5_a_read_only_drive_of_the_same_name_is_not_offered(self):
        self.mithoeren()
        bild = os.path.join(self.bilder, "ZWEITES_BACKUP.img")
        abbild(bild, "BACKUP", 16)
        self.geraete["ZWEITES_BACKUP"] = schleife(bild)
        self.abhaengen(self.backup)
        self.dort("mount", "-o", "ro", self.geraete["ZWEITES_BACKUP"], self.backup)
        try:
            grund = (f"{self.backup} can't be used: ovrel can't write to it (Read-only file system)")
            self.js("refresh();")
            # One thing said: connect the right drive, this one can't be taken; nothing offered.
            text = (f"{self.backup} is not the drive you chose for this project (another drive with the same"
                    " name?) – connect the right drive; this one can't be used: ovrel can't write to it"
                    " (Read-only file system)")
            self.assertTrue(warten(lambda: self.banner() == text, 40), self.banner())
            zustand = self.zustand()
            self.assertFalse(zustand["platte_fremd"])
            self.assertEqual(zustand["platte_fremd_grund"], grund)
            self.assertTrue(self.js("return $('bannerBtn').hidden;"))
            self.bild("ziellaufwerke_nur_lesbar.png")
            vorher = self.aufrufen("get_state")["v"]["config"]
            antwort = self.aufrufen("platten_uebernehmen")
            self.assertFalse(antwort["ok"])
            self.assertIn(grund, antwort["e"])
            self.assertEqual(self.aufrufen("get_state")["v"]["config"], vorher)
            self.assertEqual(self.dort("ls", "-A", self.backup), "lost+found")
            # The same drive writable is offered.
            self.dort("mount", "-o", "remount,rw", self.backup)
            self.js("refresh();")
            self.assertTrue(warten(lambda: self.js("return $('bannerBtn').textContent;") == "Use this drive", 20),
                            self.banner())
            # Snapshots write nothing on a drive that isn't the project's.
            wache = Ordnerwache(f"/proc/{self.programm_pid()}/root{self.backup}")
            try:
                for _ in range(5):
                    zustand = self.zustand()
                    self.assertTrue(zustand["platte_fremd"])
                    self.assertNotIn("platte_fremd_grund", zustand)
                self.assertEqual(wache.ereignisse(), [], "a snapshot wrote on the other drive")
                self.assertEqual(self.dort("ls", "-A", self.backup), "lost+found")
                # "Use this drive" tries the write once, on the click.
                self.js("$('bannerBtn').click();")
                self.assertTrue(warten(lambda: self.js("return !$('ask').hidden;"), 10))
                self.assertEqual(wache.ereignisse(), [], "written before the user confirmed")
                self.js("$('askYes').click();")
                self.assertTrue(warten(lambda: self.banner() is None, 20), self.banner())
                probe = ".ovrel-schreibprobe-0"
                erstellt = [n for m, n in wache.ereignisse() if m & 0x100]
                self.assertEqual(erstellt, [probe])
                self.assertEqual(self.dort("ls", "-A", self.backup), "lost+found")
                self.assertFalse(self.zustand()["platte_fremd"])
                for _ in range(3):
                    self.zustand()
                self.assertEqual(wache.ereignisse(), [])
            finally:
                wache.schliessen()
        finally:
            self.dort("umount", self.backup)
            self.einhaengen("BACKUP")
        # The project's own drive back: taken again if the other one was.
        self.js("refresh();")
        if warten(lambda: self.js("return $('bannerBtn').textContent;") == "Use this drive", 20):
            self.assertTrue(self.aufrufen("platten_uebernehmen")["ok"])
        self.js("refresh();")
        self.assertTrue(warten(lambda: self.banner() is None, 40), self.banner())


if __name__ == "__main__":
    unittest.main(verbosity=2)
