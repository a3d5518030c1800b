#!/usr/bin/env python3
"""The card log arrives after the page is drawn: log.json is a FIFO that the
test fills only when the window shows. Meanwhile the page is drawn, says it
reads the card log, and the project of the settings opens; then every entry
comes in as a history tile, newest first, across the blocks a long history
is drawn in, and the projects get their figures.
Usage: kartenlog_laden_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import sys
import threading
import unittest

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, ".."))
sys.path.insert(0, HIER)
from fenster import programm_ordner, warten  # noqa: E402
from seite_test import Seitenlauf  # noqa: E402

ANZAHL = 1000  # more than one block of history tiles


def eintrag(i, production):
    ordner = f"Op{i:04d}/Op{i:04d}_Card 01"
    return {"production": production, "fingerprint": f"{i + 1:016x}", "probe": "", "operator": f"Op{i:04d}",
            "device": "Sony FX6 · SN 1", "card_no": 1, "folder": ordner, "dest_a": f"/media/crew/A/{production}/{ordner}",
            "dest_b": "", "backups": [f"/media/crew/B/{production}/{ordner}"], "files": 12, "bytes": 1_000_000_000,
            "status": "Verifiziert", "started": f"2026-10-26 10:{i % 60:02d}:00",
            "finished": f"2026-10-26 11:{i % 60:02d}:00", "clips": [], "sha256": False, "pruefsummen": []}


class KartenlogSpaet(Seitenlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        ordner = programm_ordner(daten)
        with open(os.path.join(ordner, "config.json"), "w") as f:
            json.dump({"production": "Spaet", "dest_a": os.path.join(cls.tmp, "A"),
                       "backups": [os.path.join(cls.tmp, "B")]}, f)
        cls.entries = [eintrag(i, "Spaet") for i in range(ANZAHL)] + [eintrag(0, "Alt")]
        cls.log = os.path.join(ordner, "log.json")
        os.mkfifo(cls.log)
        cls.freigabe = threading.Event()

        def fuellen():
            text = json.dumps({"entries": cls.entries}, ensure_ascii=False)
            cls.freigabe.wait(120)
            with open(cls.log, "w") as f:  # waits for the program to open its end
                f.write(text)

        cls.fueller = threading.Thread(target=fuellen, daemon=True)
        cls.fueller.start()

    @classmethod
    def tearDownClass(cls):
        cls.freigabe.set()
        super().tearDownClass()

    def test_der_verlauf_kommt_nach_dem_ersten_bild(self):
        self.assertTrue(warten(lambda: self.js("return !document.body.classList.contains('laedt') && "
                                               "!!document.querySelector('#projectGrid .project .meta');"), 30))
        self.assertTrue(self.js("return state.kartenlog_laedt === true;"))
        projekte = self.js("return [...document.querySelectorAll('#projectGrid .project:not(.neu)')]"
                           ".map((p) => [p.querySelector('.name').textContent, p.querySelector('.meta').textContent]);")
        self.assertEqual(projekte, [["Spaet", "Reading the card log …"]])
        self.bild("kartenlog_laden_projekte.png")

        # The project of the settings opens without the card log.
        self.assertIsNone(self.js_async("await projektOeffnen('Spaet');"))
        self.js("document.getElementById('drawer').hidden = true;")
        self.assertEqual(self.text("summary"), "Reading the card log …")
        self.assertEqual(self.js("return document.querySelectorAll('#grid .tile.history').length;"), 0)

        self.freigabe.set()
        self.assertTrue(warten(lambda: self.js("return document.querySelectorAll('#grid .tile.history').length;")
                               >= ANZAHL, 60, 0.2))
        titel = self.js("return [...document.querySelectorAll('#grid .tile.history .title')].map((t) => t.textContent);")
        self.assertEqual(titel, [f"{e['operator']} · Card 01" for e in reversed(self.entries[:ANZAHL])])
        self.assertEqual(self.text("summary"), f"{ANZAHL:,} cards · 1.0 TB saved")
        self.bild("kartenlog_laden_verlauf.png")
        # The rows of the blocks line up with one another.
        spalten = self.js("""
          const links = (block) => new Set([...block.querySelectorAll('.tile')].slice(0, 40).map((t) => t.getBoundingClientRect().left));
          const b = document.querySelectorAll('#grid .verlauf-block');
          b[1].scrollIntoView();
          return [b.length, [...links(b[0])].sort(), [...links(b[1])].sort()];""")
        self.assertEqual(spalten[0], 2)
        self.assertEqual(spalten[1], spalten[2])
        # Scrolled into view, a block skipped so far is drawn.
        self.js_async("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));")
        self.assertTrue(self.js("const t = document.querySelectorAll('#grid .verlauf-block')[1].querySelector('.tile');"
                                "const r = t.getBoundingClientRect(); return r.height > 100 && r.top < innerHeight;"))
        self.bild("kartenlog_laden_zweiter_block.png")

        # A running card's events draw its own tile before the history and leave
        # the history's tiles as they are; when its tile goes, the history stays whole.
        self.js("window.__verlauf = [...document.querySelectorAll('#grid .tile.history')];")
        karte = {"id": "vol:/media/crew/M004", "state": "copying", "operator": "Mara", "card_no": 4}
        for fortschritt in (0.1, 0.5, 0.9):
            self.ereignis("card", dict(karte, progress=fortschritt, message="Copying …"))
        kacheln = self.kacheln()
        self.assertEqual((kacheln[0]["klassen"][:2], kacheln[0]["titel"], kacheln[0]["pct"]),
                         (["tile", "copying"], "Mara · Card 04", "90 %"))
        gleich = ("const jetzt = [...document.querySelectorAll('#grid .tile.history')];"
                  "return jetzt.length === __verlauf.length && jetzt.every((t, i) => t === __verlauf[i]);")
        self.assertTrue(self.js(gleich))
        self.js("cards.delete(arguments[0]); render();", karte["id"])
        self.assertEqual(self.js("return document.querySelectorAll('#grid .tile:not(.history)').length;"), 0)
        self.assertTrue(self.js(gleich))
        # A history that changes is drawn again: without its newest entry, the others move up.
        self.js("cards.delete(arguments[0]); render();", f"log:{self.entries[ANZAHL - 1]['fingerprint']}"
                f"{self.entries[ANZAHL - 1]['started']}")
        titel = self.js("return [...document.querySelectorAll('#grid .tile.history .title')].map((t) => t.textContent);")
        self.assertEqual(titel, [f"{e['operator']} · Card 01" for e in reversed(self.entries[:ANZAHL - 1])])

        antwort = self.aufrufen("projekte")
        self.assertTrue(antwort["ok"], antwort)
        zahlen = {p["name"]: (p["karten"], "laedt" in p) for p in antwort["v"]}
        self.assertEqual(zahlen, {"Spaet": (ANZAHL, False), "Alt": (1, False)})


if __name__ == "__main__":
    unittest.main(verbosity=2)
