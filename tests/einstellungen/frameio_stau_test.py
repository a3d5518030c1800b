#!/usr/bin/env python3
"""The window keeps answering while the Frame.io project list waits on a
server that does not answer: the real program, with a stored account, against
a stalled stand-in for Frame.io on 127.0.0.1 (through OVREL_TESTDIENST).
Usage: frameio_stau_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seitenhilfe import Seite, nachher_stoppen, vorher_starten, warten  # noqa: E402
from fenster import Fensterlauf  # noqa: E402


class Stau:
    """Frame.io's API that holds every request until `los` is set (at most a minute)."""

    def __init__(self):
        self.los = threading.Event()
        self.angefragt = threading.Event()
        stau = self

        class Antworten(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                stau.angefragt.set()
                stau.los.wait(60)
                daten = json.dumps({"data": []}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(daten)))
                self.end_headers()
                self.wfile.write(daten)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Antworten)
        self.adresse = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stoppen(self):
        self.los.set()
        self.server.shutdown()
        self.server.server_close()


class FrameioStau(Seite, Fensterlauf):
    @classmethod
    def vorbereiten(cls, daten):
        ordner = os.path.join(daten, "de.halvenstrom.ovrel")
        os.makedirs(ordner, exist_ok=True)
        with open(os.path.join(ordner, "frameio.json"), "w") as f:
            json.dump({"access_token": "tok", "refresh_token": "ref", "laeuft_ab": 4000000000, "name": "Crew",
                       "account_id": "acc", "projekt_id": "", "projekt_name": "", "root_folder_id": ""}, f)

    @classmethod
    def setUpClass(cls):
        vorher_starten(cls, mit_dienst=False, mit_waehler=False)
        cls.stau = Stau()
        os.environ["OVREL_TESTDIENST"] = cls.stau.adresse
        try:
            super().setUpClass()
        except Exception:
            cls.stau.stoppen()
            nachher_stoppen(cls)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stau.stoppen()
        super().tearDownClass()

    def test_the_state_is_answered_while_the_project_list_waits(self):
        self.js("window.__projekte = null;"
                "window.ovrel.invoke('frameio_projekte', {})"
                ".then((v) => { window.__projekte = {ok: true, v}; }, (e) => { window.__projekte = {ok: false, e}; });")
        self.assertTrue(self.stau.angefragt.wait(20), "the project list never reached the server")

        # Answered while the project list still waits: a window thread that
        # waited for the stalled request would answer only once the server
        # let it go (after a minute), and the list would have come first.
        zustand = self.aufrufen("get_state")
        self.assertTrue(zustand["ok"], zustand)
        self.assertIsNone(self.js("return window.__projekte;"),
                          "the window's thread waited for the stalled request: the project list came first")
        self.bild("frameio_stau.png")

        self.stau.los.set()
        self.assertTrue(warten(lambda: self.js("return window.__projekte;") is not None, 20))
        self.assertEqual(self.js("return window.__projekte;"), {"ok": True, "v": []})


if __name__ == "__main__":
    unittest.main()
