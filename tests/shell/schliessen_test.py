#!/usr/bin/env python3
"""Closing the real window. While a card copies, a close request from the
window manager keeps the window open and the page asks with the native quit
question; "Keep copying" leaves the copy running, every further close asks
again, and "Quit anyway" ends the program with 0 while the copy stops where
it is, or is cut off when its held-up read outlasts the end's wait (its
card-log entry stays running either way). A copy that ends under the open
question changes what it says, and then declining it and closing again ends
the program at once. A drive check asks too, until it has written its ASC
MHL generation, and so does a card still being read before its copy. Without
a copy, a card or a check, closing ends the program at once.

The copy is held up by a throttled source: a loop-mounted image whose reads
the block-I/O controller lets through at a crawl until the test lifts the
limit, so the copy lock is held for as long as the test needs it.
Usage: schliessen_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
from fenster import OVREL, Fensterlauf, warten  # noqa: E402
from x_fenster import Anzeige  # noqa: E402

BLKIO = "/sys/fs/cgroup/blkio"
FRAGE = "Quit ovrel?"


def drosselbar():
    return os.geteuid() == 0 and os.path.isdir(BLKIO) and os.access(BLKIO, os.W_OK)


def ausfuehren(*befehl):
    return subprocess.run(befehl, check=True, capture_output=True, text=True).stdout.strip()


class Schliessen:
    """Shared steps of the two window runs."""

    def anzeige(self):
        a = Anzeige(self.env)
        self.addCleanup(a.trennen)
        return a

    def schliessen_anfragen(self, a):
        hauptfenster = a.fenster("ovrel")
        self.assertEqual(len(hauptfenster), 1, hauptfenster)
        a.schliessen(hauptfenster[0])


class Drosselgruppe:
    """The program runs in a block-I/O group of this test's whose reads of one
    device (`geraet`) the test holds up or lets go."""

    @classmethod
    def gruppe_betreten(cls, bild):
        """Into a group of its own, reads of the device `bild` is mounted from
        held up to nothing yet; the program started later inherits it."""
        geraet = ausfuehren("findmnt", "-n", "-o", "SOURCE", bild)
        cls.geraet = ausfuehren("lsblk", "-dno", "MAJ:MIN", geraet).replace(" ", "")
        cls.gruppe = tempfile.mkdtemp(prefix="ovrel-schliessen-", dir=BLKIO)
        with open(os.path.join(cls.gruppe, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))

    @classmethod
    def drosseln(cls, bytes_pro_sekunde):
        with open(os.path.join(cls.gruppe, "blkio.throttle.read_bps_device"), "w") as f:
            f.write(f"{cls.geraet} {bytes_pro_sekunde}")

    @classmethod
    def gruppe_verlassen(cls, aushaengen):
        """Out of the group, once the program has ended: `aushaengen` unmounts
        the test's drives, then the group and the images go."""
        with open(os.path.join(BLKIO, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))
        aushaengen()
        # The web engine's helper processes leave the group a moment after the program.
        warten(lambda: cls.gruppe_loeschen(), 30, 0.5)
        subprocess.run(["rm", "-rf", cls.bild_ordner], check=False)

    @classmethod
    def gruppe_loeschen(cls):
        try:
            os.rmdir(cls.gruppe)
            return True
        except OSError:
            return False


class KarteMitZiel:
    """A card image loop-mounted before the start, with a folder "Ordner" the
    test fills, and a tmpfs destination of its own (both mounted before the
    start, so that the program's namespace holds them); both are taken down
    once the class's reads are no longer held up."""

    @classmethod
    def karte_und_ziel_anlegen(cls, befuellen):
        cls.bild_ordner = tempfile.mkdtemp(prefix="ovrel-schliessen-")
        cls.abbild = os.path.join(cls.bild_ordner, "karte.img")
        cls.karte = os.path.join(cls.bild_ordner, "karte")
        os.makedirs(cls.karte)
        subprocess.run(["truncate", "-s", "64M", cls.abbild], check=True)
        subprocess.run(["mkfs.ext4", "-q", cls.abbild], check=True)
        ausfuehren("mount", "-o", "loop", cls.abbild, cls.karte)
        cls.quelle = os.path.join(cls.karte, "Ordner")
        os.makedirs(cls.quelle)
        befuellen(cls.quelle)
        cls.eigene_laufwerke = (cls.karte,)
        cls.ziel = os.path.join(cls.bild_ordner, "ziel")
        os.makedirs(cls.ziel)
        ausfuehren("mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", cls.ziel)

    @classmethod
    def tearDownClass(cls):
        cls.drosseln(0)
        super().tearDownClass()

        def aushaengen():
            warten(lambda: subprocess.run(["umount", cls.karte]).returncode == 0, 30)
            subprocess.run(["umount", "-l", cls.ziel], check=False)
        cls.gruppe_verlassen(aushaengen)


