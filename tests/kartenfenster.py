"""Cards through the real window. `Kartenfenster` is a `Fensterlauf` whose
program runs in a mount namespace of its own with a main and a backup drive
(loop-mounted ext4 images named MAIN and BACKUP, `laufwerk_mb` each); cards
are ext4 images made beforehand (`abbild_machen`, `sony_karte`) and mounted
read-only in the program's namespace while it runs (`karte`). The page's
events are heard from `mithoeren` on; `fertig` answers the name question and
waits for the final tile. `werkzeuge` finds the ExifTool and ffmpeg processes
a run of the program started, also after the program is gone. Needs root."""
import os
import shutil
import signal
import subprocess
import tempfile

from drossel import Drossel
from fenster import Fensterlauf, abbild, programm_ordner, programm_pid, schleife, schleife_loesen, warten

ENDZUSTAENDE = ("done", "single", "warn", "error", "dupe")


def ausfuehren(*befehl):
    return subprocess.run(befehl, check=True, capture_output=True, text=True).stdout.strip()


def sony_xml(seriennummer="30001"):
    """The XML a Sony FX6 writes beside each clip, naming the camera."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<NonRealTimeMeta>'
            f'<Device manufacturer="Sony" modelName="ILME-FX6" serialNo="{seriennummer}"/></NonRealTimeMeta>\n')


def werkzeuge(daten, pfade=()):
    """The ExifTool (perl) and ffmpeg processes of the program started with the
    data folder `daten` (they carry its XDG_DATA_HOME, whoever their parent is
    now), or whose arguments or working folder lie below one of `pfade`:
    {pid: (name, parent pid)}."""
    eintrag = f"XDG_DATA_HOME={daten}".encode()
    gefunden = {}
    for n in os.listdir("/proc"):
        if not n.isdigit():
            continue
        try:
            programm = os.path.basename(os.readlink(f"/proc/{n}/exe"))
            with open(f"/proc/{n}/cmdline", "rb") as f:
                argumente = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
            if programm.startswith("perl") and any(os.path.basename(a) == "exiftool" for a in argumente):
                name = "exiftool"
            elif programm == "ffmpeg":
                name = "ffmpeg"
            else:
                continue
            with open(f"/proc/{n}/environ", "rb") as f:
                unserer = eintrag in f.read().split(b"\0")
            orte = argumente + [os.readlink(f"/proc/{n}/cwd")]
            if not unserer and not any(p in o for p in pfade for o in orte):
                continue
            with open(f"/proc/{n}/stat") as f:
                eltern = int(f.read().rsplit(")", 1)[1].split()[1])
            gefunden[int(n)] = (name, eltern)
        except OSError:
            continue
    return gefunden


class Kartenfenster(Fensterlauf):
    nur_eigene_laufwerke = True
    laufwerk_mb = 32

    @classmethod
    def vorbereiten(cls, daten):
        cls.ort = tempfile.mkdtemp(prefix="ovrel-karten-", dir="/mnt")
        cls.bilder = tempfile.mkdtemp(prefix="ovrel-karten-")
        cls.geraete = []
        cls.karten = []
        for name in ("MAIN", "BACKUP"):
            bild = os.path.join(cls.bilder, name + ".img")
            abbild(bild, name, cls.laufwerk_mb)
            os.makedirs(os.path.join(cls.ort, name))
            cls.geraete.append(schleife(bild))
            ausfuehren("mount", cls.geraete[-1], os.path.join(cls.ort, name))
        cls.haupt = os.path.join(cls.ort, "MAIN")
        cls.backup = os.path.join(cls.ort, "BACKUP")
        cls.eigene_laufwerke = (cls.haupt, cls.backup)
        cls.karten_vorbereiten()

    @classmethod
    def karten_vorbereiten(cls):
        """Makes the cards' images (`abbild_machen`) before the program starts."""

    @classmethod
    def tearDownClass(cls):
        for k in cls.karten:
            if k.get("drossel"):
                k["drossel"].lockern()
        super().tearDownClass()
        pid = programm_pid(cls.daten)
        if pid:
            os.kill(int(pid), signal.SIGKILL)
            # Its open files keep the drives busy until it is gone.
            warten(lambda: programm_pid(cls.daten) is None, 10)
        for k in cls.karten:
            if k.get("drossel"):
                k["drossel"].aufheben()
            subprocess.run(["umount", k["pfad"]], check=False, capture_output=True)
        for pfad in (cls.haupt, cls.backup):
            subprocess.run(["umount", pfad], check=False)
        for geraet in cls.geraete + [k["geraet"] for k in cls.karten]:
            schleife_loesen(geraet)
        shutil.rmtree(cls.ort, ignore_errors=True)
        shutil.rmtree(cls.bilder, ignore_errors=True)

    @classmethod
    def abbild_machen(cls, label, dateien, megabytes=16):
        """The image of a card holding `dateien` (path on the card → source file)."""
        inhalt = os.path.join(cls.bilder, label)
        for ziel, quelle in dateien.items():
            os.makedirs(os.path.dirname(os.path.join(inhalt, ziel)), exist_ok=True)
            shutil.copy(quelle, os.path.join(inhalt, ziel))
        abbild(os.path.join(cls.bilder, label + ".img"), label, megabytes, inhalt)

    @classmethod
    def sony_karte(cls, label, seriennummer="30001"):
        """The image of a card holding one clip (300 kB of random bytes) and its `sony_xml`."""
        quelle = os.path.join(cls.bilder, "quelle")
        os.makedirs(quelle, exist_ok=True)
        clip, xml = os.path.join(quelle, "C0001.MP4"), os.path.join(quelle, "C0001M01.XML")
        with open(clip, "wb") as f:
            f.write(os.urandom(300_000))
        with open(xml, "w") as f:
            f.write(sony_xml(seriennummer))
        cls.abbild_machen(label, {"DCIM/100MEDIA/C0001.MP4": clip, "DCIM/100MEDIA/C0001M01.XML": xml})

    def dort(self, *befehl):
        """Runs `befehl` in the program's mount namespace."""
        pid = warten(lambda: programm_pid(self.daten), 60)
        self.assertTrue(pid, "the program's process was not found")
        if os.readlink(f"/proc/{pid}/ns/mnt") != os.readlink("/proc/self/ns/mnt"):
            befehl = ("nsenter", "-t", pid, "-m") + befehl
        return ausfuehren(*befehl)

    def karte(self, label, drosseln=None):
        """Inserts the card made as `label`; with `drosseln`, the program reads it
        at that many bytes per second (`k["drossel"]`, tests/drossel.py)."""
        bild = os.path.join(self.bilder, label + ".img")
        k = {"pfad": os.path.join(self.ort, label), "geraet": schleife(bild)}
        os.makedirs(k["pfad"])
        self.karten.append(k)
        if drosseln:
            k["drossel"] = Drossel(k["geraet"], drosseln, warten(lambda: programm_pid(self.daten), 60))
        self.dort("mount", "-o", "ro", k["geraet"], k["pfad"])
        return k

    def abhaengen(self, k, faul=False):
        """Unmounts the card `k` in the program's namespace, its mount folder
        left, as fixed mounts leave it; tried again while its files are busy.
        `faul`: detached at once, its open files still read (umount -l)."""
        befehl = ("umount", "-l", k["pfad"]) if faul else ("umount", k["pfad"])

        def versuchen():
            try:
                self.dort(*befehl)
                return True
            except subprocess.CalledProcessError:
                return False
        self.assertTrue(warten(versuchen, 30, 0.02), f"{k['pfad']} could not be unmounted")

    def einhaengen(self, k):
        """Inserts the card `k` again, after `abhaengen`."""
        self.dort("mount", "-o", "ro", k["geraet"], k["pfad"])

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def sichtbar(self, id_):
        return self.js("const e = document.getElementById(arguments[0]);"
                       "return !!e && !e.hidden && !!(e.offsetWidth || e.offsetHeight);", id_)

    def klick(self, ziel):
        """Clicks `ziel` (an element, or the id of one) by mouse, scrolled into view."""
        if isinstance(ziel, str):
            ziel = self.driver.find_element("id", ziel)
        self.js("arguments[0].scrollIntoView();", ziel)
        ziel.click()

    def mithoeren(self):
        """From now on the page's events are kept for `gehoert`."""
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 20)
        self.js("""
          window.__gehoert = [];
          for (const n of ['card', 'card_id', 'unknown_camera', 'notice', 'ejected'])
            window.ovrel.listen(n, (e) => window.__gehoert.push([n, e.payload]));""")

    def gehoert(self, name):
        return [d for n, d in self.js("return window.__gehoert;") if n == name]

    def projekt(self, name, **einstellungen):
        """Makes the project `name` on the two drives with `einstellungen` set, and confirms it."""
        projekt = {"name": name, "dest_a": self.haupt, "backups": [self.backup]}
        self.assertTrue(self.aufrufen("projekt_anlegen", {"projekt": projekt})["ok"])
        if einstellungen:
            cfg = self.aufrufen("get_state")["v"]["config"]
            cfg.update(einstellungen)
            antwort = self.aufrufen("set_config", {"cfg": cfg})
            self.assertTrue(antwort["ok"], antwort)
        self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])

    def kacheln(self, k, ab=0):
        """The `card` events of the card `k` (by its source and then its
        fingerprint), from the `ab`th event heard on."""
        gehoert = self.js("return window.__gehoert;")[ab:]
        ids = {"vol:" + k["pfad"]}
        ids |= {d["to"] for n, d in gehoert if n == "card_id" and d["from"] in ids}
        return [d for n, d in gehoert if n == "card" and d.get("id") in ids]

    def gehoert_bisher(self):
        """How many events were heard so far: an `ab` for what comes next."""
        return self.js("return window.__gehoert.length;")

    def kachel(self, k, ab=0):
        """The last `card` event of the card `k`, by its source and then its fingerprint."""
        karten = self.kacheln(k, ab)
        return karten[-1] if karten else None

    def fertig_im_dialog(self, k, name, ab=0):
        """Answers the name question in its dialog with `name`; waits for the
        card's final tile (among the events from the `ab`th on)."""
        def ende():
            self.im_dialog_benennen(name)
            letzte = self.kachel(k, ab)
            return letzte if letzte and letzte["state"] in ENDZUSTAENDE else None
        return warten(ende, 120, 0.2)

    @classmethod
    def eigenes_heim(cls):
        """Gives the program a home of its own below the test's images, so the
        editing XML lands in its Videos folder and nowhere else."""
        cls.heim = os.path.join(cls.bilder, "heim")
        os.makedirs(cls.heim)
        os.environ["HOME"] = cls.heim
        os.environ["XDG_CONFIG_HOME"] = os.path.join(cls.heim, ".config")

    def bericht_und_export(self):
        """The card log as its HTML report and as a CSV export, each read once written."""
        self.aufrufen("open_report")
        bericht_datei = os.path.join(programm_ordner(self.daten), "Card log.html")
        self.assertTrue(warten(lambda: os.path.isfile(bericht_datei), 20))
        with open(bericht_datei, encoding="utf-8") as f:
            bericht = f.read()
        ziel = os.path.join(self.tmp, "Card log.csv")
        self.assertTrue(self.aufrufen("export", {"kind": "csv", "target": ziel})["ok"])
        with open(ziel, encoding="utf-8-sig") as f:
            return bericht, f.read()

    def benennen(self, k, name):
        """Answers the name question of the card `k` with `name`, once, if it was asked."""
        for frage in self.gehoert("unknown_camera"):
            if frage["volume"] == k["pfad"] and not frage.get("beantwortet"):
                self.js("for (const [n, d] of window.__gehoert) if (n === 'unknown_camera' && "
                        "d.volume === arguments[0]) d.beantwortet = true;", k["pfad"])
                antwort = self.aufrufen("assign_operator", {"key": frage["key"], "name": name, "volume": k["pfad"]})
                self.assertTrue(antwort["ok"], antwort)

    def fertig(self, k, name, ab=0):
        """Answers the name question with `name`; waits for the card's final
        tile (among the events from the `ab`th on)."""
        def ende():
            self.benennen(k, name)
            letzte = self.kachel(k, ab)
            return letzte if letzte and letzte["state"] in ENDZUSTAENDE else None
        return warten(ende, 120, 0.2)
