#!/usr/bin/env python3
"""A slow card holds up no other card's tile, in the real window. An exFAT
card mounted through exfat-fuse (one daemon thread serving every request to
it in turn) is read slowly: its FUSE daemon's reads of the device are held
to a rate by a control group of their own (cgroup v2 io.max, else v1
blkio), 1 MiB/s until its copy has begun, then a quarter of that, so that
its copy outlasts the test however busy the machine. While it is copied,
six small ext4 cards are inserted one after another: each gets its tile
("Queued", or its "Who?" question) while the slow card is still being
copied. How long each took is printed, not judged: speed is for the
benchmarks. Then the slow card is read at full speed and every card ends
green. It runs alone, as every window test does.
Usage: langsame_karte_fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import secrets
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import abbild, programm_pid, schleife, schleife_loesen, warten  # noqa: E402
from kartenfenster import Kartenfenster, ausfuehren  # noqa: E402

LANGSAM = 1 << 20   # bytes per second, until the slow card's copy has begun
LANGSAMER = LANGSAM // 4  # while the small cards come: its 128 MiB then outlast the test
KLEINE = 6
# The tile that tells the card was taken in: queued behind the slow card, or
# its question; past them a card that didn't have to wait.
ZUSTAENDE = ("queued", "unknown", "copying", "done", "single", "warn", "error", "dupe")


class Drossel:
    """The reads of `pids` from the block device `geraet` held to `rate` bytes
    per second by a control group of their own; `lockern` lifts the limit,
    `aufheben` moves the processes back and removes the group."""

    def __init__(self, geraet, rate, pids):
        st = os.stat(geraet)
        self.nummer = f"{os.major(st.st_rdev)}:{os.minor(st.st_rdev)}"
        self.v2 = os.path.exists("/sys/fs/cgroup/cgroup.controllers") and \
            "io" in open("/sys/fs/cgroup/cgroup.controllers").read().split()
        self.wurzel = "/sys/fs/cgroup" if self.v2 else "/sys/fs/cgroup/blkio"
        if not self.v2 and not os.path.exists(os.path.join(self.wurzel, "blkio.throttle.read_bps_device")):
            raise unittest.SkipTest("no control group can limit reads here")
        self.gruppe = os.path.join(self.wurzel, f"ovrel-drossel-{os.getpid()}-{secrets.token_hex(4)}-fenster")
        os.makedirs(self.gruppe, exist_ok=True)
        self.herkunft = {p: self.gruppe_von(p) for p in pids}
        self.grenze(str(rate))
        for p in pids:
            self.schreiben("cgroup.procs", str(p))

    def gruppe_von(self, pid):
        with open(f"/proc/{pid}/cgroup") as f:
            for zeile in f.read().splitlines():
                nummer, controller, pfad = zeile.split(":", 2)
                if (self.v2 and nummer == "0" and not controller) or (not self.v2 and controller == "blkio"):
                    return os.path.join(self.wurzel, pfad.lstrip("/"))
        return self.wurzel

    def schreiben(self, datei, text, gruppe=None):
        with open(os.path.join(gruppe or self.gruppe, datei), "w") as f:
            f.write(text)

    def grenze(self, wert):
        if self.v2:
            self.schreiben("io.max", f"{self.nummer} rbps={wert}")
        else:
            self.schreiben("blkio.throttle.read_bps_device", f"{self.nummer} {wert}")

    def lockern(self):
        self.grenze("max" if self.v2 else "0")

    def aufheben(self):
        self.lockern()
        for p, gruppe in self.herkunft.items():
            try:
                self.schreiben("cgroup.procs", str(p), gruppe)
            except OSError:
                pass
        try:
            os.rmdir(self.gruppe)
        except OSError:
            pass


def fuse_daemon(geraet):
    """The exfat-fuse process serving the device `geraet`."""
    for n in os.listdir("/proc"):
        if not n.isdigit():
            continue
        try:
            with open(f"/proc/{n}/cmdline", "rb") as f:
                argumente = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if argumente and "exfat-fuse" in argumente[0] and geraet in argumente:
            return int(n)
    return None


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts and control groups")
@unittest.skipUnless(shutil.which("mount.exfat-fuse") and shutil.which("mkfs.exfat") and
                     os.access("/dev/fuse", os.R_OK | os.W_OK), "exfat-fuse and /dev/fuse are needed")
class LangsameKarte(Kartenfenster):
    laufwerk_mb = 256
    drossel = None

    @classmethod
    def karten_vorbereiten(cls):
        # The slow card: one clip of 128 MiB, about two minutes at the limit.
        cls.langsam_bild = os.path.join(cls.bilder, "SLOW.img")
        with open(cls.langsam_bild, "wb") as f:
            f.truncate(160 << 20)
        ausfuehren("mkfs.exfat", "-L", "SLOW", cls.langsam_bild)
        geraet = schleife(cls.langsam_bild)
        oben = os.path.join(cls.bilder, "slow-befuellen")
        os.makedirs(oben)
        try:
            ausfuehren("mount.exfat-fuse", geraet, oben)
            os.makedirs(os.path.join(oben, "DCIM/100MEDIA"))
            with open(os.path.join(oben, "DCIM/100MEDIA/C0001.MP4"), "wb") as f:
                f.write(os.urandom(128 << 20))
            with open(os.path.join(oben, "DCIM/100MEDIA/C0001M01.XML"), "w") as f:
                f.write('<NonRealTimeMeta><Device modelName="ILME-FX6" serialNo="30001"/></NonRealTimeMeta>\n')
        finally:
            subprocess.run(["umount", oben], check=False)
            schleife_loesen(geraet)
        # The small cards: one camera, a small clip each.
        for n in range(1, KLEINE + 1):
            inhalt = os.path.join(cls.bilder, f"KLEIN{n}.inhalt")
            os.makedirs(os.path.join(inhalt, "DCIM/100MEDIA"))
            with open(os.path.join(inhalt, f"DCIM/100MEDIA/C000{n}.MP4"), "wb") as f:
                f.write(os.urandom(200_000))
            with open(os.path.join(inhalt, f"DCIM/100MEDIA/C000{n}M01.XML"), "w") as f:
                f.write('<NonRealTimeMeta><Device modelName="ILME-FX3" serialNo="40001"/></NonRealTimeMeta>\n')
            abbild(os.path.join(cls.bilder, f"KLEIN{n}.img"), f"KLEIN{n}", 8, inhalt)

    @classmethod
    def tearDownClass(cls):
        if cls.drossel:
            cls.drossel.aufheben()
        # The FUSE mount lives in the program's namespace: it is unmounted there, its daemon ends.
        pid = programm_pid(cls.daten)
        for k in cls.karten:
            if pid:
                subprocess.run(["nsenter", "-t", str(pid), "-m", "umount", k["pfad"]], check=False,
                               capture_output=True)
        super().tearDownClass()

    def einstecken(self, name, exfat=False):
        bild = os.path.join(self.bilder, name + ".img")
        k = {"pfad": os.path.join(self.ort, name), "geraet": schleife(bild)}
        os.makedirs(k["pfad"])
        self.karten.append(k)
        if exfat:
            # From the device, not from its cache.
            ausfuehren("blockdev", "--flushbufs", k["geraet"])
            self.dort("mount.exfat-fuse", "-o", "ro", k["geraet"], k["pfad"])
        else:
            self.dort("mount", "-o", "ro", k["geraet"], k["pfad"])
        return k

    def zeiten_hoeren(self):
        """Every card event and tile move from now on, with the page's time of arrival (ms)."""
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 20)
        self.js("""
          window.__zeiten = [];
          for (const n of ['card', 'card_id', 'unknown_camera'])
            window.ovrel.listen(n, (e) => window.__zeiten.push([n, e.payload, Date.now()]));""")

    def erste_kachel(self, k, zustaende):
        """The page's time (ms) of the card `k`'s first tile in one of `zustaende`, or None."""
        ids = {"vol:" + k["pfad"]}
        erste = None
        for n, d, zeit in self.js("return window.__zeiten;"):
            if n == "card_id" and d["from"] in ids:
                ids.add(d["to"])
            elif n == "card" and d.get("id") in ids and d.get("state") in zustaende and erste is None:
                erste = zeit
        return erste

    def letzte(self, k):
        ids = {"vol:" + k["pfad"]}
        letzte = None
        for n, d, _ in self.js("return window.__zeiten;"):
            if n == "card_id" and d["from"] in ids:
                ids.add(d["to"])
            elif n == "card" and d.get("id") in ids:
                letzte = d
        return letzte

    def test_small_cards_get_their_tiles_behind_a_slow_card(self):
        self.zeiten_hoeren()
        self.projekt("Harbour")
        langsam = self.einstecken("SLOW", exfat=True)
        daemon = warten(lambda: fuse_daemon(langsam["geraet"]), 10)
        self.assertTrue(daemon, "no exfat-fuse process for the slow card")
        type(self).drossel = Drossel(langsam["geraet"], LANGSAM, [daemon])

        def kopiert():
            self.im_dialog_benennen("Ilvy")
            d = self.letzte(langsam)
            return d and d["state"] == "copying" and (d.get("progress") or 0) > 0
        self.assertTrue(warten(kopiert, 90, 0.2), self.letzte(langsam))
        self.drossel.grenze(str(LANGSAMER))

        dauern = []
        for n in range(1, KLEINE + 1):
            versatz = (time.time() - time.monotonic()) * 1000
            gesteckt = time.monotonic() * 1000 + versatz
            k = self.einstecken(f"KLEIN{n}")
            da = warten(lambda: self.erste_kachel(k, ZUSTAENDE), 60, 0.05)
            dauern.append(round((da - gesteckt) / 1000, 1) if da else None)
            if n == 1:
                self.assertTrue(warten(lambda: self.js("return !$('assign').hidden;"), 10))
                self.im_dialog_benennen("Nika")
            if n == 3:
                self.bild("langsame_karte_kleine_karten.png")
        print(f"\nslow exFAT card at {LANGSAMER >> 10} KiB/s: small cards' tiles after {dauern} s",
              file=sys.stderr)
        # Each tile came (within a guard against a hang), and all of them
        # while the slow card was still being copied.
        self.assertTrue(all(d is not None for d in dauern), dauern)
        self.assertEqual(self.letzte(langsam)["state"], "copying", "the slow card was no longer being copied")
        self.bild("langsame_karte_alle.png")
        # The rest at full speed: every card ends green.
        self.drossel.lockern()
        karten = [k for k in self.karten]
        ende = warten(lambda: all((self.letzte(k) or {}).get("state") == "done" for k in karten) or None, 240, 0.5)
        self.assertTrue(ende, [(k["pfad"], self.letzte(k)) for k in karten])


if __name__ == "__main__":
    unittest.main(verbosity=2)