class GedrosselteKopie(KarteMitZiel, Drosselgruppe, Schliessen):
    """A window run with one card whose copy is held up until the test lifts the limit."""
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # The card: one folder of data, read from the device fresh; names and
        # sizes are read once here, so only the copy's reads meet the limit.
        def befuellen(quelle):
            with open(os.path.join(quelle, "daten.bin"), "wb") as f:
                f.write(os.urandom(16 << 20))
        cls.karte_und_ziel_anlegen(befuellen)
        ausfuehren("umount", cls.karte)
        ausfuehren("mount", "-o", "loop", cls.abbild, cls.karte)
        for wurzel, _, dateien in os.walk(cls.karte):
            for d in dateien:
                os.stat(os.path.join(wurzel, d))
        # The program and its driver start from this process and inherit its group.
        cls.gruppe_betreten(cls.karte)
        cls.drosseln(64 << 10)

    def programm_pid(self):
        echt = os.path.realpath(OVREL)
        for eintrag in os.listdir("/proc"):
            try:
                if eintrag.isdigit() and os.path.realpath(f"/proc/{eintrag}/exe") == echt:
                    with open(f"/proc/{eintrag}/environ", "rb") as f:
                        if f"XDG_DATA_HOME={self.daten}".encode() in f.read().split(b"\0"):
                            return int(eintrag)
            except OSError:
                continue
        return None

    def frage_abwarten(self, a):
        frage = warten(lambda: a.fenster(FRAGE), 20)
        self.assertEqual(len(frage), 1, "the quit question did not show")
        return frage[0]

    def antworten(self, frage, *tasten):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(frage), "key", "--delay", "100", *tasten],
                       env=self.env, check=True)
        self.assertTrue(warten(lambda: frage not in self.anzeige_.fenster(FRAGE), 10), "the question stayed open")

    def kartenzustand(self):
        """The states of the tiles; other tests' cards may show up beside the test's own."""
        return self.driver.execute_script("return [...cards.values()].map((k) => k.state);")

    def kopie_beginnen(self):
        warten(lambda: self.driver.execute_script("return typeof state !== 'undefined' && state !== null;"), 20)
        projekt = {"name": "Nachtdreh", "dest_a": self.ziel, "backups": [], "benennung": "operator",
                   "ordner": "{name}/{name}_Card {card}", "angelegt": ""}
        for name, args in (("projekt_anlegen", {"projekt": projekt}), ("projekt_bestaetigen", {}),
                           ("ordner_sichern", {"pfade": [self.quelle]})):
            antwort = self.aufrufen(name, args)
            self.assertTrue(antwort["ok"], (name, antwort))
        self.assertTrue(warten(lambda: "copying" in self.kartenzustand(), 60), self.kartenzustand())


