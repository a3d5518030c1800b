"""The real window under Xvfb, driven through WebKitWebDriver, for the tests
of the window and the page. `Fensterlauf` is a unittest base class: one
program per test class, started with a temporary data folder (XDG_DATA_HOME)
on an X server of the class's own. `bild(name)` keeps a screenshot of the
display in the artefact folder; `aufrufen(name, args)` calls a command
through the page's bridge. Arguments of the test scripts:
OVREL_BINARY ARTEFACT_DIR SHARED_DIR."""
import errno
import fcntl
import json
import os
import secrets
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

OVREL = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/ovrel"
ARTEFAKTE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "build/artefakte"
# The shared materials (the ASC MHL schemas and the reference tool): the
# folder the build found them in; an empty argument: the build found none.
# Run by hand without arguments, ../shared beside the checkout.
SHARED = (os.path.abspath(sys.argv[3]) if sys.argv[3] else "") if len(sys.argv) > 3 else \
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../shared")
del sys.argv[1:]

MATERIALIEN_FEHLEN = "the ASC MHL schemas and reference tool (ascmhl-xsd, ascmhl-ref) are not beside the checkout"


def materialien_vorhanden():
    """Whether the shared materials are there."""
    return bool(SHARED) and os.path.isdir(os.path.join(SHARED, "ascmhl-xsd")) and \
        os.path.isdir(os.path.join(SHARED, "ascmhl-ref"))


def materialien_da():
    """Whether a check that needs the shared materials runs: when they are
    there, and under CI (the environment variable CI set), where it runs and
    fails without them."""
    return materialien_vorhanden() or bool(os.environ.get("CI"))


def materialien_noetig():
    """Skips the test (or, in setUpClass, the class) without the shared
    materials; under CI it fails instead, saying why. A script with a skipped
    test is reported skipped by CTest, never passed."""
    if materialien_vorhanden():
        return
    if os.environ.get("CI"):
        raise AssertionError(MATERIALIEN_FEHLEN + ", and CI requires them")
    raise unittest.SkipTest(MATERIALIEN_FEHLEN)


# The longest a WebDriver request, a session's start included, may go unanswered.
ANTWORT_SEKUNDEN = 90


def freier_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def lauscht(port):
    """Whether something accepts connections on 127.0.0.1:`port`."""
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def warten(bedingung, sekunden=20.0, schritt=0.1):
    ende = time.monotonic() + sekunden
    while time.monotonic() < ende:
        wert = bedingung()
        if wert:
            return wert
        time.sleep(schritt)
    return bedingung()


# The nice value the program gives its background work (the sound sync and
# the ffmpeg it starts), so that a card's copy keeps the CPU before it.
HINTERGRUND_NICE = 10


def rechenanteil_kehrwert(nice=0, sekunden=1.0):
    """How many times longer than its time on a CPU a busy process at the nice
    value `nice` takes right now: 1 on a quiet machine; beside busy loops at
    nice 0 far more the higher `nice` is. Measured in a child kept busy for
    `sekunden`."""
    code = ("import os, sys, time\n"
            "os.nice(int(sys.argv[1]))\n"
            "beginn, cpu = time.monotonic(), time.process_time()\n"
            "while time.monotonic() - beginn < float(sys.argv[2]):\n"
            "    pass\n"
            "print((time.monotonic() - beginn) / max(time.process_time() - cpu, 0.001))\n")
    aus = subprocess.run([sys.executable, "-c", code, str(nice), str(sekunden)], capture_output=True, text=True,
                         check=True, timeout=120)
    return max(1.0, float(aus.stdout))


def hintergrund_frist(sekunden):
    """A wait of `sekunden` on a quiet machine for work the program does in the
    background, stretched by as much as the machine stretches work at its
    priority right now: on a busy machine that work is slow, not hung."""
    return sekunden * rechenanteil_kehrwert(HINTERGRUND_NICE)


def programm_ordner(daten):
    """The program's own folder in the data folder `daten` (XDG_DATA_HOME), made if missing."""
    ordner = os.path.join(daten, "de.halvenstrom.ovrel")
    os.makedirs(ordner, exist_ok=True)
    return ordner


