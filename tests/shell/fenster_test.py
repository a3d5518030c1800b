#!/usr/bin/env python3
"""The real window under Xvfb, driven through WebKitWebDriver: the page is
served from the program, the bridge answers commands and refuses what the
page may not call, events from worker threads reach the page, an inline
script is blocked, `beenden` ends the program with 0, and without a display
the program says it could not start. Takes a screenshot into the artefact
folder. Usage: fenster_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

OVREL = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/ovrel"
ARTEFAKTE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "build/artefakte"
SHARED = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(os.path.dirname(__file__), "../../../shared")
del sys.argv[1:]


def freier_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def warten(bedingung, sekunden=20.0, schritt=0.1):
    ende = time.monotonic() + sekunden
    while time.monotonic() < ende:
        wert = bedingung()
        if wert:
            return wert
        time.sleep(schritt)
    return bedingung()


class Xvfb:
    """An X server of the test's own, reachable only with its cookie."""

    def __init__(self, ordner):
        self.auth = os.path.join(ordner, "Xauthority")
        for n in range(90, 140):
            if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                self.display = f":{n}"
                break
        open(self.auth, "w").close()
        subprocess.run(["xauth", "-f", self.auth, "add", self.display, ".", secrets.token_hex(16)], check=True)
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                      "-auth", self.auth], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=self.display, XAUTHORITY=self.auth)
        if not warten(lambda: subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL).returncode == 0, 15):
            raise RuntimeError("Xvfb did not start")

    def stoppen(self):
        self.proc.terminate()
        self.proc.wait(10)


class Fenster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options

        os.makedirs(ARTEFAKTE, exist_ok=True)
        cls.tmp = tempfile.mkdtemp(prefix="ovrel-fenster-")
        cls.x = Xvfb(cls.tmp)
        cls.code_datei = os.path.join(cls.tmp, "exit-code")
        huelle = os.path.join(cls.tmp, "ovrel-huelle")
        with open(huelle, "w") as f:
            f.write(f'#!/bin/sh\n"{OVREL}" "$@"\necho $? > "{cls.code_datei}"\n')
        os.chmod(huelle, 0o755)
        cls.daten = os.path.join(cls.tmp, "daten")
        cls.env = dict(os.environ, DISPLAY=cls.x.display, XAUTHORITY=cls.x.auth, XDG_DATA_HOME=cls.daten,
                       OVREL_AUTOMATION="1", GDK_BACKEND="x11", WEBKIT_DISABLE_COMPOSITING_MODE="1",
                       LIBGL_ALWAYS_SOFTWARE="1")
        cls.env.pop("WAYLAND_DISPLAY", None)
        port = freier_port()
        cls.treiber = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=cls.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        warten(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 15)
        optionen = Options()
        optionen.binary_location = huelle
        optionen.add_argument("--automation")
        optionen.set_capability("browserName", "ovrel")
        cls.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=optionen)
        cls.driver.set_script_timeout(20)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.quit()
        except Exception:
            pass
        cls.treiber.terminate()
        cls.treiber.wait(10)
        cls.x.stoppen()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def aufrufen(self, name, args=None):
        return self.driver.execute_async_script(
            "const fertig = arguments[arguments.length - 1];"
            "window.ovrel.invoke(arguments[0], arguments[1])"
            ".then((v) => fertig({ok: true, v}), (e) => fertig({ok: false, e: String(e)}));",
            name, args or {})

    def test_1_die_seite_kommt_aus_dem_programm_und_liest_den_zustand(self):
        self.assertEqual(self.driver.title, "ovrel")
        self.assertTrue(self.driver.current_url.startswith("ovrel://app/"))
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        self.assertIn("config", antwort["v"])
        subprocess.run(["import", "-window", "root", "-display", self.x.display,
                        os.path.join(ARTEFAKTE, "fenster.png")], env=self.env, check=True)

    def test_2_antworten_und_ablehnungen(self):
        faelle = [
            ("plugin:updater|check", "Command plugin:updater|check not allowed by ACL"),
            ("plugin:window|close", "Command plugin:window|close not allowed by ACL"),
            ("plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"),
            ("GET_STATE", "Command GET_STATE not found"),
        ]
        for name, text in faelle:
            with self.subTest(name=name):
                antwort = self.aufrufen(name)
                self.assertFalse(antwort["ok"], antwort)
                self.assertEqual(antwort["e"], text)

    def test_3_ein_inline_skript_wird_blockiert(self):
        self.driver.execute_script(
            "const s = document.createElement('script'); s.textContent = 'window.__inline = 1;';"
            "document.body.appendChild(s);")
        time.sleep(0.3)
        self.assertIsNone(self.driver.execute_script("return window.__inline === undefined ? null : 1;"))

    def test_4_ereignis_aus_einem_arbeitsthread_erreicht_die_seite(self):
        ordner = os.path.join(self.tmp, "produktion")
        karte = os.path.join(ordner, "A001")
        os.makedirs(karte, exist_ok=True)
        with open(os.path.join(karte, "A001C001.MOV"), "wb") as f:
            f.write(b"clip" * 1000)
        subprocess.run([os.path.join(SHARED, "ascmhl-ref", "ascmhl"), "create", "-h", "xxh64", karte],
                       check=True, stdout=subprocess.DEVNULL)
        antwort = self.aufrufen("check_drive", {"path": ordner})
        self.assertTrue(antwort["ok"], antwort)
        gehoert = warten(lambda: [e for e in self.driver.execute_script("return window.__gehoert;")
                                  if e["event"] == "check"], 20)
        self.assertTrue(gehoert, "no check event reached the page")

    def test_5_beenden_endet_mit_null(self):
        try:
            self.driver.execute_script("setTimeout(() => window.ovrel.invoke('beenden'), 100);")
        except Exception:
            pass  # the program may end before the driver hears back
        self.assertTrue(warten(lambda: os.path.exists(self.code_datei), 20), "the program did not end")
        with open(self.code_datei) as f:
            self.assertEqual(f.read().strip(), "0")


class OhneAnzeige(unittest.TestCase):
    def test_ohne_anzeige_startet_das_programm_nicht(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env["XDG_DATA_HOME"] = os.path.join(tmp, "daten")
            lauf = subprocess.run([OVREL], env=env, capture_output=True, text=True, timeout=60)
            self.assertNotEqual(lauf.returncode, 0)
            self.assertTrue(lauf.stderr.startswith("ovrel could not start"), lauf.stderr)
            self.assertFalse(os.path.exists(env["XDG_DATA_HOME"]), "a failed start wrote files")


if __name__ == "__main__":
    unittest.main(verbosity=2)