@unittest.skipUnless(drosselbar(), "needs root and the block-I/O controller to hold a copy up")
class SchliessenWaehrendEinerKopie(GedrosselteKopie, Fensterlauf):
    def test_schliessen_fragt_waehrend_einer_kopie(self):
        self.kopie_beginnen()
        a = self.anzeige_ = self.anzeige()

        self.schliessen_anfragen(a)
        frage = self.frage_abwarten(a)
        self.bild("schliessen-frage.png")
        self.antworten(frage, "Escape")  # "Keep copying"
        self.assertEqual(len(a.fenster("ovrel")), 1, "the window closed")
        self.assertIn("copying", self.kartenzustand())

        # Every further close asks again; "Quit anyway" ends the program.
        self.schliessen_anfragen(a)
        frage = self.frage_abwarten(a)
        pid = self.programm_pid()
        self.antworten(frage, "Tab", "Return")
        # The program has quit when its main thread is gone; only the copy's
        # held-up read keeps the process until the limit is lifted.
        hauptfaden = f"/proc/{pid}/task/{pid}/stat"

        def hauptfaden_weg():
            try:
                with open(hauptfaden) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
            except OSError:
                return True

        self.assertTrue(warten(hauptfaden_weg, 20), "the program did not quit")
        self.drosseln(0)
        self.assertEqual(self.beendet_mit(30), "0", "the program did not end with 0")
        # The card log as the disk holds it: log.json, if a save wrote it, and the
        # journal beside it, where the running entry went before the copy.
        ordner = os.path.join(self.daten, "de.halvenstrom.ovrel")
        eintraege = []
        if os.path.exists(os.path.join(ordner, "log.json")):
            with open(os.path.join(ordner, "log.json")) as f:
                eintraege = json.load(f)["entries"]
        with open(os.path.join(ordner, "log-journal.jsonl")) as f:
            eintraege += [z["entry"] for z in map(json.loads, f.read().splitlines()) if "entry" in z]
        self.assertEqual([e["status"] for e in eintraege if e.get("operator") == "Ordner"], ["Laeuft"])


@unittest.skipUnless(drosselbar(), "needs root and the block-I/O controller to hold a copy up")
class FrageNachDerKopie(GedrosselteKopie, Fensterlauf):
    def fensterbild(self, fenster):
        return subprocess.run(["import", "-window", str(fenster), "-display", self.x.display, "rgb:-"],
                              env=self.env, capture_output=True, check=True).stdout

    def test_frage_sagt_was_noch_laeuft(self):
        self.kopie_beginnen()
        a = self.anzeige_ = self.anzeige()
        self.schliessen_anfragen(a)
        frage = self.frage_abwarten(a)
        # The question as drawn while the copy runs: two looks alike.
        bilder = [self.fensterbild(frage)]
        self.assertTrue(warten(lambda: bilder.append(self.fensterbild(frage)) or bilder[-1] == bilder[-2], 10))
        self.bild("schliessen-frage-kopie.png")

        # The copy ends under the open question: it stays open and says so.
        self.drosseln(0)
        self.assertTrue(warten(lambda: {"done", "single"} & set(self.kartenzustand()), 60), self.kartenzustand())
        self.assertTrue(warten(lambda: self.fensterbild(frage) != bilder[-1], 10), "the question kept its text")
        self.assertEqual(a.fenster(FRAGE), [frage])
        self.bild("schliessen-frage-nichts-mehr.png")

        # Declined, the window stays; the next close ends the program without asking.
        self.antworten(frage, "Escape")
        self.assertEqual(len(a.fenster("ovrel")), 1, "the window closed")
        self.schliessen_anfragen(a)
        self.assertEqual(self.beendet_mit(30), "0", "the program did not end with 0")
        self.assertEqual(a.fenster(FRAGE), [])