def kartenlog_eintraege(daten):
    """The entries of the card log as log.json in the data folder `daten` holds them now; none while it can't be read."""
    try:
        with open(os.path.join(programm_ordner(daten), "log.json"), encoding="utf-8") as f:
            return json.load(f)["entries"]
    except (OSError, ValueError, KeyError):
        return []


def programm_pid(daten):
    """The process id of the program started with the data folder `daten` (XDG_DATA_HOME), or None.
    Its guard (a fork of it that ends what its tools started) is not the program."""
    ziel = os.path.realpath(OVREL)
    eintrag = f"XDG_DATA_HOME={daten}".encode()
    for n in os.listdir("/proc"):
        if not n.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{n}/exe") != ziel:
                continue
            with open(f"/proc/{n}/comm") as f:
                if f.read().strip() == "ovrel-waechter":
                    continue
            with open(f"/proc/{n}/environ", "rb") as f:
                if eintrag in f.read().split(b"\0"):
                    return n
        except OSError:
            continue
    return None


# <linux/loop.h>
_LOOP_CTL_GET_FREE = 0x4C82
_LOOP_CONFIGURE = 0x4C0A
_LO_FLAGS_AUTOCLEAR = 4
# The loop devices this process holds: device → open descriptor.
_schleifen = {}


def schleife(bild):
    """A loop device over the image file `bild` (its path, e.g. /dev/loop3)
    that detaches itself once nothing holds it (LO_FLAGS_AUTOCLEAR): this
    process holds it until `schleife_loesen` or its end, a mount of it while
    mounted. So it is gone once unmounted and let go of, also when the test is
    killed: the kernel lets go of the open device, and the test's mounts go
    down with its namespace (tests/testraum.c). `losetup -d` on it only marks
    it so."""
    steuerung = os.open("/dev/loop-control", os.O_RDWR | os.O_CLOEXEC)
    datei = os.open(bild, os.O_RDWR | os.O_CLOEXEC)
    try:
        # Another test may take the same free device at the same moment: the
        # one that loses asks again. A new device's node comes a moment later.
        for _ in range(200):
            geraet = f"/dev/loop{fcntl.ioctl(steuerung, _LOOP_CTL_GET_FREE)}"
            try:
                fd = os.open(geraet, os.O_RDWR | os.O_CLOEXEC)
            except FileNotFoundError:
                time.sleep(0.01)
                continue
            # struct loop_config: fd, block_size, struct loop_info64, 8 reserved words.
            info = struct.pack("=5Q4I64s64s32s2Q", 0, 0, 0, 0, 0, 0, 0, 0, _LO_FLAGS_AUTOCLEAR,
                               os.fsencode(bild)[:63], b"", b"", 0, 0)
            try:
                fcntl.ioctl(fd, _LOOP_CONFIGURE, struct.pack("=II", datei, 0) + info + bytes(64))
            except OSError as e:
                os.close(fd)
                if e.errno == errno.EBUSY:
                    continue
                raise
            _schleifen[geraet] = fd
            return geraet
        raise OSError(errno.EBUSY, "no free loop device")
    finally:
        os.close(datei)
        os.close(steuerung)


def schleife_loesen(geraet):
    """Lets go of the loop device `geraet` made by `schleife`: it detaches
    now if it is not mounted, else once unmounted."""
    fd = _schleifen.pop(geraet, None)
    if fd is not None:
        os.close(fd)


def abbild(datei, label, megabytes, inhalt=None):
    """An ext4 image with a label; `inhalt` (a folder) is copied onto it."""
    with open(datei, "wb") as f:
        f.truncate(megabytes << 20)
    befehl = ["mkfs.ext4", "-q", "-F", "-L", label]
    if inhalt:
        befehl += ["-d", inhalt]
    subprocess.run(befehl + [datei], check=True)


