"""Shared pieces of the settings, drive-check and update/feedback window tests:
a stand-in for the maker's web service on 127.0.0.1 (update feed, package,
feedback endpoint and companion relay), which the program reaches through
OVREL_TESTDIENST, small helpers to click and read the page, and a phone
paired through that relay (`Telefon`)."""
import base64
import json
import os
import subprocess
import platform
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import warten  # noqa: E402
from waehler import Waehler  # noqa: E402


class Testdienst:
    """The maker's service as the program talks to it. `manifest` is the update
    feed's body (None: 404), `feedback` the status and body the feedback
    endpoint answers; every request is kept in `anfragen`."""

    def __init__(self):
        self.anfragen = []
        self.manifest = None
        self.feedback = (200, "{}")
        self.sperre = threading.Lock()
        dienst = self

        class Antworten(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def senden(self, status, body, art="application/json"):
                daten = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", art)
                self.send_header("Content-Length", str(len(daten)))
                self.end_headers()
                self.wfile.write(daten)

            def merken(self, body):
                with dienst.sperre:
                    dienst.anfragen.append({"methode": self.command, "pfad": self.path,
                                            "kopf": {k.lower(): v for k, v in self.headers.items()}, "body": body})

            def do_GET(self):
                self.merken("")
                if self.path == "/update/latest.json" and dienst.manifest is not None:
                    return self.senden(200, json.dumps(dienst.manifest))
                self.senden(404, "not here", "text/plain")

            def do_POST(self):
                laenge = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(laenge).decode("utf-8", "replace")
                self.merken(body)
                if self.path == "/api/feedback.php":
                    return self.senden(*dienst.feedback)
                if self.path.startswith("/api/relay.php"):
                    return self.senden(200, json.dumps({"ok": True, "devices": 0, "active": False}))
                self.senden(404, "not here", "text/plain")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Antworten)
        self.adresse = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def release(self, version):
        """Offers `version` with a package whose signature can't be read."""
        self.manifest = {"version": version, "notes": "Faster copies", "pub_date": "2026-12-01T00:00:00Z",
                         "platforms": {f"linux-{platform.machine()}": {"url": f"{self.adresse}/paket",
                                                                       "signature": "c2lnbmF0dXJl"}}}

    def gesehen(self, pfad_anfang):
        with self.sperre:
            return [a for a in self.anfragen if a["pfad"].startswith(pfad_anfang)]

    def stoppen(self):
        self.server.shutdown()
        self.server.server_close()


class Seite:
    """Mixin for a Fensterlauf test class: clicks and reads by element id. The
    program sees none of the cards other tests mount (a card of theirs waiting for
    a project or a name would hold up updates and project commands here)."""

    nur_eigene_laufwerke = True

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        nachher_stoppen(cls)

    def setUp(self):
        self.seite_bereit()

    def el(self, id_):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.ID, id_)

    def klick(self, id_):
        # A click through the page itself: a dialog that another test's card opens in
        # this program (the drive watcher sees every mount) can't swallow it.
        self.js("document.getElementById(arguments[0]).click();", id_)

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def sichtbar(self, id_):
        return self.js("const e = document.getElementById(arguments[0]);"
                       "return !!e && !e.hidden && !!(e.offsetWidth || e.offsetHeight || e.getClientRects().length);", id_)

    def text(self, id_):
        return self.js("return document.getElementById(arguments[0]).textContent;", id_)

    def warte_text(self, id_, erwartet, sekunden=20):
        ok = warten(lambda: self.text(id_) == erwartet, sekunden)
        self.assertEqual(self.text(id_), erwartet)
        return ok

    def warte_sichtbar(self, id_, sichtbar=True, sekunden=20):
        warten(lambda: self.sichtbar(id_) == sichtbar, sekunden)
        self.assertEqual(self.sichtbar(id_), sichtbar, id_)

    def toast_warten(self, erwartet, sekunden=20):
        """A toast with this text since the test began (a later one, such as another
        test's drive being ejected, may already have replaced it)."""
        self.toast_gesehen(erwartet, sekunden)

    def toasts_merken(self):
        """From now on every toast text is kept, so one replaced at once is seen too."""
        self.js("window.__toasts = [];"
                "new MutationObserver(() => { const t = document.getElementById('toast');"
                " if (!t.hidden) window.__toasts.push(t.textContent); })"
                ".observe(document.getElementById('toast'), {attributes: true, childList: true, characterData: true,"
                " subtree: true});")

    def toast_gesehen(self, erwartet, sekunden=20):
        warten(lambda: erwartet in (self.js("return window.__toasts || [];") or []), sekunden)
        self.assertIn(erwartet, self.js("return window.__toasts || [];"))

    def frage_beantworten(self, titel, ja):
        """Answers the page's own confirm dialog once it shows `titel`."""
        self.warte_sichtbar("ask")
        self.warte_text("askTitle", titel)
        self.klick("askYes" if ja else "askNo")
        warten(lambda: not self.sichtbar("ask") or self.text("askTitle") != titel, 10)

    def bild_ohne_toast(self, name):
        """A screenshot without the last toast, which may still stand from an earlier step."""
        self.js("document.getElementById('toast').hidden = true;")
        self.driver.execute_async_script(  # two frames, so the window shows it gone
            "const fertig = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => fertig(null)));")
        self.bild(name)

    def seite_bereit(self):
        """Waits until the page has its first snapshot (the version in the footer)."""
        self.assertTrue(warten(lambda: self.text("version").startswith("v0"), 30), "the page did not start")
        self.toasts_merken()