@unittest.skipUnless(drosselbar(), "needs root and the block-I/O controller to hold a drive check up")
class SchliessenWaehrendEinerPruefung(Drosselgruppe, Schliessen, Fensterlauf):
    """A drive check of a saved card whose folder is read at a crawl: closing
    asks, naming the check, until it has written its ASC MHL generation."""
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # The card: a folder of 4 MiB of data; the drive: an image of its own,
        # loop-mounted before the start, whose reads the test holds up.
        cls.bild_ordner = tempfile.mkdtemp(prefix="ovrel-schliessen-")
        cls.quelle = os.path.join(cls.bild_ordner, "karte", "Ordner")
        os.makedirs(cls.quelle)
        with open(os.path.join(cls.quelle, "daten.bin"), "wb") as f:
            f.write(os.urandom(4 << 20))
        abbild = os.path.join(cls.bild_ordner, "platte.img")
        cls.ziel = os.path.join(cls.bild_ordner, "platte")
        os.makedirs(cls.ziel)
        subprocess.run(["truncate", "-s", "64M", abbild], check=True)
        subprocess.run(["mkfs.ext4", "-q", abbild], check=True)
        ausfuehren("mount", "-o", "loop", abbild, cls.ziel)
        cls.eigene_laufwerke = (cls.ziel,)
        # The program inherits the group of this process.
        cls.gruppe_betreten(cls.ziel)

    @classmethod
    def tearDownClass(cls):
        cls.drosseln(0)
        super().tearDownClass()
        cls.gruppe_verlassen(lambda: warten(lambda: subprocess.run(["umount", cls.ziel]).returncode == 0, 30))

    def kartenzustand(self):
        return self.driver.execute_script("return [...cards.values()].map((k) => k.state);")

    def generationen(self):
        """The ASC MHL generations of the card folder on the drive."""
        gefunden = []
        for wurzel, _, dateien in os.walk(self.ziel):
            if os.path.basename(wurzel) == "ascmhl":
                gefunden += [d for d in dateien if d.endswith(".mhl")]
        return sorted(gefunden)

    def test_schliessen_fragt_waehrend_einer_laufwerkspruefung(self):
        warten(lambda: self.driver.execute_script("return typeof state !== 'undefined' && state !== null;"), 20)
        projekt = {"name": "Nachtdreh", "dest_a": self.ziel, "backups": [], "benennung": "operator",
                   "ordner": "{name}/{name}_Card {card}", "angelegt": ""}
        for name, args in (("projekt_anlegen", {"projekt": projekt}), ("projekt_bestaetigen", {}),
                           ("ordner_sichern", {"pfade": [self.quelle]})):
            antwort = self.aufrufen(name, args)
            self.assertTrue(antwort["ok"], (name, antwort))
        self.assertTrue(warten(lambda: {"done", "single"} & set(self.kartenzustand()), 60), self.kartenzustand())
        self.assertTrue(warten(lambda: len(self.generationen()) == 1, 30), self.generationen())
        # What the program says runs when it asks, and the check's end, as they come.
        self.driver.execute_script("""
          window.__fragen = [];
          window.__geprueft = false;
          window.ovrel.listen('beenden_fragen', (e) => window.__fragen.push(e.payload));
          window.ovrel.listen('check', (e) => { if (e.payload && e.payload.state === 'done') window.__geprueft = true; });""")

        # The drive check reads the card folder back at a crawl.
        self.drosseln(32 << 10)
        antwort = self.aufrufen("check_drive", {"path": self.ziel})
        self.assertTrue(antwort["ok"], antwort)
        a = self.anzeige_ = self.anzeige()
        self.schliessen_anfragen(a)
        frage = warten(lambda: a.fenster(FRAGE), 20)
        self.assertEqual(len(frage), 1, "the quit question did not show during the drive check")
        self.assertEqual(self.driver.execute_script("return window.__fragen;"), [{"laeuft": "pruefung"}])
        # The page's text for it (the picture shows it in the question).
        self.assertEqual(self.driver.execute_script("return BEENDEN_FRAGE.pruefung.message;"),
                         "A drive check is still running. If you quit now, it stops before the cards\u2019 ASC MHL "
                         "history records it \u2013 check the drive again later.")
        self.bild("schliessen-frage-pruefung.png")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(frage[0]), "key", "--delay", "100", "Escape"],
                       env=self.env, check=True)
        self.assertTrue(warten(lambda: not a.fenster(FRAGE), 10), "the question stayed open")
        self.assertEqual(len(a.fenster("ovrel")), 1, "the window closed")
        self.assertFalse(self.driver.execute_script("return window.__geprueft;"), "the check ended too soon")

        # The check ends and writes its generation; closing then ends the program at once.
        self.drosseln(0)
        self.assertTrue(warten(lambda: self.driver.execute_script("return window.__geprueft;"), 60))
        self.assertTrue(warten(lambda: len(self.generationen()) == 2, 30), self.generationen())
        self.schliessen_anfragen(a)
        self.assertEqual(self.beendet_mit(30), "0", "the program did not end with 0")
        self.assertEqual(a.fenster(FRAGE), [])