class Xvfb:
    """An X server of the test's own, reachable only with its cookie."""

    def __init__(self, ordner):
        self.auth = os.path.join(ordner, "Xauthority")
        # Another test may take the same free number at the same moment: the
        # server that loses exits, and the next free number is tried.
        for n in range(90, 140):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            if self._starten(f":{n}"):
                return
        raise RuntimeError("Xvfb did not start")

    def _starten(self, display):
        self.display = display
        open(self.auth, "w").close()
        subprocess.run(["xauth", "-f", self.auth, "add", display, ".", secrets.token_hex(16)], check=True)
        # -noreset: by default the server resets when its last client goes (the
        # readiness check's, or a program the test ended), and a program that
        # connects during the reset finds no display.
        self.proc = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                      "-noreset", "-auth", self.auth],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=display, XAUTHORITY=self.auth)
        bereit = warten(lambda: self.proc.poll() is not None or subprocess.run(
            ["xdpyinfo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, 30)
        if bereit and self.proc.poll() is None:
            return True
        self.stoppen()
        return False

    def stoppen(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(10)


class Fensterlauf(unittest.TestCase):
    """Subclasses may set `vorbereiten(daten)` as a classmethod to seed the data
    folder before the program starts. With `nur_eigene_laufwerke` (root, unshare) the
    program runs in a mount namespace of its own that leaves out the loop-device
    and removable drives of the machine: cards that other tests mount meanwhile
    never reach its watcher. Drives the test mounts after the start don't either.
    Its own tmpfs and bind mounts made before the start (in `vorbereiten`) stay,
    and so does a loop-device drive of its own whose mount point it names in
    `eigene_laufwerke`. `argumente` are handed to the program after "--automation";
    `umgebung` adds to or replaces its environment."""

    nur_eigene_laufwerke = False
    eigene_laufwerke = ()
    argumente = ()
    umgebung = {}

    @classmethod
    def vorbereiten(cls, daten):
        pass

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTEFAKTE, exist_ok=True)
        cls.tmp = tempfile.mkdtemp(prefix="ovrel-fenster-")
        cls.x = Xvfb(cls.tmp)
        cls.code_datei = os.path.join(cls.tmp, "exit-code")
        huelle = os.path.join(cls.tmp, "ovrel-huelle")
        vorsatz = ""
        if cls.nur_eigene_laufwerke and os.geteuid() == 0 and subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "true"]).returncode == 0:
            helfer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "eigene_laufwerke.py")
            vorsatz = f'unshare --mount --propagation private /usr/bin/python3 "{helfer}" '
        # The exit code is written under another name and then renamed: the
        # code file, once it is there, holds the whole number.
        with open(huelle, "w") as f:
            f.write(f'#!/bin/sh\n{vorsatz}"{OVREL}" "$@"\ncode=$?\n'
                    f'echo $code > "{cls.code_datei}.neu" && mv "{cls.code_datei}.neu" "{cls.code_datei}"\n')
        os.chmod(huelle, 0o755)
        cls.daten = os.path.join(cls.tmp, "daten")
        os.makedirs(cls.daten, exist_ok=True)
        cls.vorbereiten(cls.daten)
        # The web engine's and GTK's caches and settings go to the test's
        # folder too, not to the home of whoever runs the tests.
        cls.env = dict(os.environ, DISPLAY=cls.x.display, XAUTHORITY=cls.x.auth, XDG_DATA_HOME=cls.daten,
                       XDG_CACHE_HOME=os.path.join(cls.tmp, "cache"), XDG_CONFIG_HOME=os.path.join(cls.tmp, "config"),
                       OVREL_AUTOMATION="1", GDK_BACKEND="x11", WEBKIT_DISABLE_COMPOSITING_MODE="1",
                       LIBGL_ALWAYS_SOFTWARE="1")
        cls.env.pop("WAYLAND_DISPLAY", None)
        cls.env.update(cls.umgebung)
        if cls.eigene_laufwerke:
            cls.env["OVREL_EIGENE_LAUFWERKE"] = os.pathsep.join(cls.eigene_laufwerke)
        cls.huelle = huelle
        cls._programm_starten()

    @classmethod
    def _programm_starten(cls):
        from selenium.webdriver.webkitgtk.options import Options

        optionen = Options()
        optionen.binary_location = cls.huelle
        optionen.add_argument("--automation")
        for argument in cls.argumente:
            optionen.add_argument(argument)
        optionen.set_capability("browserName", "ovrel")
        try:
            cls.driver = cls.sitzung_starten(optionen)
        except Exception:
            # No tearDownClass follows a failed setUpClass.
            cls.x.stoppen()
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise
        cls.driver.set_script_timeout(20)

    @classmethod
    def sitzung_starten(cls, optionen):
        """A WebDriver session on the program, started through a driver of the
        class's own. Every request of the session, its start included, gets an
        answer within ANTWORT_SEKUNDEN or fails; a start that gets none is tried
        once more with a fresh driver and program, then the test fails saying so."""
        from selenium import webdriver
        from selenium.webdriver.remote.remote_connection import RemoteConnection

        fehler = None
        for _ in range(2):
            port = freier_port()
            cls.treiber = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=cls.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not warten(lambda: lauscht(port), 15):
                fehler = "WebKitWebDriver did not listen within 15 s"
                cls.treiber_beenden()
                continue
            # The limit is taken by the connection the session keeps.
            RemoteConnection.set_timeout(ANTWORT_SEKUNDEN)
            try:
                return webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=optionen)
            except Exception as e:  # noqa: BLE001 - any failure to start is retried once
                fehler = f"{type(e).__name__}: {e}"
            finally:
                RemoteConnection.reset_timeout()
            cls.treiber_beenden()
            # The program the driver started holds the data folder: it goes before the next try.
            pid = programm_pid(cls.daten)
            if pid:
                try:
                    os.kill(int(pid), 9)
                except OSError:
                    pass
                warten(lambda: programm_pid(cls.daten) is None, 15)
            if os.path.exists(cls.code_datei):
                os.remove(cls.code_datei)
        raise RuntimeError(f"no WebDriver session on the program after two tries: {fehler}")

    @classmethod
    def treiber_beenden(cls):
        cls.treiber.terminate()
        try:
            cls.treiber.wait(10)
        except subprocess.TimeoutExpired:
            cls.treiber.kill()
            cls.treiber.wait(10)

    @classmethod
    def neu_starten(cls):
        """Starts the program again with the same data folder, once the one
        before has ended (killed, say): a new window and a new driver."""
        try:
            cls.driver.quit()
        except Exception:
            pass
        cls.treiber_beenden()
        if os.path.exists(cls.code_datei):
            os.remove(cls.code_datei)
        cls._programm_starten()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        except Exception:
            pass
        cls.treiber_beenden()
        cls.x.stoppen()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def beendet_mit(self, sekunden=30):
        """The program's exit code as its wrapper wrote it, once the program has
        ended; None when it has not ended within `sekunden`."""
        if not warten(lambda: os.path.exists(self.code_datei), sekunden):
            return None
        with open(self.code_datei) as f:
            return f.read().strip()

    def im_dialog_benennen(self, name, geraet=None):
        """Answers the open "Who?" question in its dialog, by keyboard and mouse:
        the one about `geraet` when given, else whichever is open; nothing when
        no such question is open."""
        if self.driver.execute_script(
                "return $('assign').hidden || (!!arguments[0] && !$('assignLabel').textContent.endsWith(arguments[0]));",
                geraet):
            return
        feld = self.driver.find_element("id", "assignName")
        feld.clear()
        feld.send_keys(name)
        self.driver.find_element("id", "assignOk").click()
        warten(lambda: self.driver.execute_script("return $('assign').hidden;"), 10)

    def aufrufen(self, name, args=None):
        return self.driver.execute_async_script(
            "const fertig = arguments[arguments.length - 1];"
            "window.ovrel.invoke(arguments[0], arguments[1])"
            ".then((v) => fertig({ok: true, v}), (e) => fertig({ok: false, e: String(e)}));",
            name, args or {})

    def bild(self, name):
        os.makedirs(ARTEFAKTE, exist_ok=True)
        subprocess.run(["import", "-window", "root", "-display", self.x.display,
                        os.path.join(ARTEFAKTE, name)], env=self.env, check=True)