def telefon_zustaende(dienst, schluessel):
    """The states the program pushed to the stand-in relay `dienst`, opened
    with the pairing's key `schluessel`."""
    from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
    zustaende = []
    for anfrage in dienst.gesehen("/api/relay.php?a=event"):
        versiegelt = base64.b64decode(json.loads(anfrage["body"])["state"])
        offen = ChaCha20Poly1305(schluessel).decrypt(versiegelt[:12], versiegelt[12:], None)
        zustaende.append(json.loads(offen))
    return zustaende


def vorher_starten(cls, mit_dienst=True, mit_waehler=True):
    """Starts the stand-ins a test class needs before the program starts; their
    variables go into the environment the program inherits."""
    import tempfile
    cls.hilfsordner = tempfile.mkdtemp(prefix="ovrel-seite-")
    cls.dienst = Testdienst() if mit_dienst else None
    cls.waehler = Waehler(cls.hilfsordner) if mit_waehler else None
    if cls.dienst:
        os.environ["OVREL_TESTDIENST"] = cls.dienst.adresse
    if cls.waehler:
        os.environ.update(cls.waehler.umgebung)


def nachher_stoppen(cls):
    """Undoes `vorher_starten` and unmounts what the class put into `cls.mounts`."""
    import shutil
    for m in reversed(getattr(cls, "mounts", [])):
        subprocess.run(["umount", "-l", m], check=False)
    for name in ("OVREL_TESTDIENST", "DBUS_SESSION_BUS_ADDRESS", "GTK_USE_PORTAL", "NO_AT_BRIDGE",
                 "GIO_USE_NETWORK_MONITOR"):
        os.environ.pop(name, None)
    if cls.waehler:
        cls.waehler.stoppen()
    if cls.dienst:
        cls.dienst.stoppen()
    shutil.rmtree(cls.hilfsordner, ignore_errors=True)


class Telefon:
    """Mixin for a Fensterlauf test class: the stand-in service (and with
    `mit_waehler` the folder chooser) runs from before the program starts
    until the class is torn down; `koppeln` pairs a phone, whose states
    `telefon_zustaende` reads with the key in `schluessel`."""

    mit_waehler = False

    @classmethod
    def setUpClass(cls):
        vorher_starten(cls, mit_waehler=cls.mit_waehler)
        # Stopped after the class's tearDownClass, or at once if its set-up fails.
        cls.addClassCleanup(nachher_stoppen, cls)
        super().setUpClass()

    def koppeln(self):
        """Pairs a phone; gives the pairing's key, from the link the program shows."""
        gekoppelt = self.aufrufen("companion_koppeln")
        self.assertTrue(gekoppelt["ok"], gekoppelt)
        schluessel = urllib.parse.parse_qs(urllib.parse.urlparse(gekoppelt["v"]["link"]).query)["key"][0]
        return base64.urlsafe_b64decode(schluessel + "=" * (-len(schluessel) % 4))

    def telefon_zustaende(self):
        return telefon_zustaende(self.dienst, self.schluessel)