@unittest.skipUnless(drosselbar(), "needs root and the block-I/O controller to hold a card's reading up")
class SchliessenWaehrendDieKarteGelesenWird(KarteMitZiel, Drosselgruppe, Schliessen, Fensterlauf):
    """A folder saved once and added again, its files then read at a crawl
    while it is told from the saved one: closing asks, naming the card being
    read, and "Keep reading" lets it go on to its end."""
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # The card: a folder of a few files, whose reads the test holds up.
        cls.dateien = []

        def befuellen(quelle):
            for i in range(24):
                cls.dateien.append(os.path.join(quelle, f"clip{i:02}.bin"))
                with open(cls.dateien[-1], "wb") as f:
                    f.write(os.urandom(64 << 10))
        cls.karte_und_ziel_anlegen(befuellen)
        cls.gruppe_betreten(cls.karte)

    def kartenzustand(self):
        return self.driver.execute_script("return [...cards.values()].map((k) => k.state);")

    def test_schliessen_fragt_waehrend_die_karte_gelesen_wird(self):
        warten(lambda: self.driver.execute_script("return typeof state !== 'undefined' && state !== null;"), 20)
        self.driver.execute_script("""
          window.__fragen = [];
          window.ovrel.listen('beenden_fragen', (e) => window.__fragen.push(e.payload));""")
        projekt = {"name": "Nachtdreh", "dest_a": self.ziel, "backups": [], "benennung": "operator",
                   "ordner": "{name}/{name}_Card {card}", "angelegt": ""}
        for name, args in (("projekt_anlegen", {"projekt": projekt}), ("projekt_bestaetigen", {}),
                           ("ordner_sichern", {"pfade": [self.quelle]})):
            antwort = self.aufrufen(name, args)
            self.assertTrue(antwort["ok"], (name, antwort))
        self.assertTrue(warten(lambda: {"done", "single"} & set(self.kartenzustand()), 60), self.kartenzustand())

        # Added again, the folder is told from the saved one by its files' pieces, read from the device at a crawl.
        for datei in self.dateien:
            fd = os.open(datei, os.O_RDONLY)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)
        self.drosseln(4 << 10)
        antwort = self.aufrufen("ordner_sichern", {"pfade": [self.quelle]})
        self.assertTrue(antwort["ok"], antwort)
        self.assertTrue(warten(lambda: "reading" in self.kartenzustand(), 30), self.kartenzustand())

        a = self.anzeige()
        self.schliessen_anfragen(a)
        frage = warten(lambda: a.fenster(FRAGE), 20)
        self.assertEqual(len(frage), 1, "the quit question did not show while the card was read")
        self.assertEqual(self.driver.execute_script("return window.__fragen;"), [{"laeuft": "lesen"}])
        self.assertEqual(self.driver.execute_script("return BEENDEN_FRAGE.lesen.message;"),
                         "A card is still being read, before its copy. If you quit now, nothing of it is saved "
                         "yet \u2013 insert it again later.")
        self.assertIn("reading", self.kartenzustand(), "the card was read before the question showed")
        self.bild("schliessen-frage-lesen.png")
        subprocess.run(["xdotool", "windowfocus", "--sync", str(frage[0]), "key", "--delay", "100", "Escape"],
                       env=self.env, check=True)
        self.assertTrue(warten(lambda: not a.fenster(FRAGE), 10), "the question stayed open")
        self.assertEqual(len(a.fenster("ovrel")), 1, "the window closed")

        # The card read to its end ("Already saved"); closing then ends the program at once.
        self.drosseln(0)
        self.assertTrue(warten(lambda: "reading" not in self.kartenzustand(), 120), self.kartenzustand())
        self.assertIn("dupe", self.kartenzustand())
        self.schliessen_anfragen(a)
        self.assertEqual(self.beendet_mit(30), "0", "the program did not end with 0")
        self.assertEqual(a.fenster(FRAGE), [])


class SchliessenOhneKopie(Schliessen, Fensterlauf):
    nur_eigene_laufwerke = True

    def test_schliessen_ohne_kopie_beendet_das_programm(self):
        warten(lambda: self.driver.execute_script("return typeof state !== 'undefined' && state !== null;"), 20)
        a = self.anzeige()
        self.schliessen_anfragen(a)
        self.assertEqual(self.beendet_mit(30), "0", "the program did not end with 0")
        self.assertEqual(a.fenster(FRAGE), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
