#!/usr/bin/env python3
"""The card log arrives after the page is drawn: log.json is a FIFO that the
test fills only when the window shows. Meanwhile the page is drawn, says it
reads the card log, and the project of the settings opens; then every entry
comes in as a history tile, newest first, across the blocks a long history
is drawn in, and the projects get their figures. Only the blocks near the
view hold their tiles: a block further down gets them when it is scrolled or
tabbed to, and the page scrolls the same length with them or without.
Usage: kartenlog_laden_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import subprocess
import sys
import threading
import time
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

    def verlauf_titel(self):
        """The history tiles' titles in order, each block reached as the user reaches it: scrolled to
        and drawn whole (its height then stays while it is out of reach); back at the top after."""
        titel = self.js_async("""
          const titel = [];
          const bild = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          for (const block of document.querySelectorAll('#grid .verlauf-block')) {
            block.scrollIntoView();
            for (let i = 0; i < 300 && !(block.querySelector('.tile') && verlaufGezeichnet === verlaufStand); i++) await bild();
            titel.push(...[...block.querySelectorAll('.tile.history .title')].map((t) => t.textContent));
          }
          return titel;""")
        self.js("document.querySelector('main').scrollTop = 0;")
        return titel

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
        gezeichnet = "return verlaufGezeichnet === verlaufStand && !!document.querySelector('#grid .tile.history');"
        self.assertTrue(warten(lambda: self.js(gezeichnet), 60, 0.2))
        self.assertEqual(self.text("summary"), f"{ANZAHL:,} cards · 1.0 TB saved")
        self.bild("kartenlog_laden_verlauf.png")
        # The last blocks lie far below the view: they hold no tiles yet, only their height.
        bloecke = "const b = document.querySelectorAll('#grid .verlauf-block');"
        anzahl, je_block = self.js(bloecke + "return [b.length, verlaufJeBlock];")
        self.assertGreater(anzahl, 3)
        self.assertEqual(anzahl, -(-ANZAHL // je_block))
        self.assertEqual(self.js(bloecke + "return b[b.length - 1].childElementCount;"), 0)
        self.assertGreater(self.js(bloecke + "return b[b.length - 1].offsetHeight;"), 100)
        titel = self.verlauf_titel()
        self.assertEqual(titel, [f"{e['operator']} · Card 01" for e in reversed(self.entries[:ANZAHL])])
        # Back at the top the last block gives its tiles up again and keeps the height they took:
        # the page scrolls the same length as with every tile drawn.
        leer = bloecke + "return b[b.length - 1].childElementCount === 0;"
        self.assertTrue(warten(lambda: self.js(leer), 10, 0.05))
        laenge = self.js("return document.querySelector('main').scrollHeight;")
        self.js(bloecke + "b[b.length - 1].scrollIntoView();")
        self.assertTrue(warten(lambda: self.js(bloecke + "return b[b.length - 1].childElementCount;")
                               == ANZAHL - (anzahl - 1) * je_block, 10, 0.05))
        # To the pixel, with the block's first row in view and with its last: a block keeps the
        # height its own tiles took.
        self.assertEqual(self.js("return document.querySelector('main').scrollHeight;"), laenge)
        self.js("const m = document.querySelector('main'); m.scrollTop = m.scrollHeight;")
        self.js_async("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));")
        self.assertEqual(self.js("return document.querySelector('main').scrollHeight;"), laenge)
        # The rows of the blocks line up with one another.
        self.js(bloecke + "b[1].scrollIntoView();")
        self.assertTrue(warten(lambda: self.js(bloecke + "return b[0].childElementCount === arguments[0] && "
                                               "b[1].childElementCount === arguments[0];", je_block), 10, 0.05))
        spalten = self.js(bloecke + """
          const links = (block) => new Set([...block.querySelectorAll('.tile')].slice(0, 40).map((t) => t.getBoundingClientRect().left));
          return [[...links(b[0])].sort(), [...links(b[1])].sort()];""")
        self.assertEqual(len(spalten[0]), 4)
        self.assertEqual(spalten[0], spalten[1])
        self.assertEqual(je_block % 4, 0)  # whole rows
        # Scrolled into view, the second block is drawn.
        self.js_async("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));")
        self.assertTrue(self.js("const t = document.querySelectorAll('#grid .verlauf-block')[1].querySelector('.tile');"
                                "const r = t.getBoundingClientRect(); return r.height > 100 && r.top < innerHeight;"))
        self.bild("kartenlog_laden_zweiter_block.png")
        # The keyboard goes from a block's last tile to the next block's first, also while the view
        # is far from them.
        self.js(bloecke + "b[b.length - 2].scrollIntoView();")
        self.assertTrue(warten(lambda: self.js(bloecke + "return b[b.length - 2].childElementCount;") == je_block, 10, 0.05))
        self.js(bloecke + "[...b[b.length - 2].querySelectorAll('button')].pop().focus({preventScroll: true});"
                "document.querySelector('main').scrollTop = 0;")
        self.assertTrue(warten(lambda: self.js(bloecke + "return b[b.length >> 1].childElementCount === 0 && "
                                               "b[b.length - 1].childElementCount > 0;"), 10, 0.05))
        fenster = (subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^ovrel$"], env=self.env,
                                  capture_output=True, text=True).stdout.split() or [None])[0]
        self.assertIsNotNone(fenster)
        subprocess.run(["xdotool", "windowfocus", "--sync", fenster, "key", "Tab"], env=self.env, check=True, timeout=10)
        aktiv = (bloecke + "const a = document.activeElement; const t = a && a.closest('.tile');"
                 "return t ? [t.parentElement === b[b.length - 1], t.querySelector('.title').textContent, a.textContent] : null;")
        self.assertTrue(warten(lambda: (self.js(aktiv) or [False])[0], 5, 0.05), self.js(aktiv))
        erste = (anzahl - 1) * je_block  # the last block's first tile, counted from the newest
        self.assertEqual(self.js(aktiv), [True, f"{self.entries[ANZAHL - 1 - erste]['operator']} · Card 01", "Show in Files"])
        subprocess.run(["xdotool", "windowfocus", "--sync", fenster, "key", "shift+Tab"], env=self.env, check=True,
                       timeout=10)
        time.sleep(0.2)
        self.assertEqual(self.js(aktiv)[1:], [f"{self.entries[ANZAHL - erste]['operator']} · Card 01", "Show in Files"])
        self.js("document.activeElement.blur(); document.querySelector('main').scrollTop = 0;")

        # A running card's events draw its own tile before the history and leave
        # the history's tiles as they are; when its tile goes, the history stays whole.
        self.assertTrue(warten(lambda: self.js(leer), 10, 0.05))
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
        self.assertEqual(self.verlauf_titel(), [f"{e['operator']} · Card 01" for e in reversed(self.entries[:ANZAHL - 1])])

        antwort = self.aufrufen("projekte")
        self.assertTrue(antwort["ok"], antwort)
        zahlen = {p["name"]: (p["karten"], "laedt" in p) for p in antwort["v"]}
        self.assertEqual(zahlen, {"Spaet": (ANZAHL, False), "Alt": (1, False)})


if __name__ == "__main__":
    unittest.main(verbosity=2)
