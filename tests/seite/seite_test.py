#!/usr/bin/env python3
"""The main page through the real window: the page helpers, the footer at
the narrowest window, dropping folders, the card tiles in every state, the
history from a seeded card log, Retry, the new-camera dialog, the resume
question and the quit question.
Usage: seite_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenster import Fensterlauf, programm_ordner, warten  # noqa: E402
import seite_hilfe  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


class Seitenlauf(Fensterlauf):
    """Helpers for driving the page: run a page expression, wait for the page to settle."""

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def js_async(self, ausdruck, *args):
        """`ausdruck` is awaited inside the page; its value comes back (or {fehler})."""
        return self.driver.execute_async_script(
            "const fertig = arguments[arguments.length - 1];"
            f"(async () => {{ {ausdruck} }})().then((v) => fertig(v === undefined ? null : v),"
            " (e) => fertig({fehler: String(e)}));", *args)

    def ereignis(self, name, payload):
        self.js("window.__ovrel_ereignis(arguments[0], arguments[1]);", name, payload)

    def sichtbar(self, element_id):
        return self.js("const e = document.getElementById(arguments[0]);"
                       "return !!e && !e.hidden && e.getClientRects().length > 0;", element_id)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent;", element_id)

    def befehle_mitschreiben(self):
        """Every back-end command the page sends from now on is recorded in window.__befehle."""
        self.js("if (!window.__befehle) { window.__befehle = []; const echt = befehl;"
                " befehl = (name, args) => { window.__befehle.push([name, args || {}]); return echt(name, args); }; }"
                " window.__befehle.length = 0;")

    def zustand_mit(self, operators=None, benennung=None):
        """The snapshot shows these operators and this naming from now on, also
        after every `refresh` that comes in between; None ends the override."""
        self.js("""
          window.__ueber = arguments[0];
          const ueber = (z) => {
            if (!z || !window.__ueber) return z;
            if (window.__ueber.operators) z.operators = window.__ueber.operators.slice();
            if (window.__ueber.benennung) z.config = Object.assign({}, z.config, {benennung: window.__ueber.benennung});
            return z;
          };
          if (!window.__ueberEingebaut) {
            window.__ueberEingebaut = true;
            const echt = befehl;
            befehl = (n, a) => n === 'get_state' ? echt(n, a).then(ueber) : echt(n, a);
          }
          ueber(state);""", None if operators is None and benennung is None else
                {"operators": operators, "benennung": benennung})

    def gesendet(self, name):
        return [a for n, a in self.js("return window.__befehle;") if n == name]

    def toast_text(self):
        return self.js("const t = document.getElementById('toast'); return t.hidden ? '' : t.textContent;")

    def kacheln(self):
        """The tiles in grid order: classes, label, title, percentage, message and button."""
        return self.js("""
            return [...document.querySelectorAll('#grid .tile')].map((t) => ({
              klassen: t.className.split(' '),
              label: (t.querySelector('.label') || {}).textContent || '',
              titel: (t.querySelector('.title') || {}).textContent || '',
              pct: (t.querySelector('.pct') || {}).textContent || null,
              msg: (t.querySelector('.msg') || {}).textContent || '',
              knopf: (t.querySelector('button') || {}).textContent || null,
              fuellung: t.firstChild.style.width,
            }));""")


ENTRIES = []


def eintrag(fingerprint, operator, card_no, status, backups, started, **weiter):
    e = {"production": "Verlauf", "fingerprint": fingerprint, "probe": "", "operator": operator,
         "device": "Sony FX6 · SN 1", "card_no": card_no, "folder": f"{operator}/{operator}_Card {card_no:02d}",
         "dest_a": f"/media/crew/A/Verlauf/{operator}/{operator}_Card {card_no:02d}", "dest_b": "",
         "backups": backups, "files": 12, "bytes": 4_500_000_000, "status": status, "started": started,
         "finished": started.replace("10:", "11:"), "clips": [], "sha256": False, "pruefsummen": []}
    e.update(weiter)
    return e


class Projektlauf(Seitenlauf):
    """A window with a seeded card log and two destination drives, each a tmpfs of its own
    (a folder on the system disk is no destination). The program sees none of the cards
    that other tests mount."""

    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # Mounted before the program starts, so that its mount namespace holds them.
        cls.platte_a = os.path.join(cls.tmp, "A")
        cls.platte_b = os.path.join(cls.tmp, "B")
        cls.platten = [seite_hilfe.Tmpfs(cls.platte_a, 128), seite_hilfe.Tmpfs(cls.platte_b, 128)]
        ordner = programm_ordner(daten)
        entries = [
            eintrag("00000000000000a1", "Ilvy", 1, "Verifiziert", ["/media/crew/B/Verlauf/Ilvy/Ilvy_Card 01"],
                    "2026-10-26 10:01:00"),
            eintrag("00000000000000a2", "Ilvy", 2, "Verifiziert", [], "2026-10-26 10:02:00"),
            eintrag("00000000000000a3", "Jonas", 1, {"Fehler": "Source read failed: A001C003.MXF"}, [],
                    "2026-10-26 10:03:00"),
            eintrag("00000000000000a4", "Jonas", 2, "Laeuft", [], "2026-10-26 10:04:00"),
        ]
        with open(os.path.join(ordner, "log.json"), "w") as f:
            json.dump({"entries": entries}, f)

    @classmethod
    def tearDownClass(cls):
        for platte in cls.platten:
            platte.weg()
        super().tearDownClass()

    def setUp(self):
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 20)

    def projekt_anlegen(self, name, backups=True):
        projekt = {"name": name, "dest_a": self.platte_a, "backups": [self.platte_b] if backups else [],
                   "benennung": "operator", "ordner": "{name}/{name}_Card {card}", "angelegt": ""}
        antwort = self.aufrufen("projekt_anlegen", {"projekt": projekt})
        self.assertTrue(antwort["ok"], antwort)
        antwort = self.aufrufen("projekt_bestaetigen")
        self.assertTrue(antwort["ok"], antwort)
        self.js_async("await refresh();")
        self.js("document.getElementById('drawer').hidden = true;")



class Seite(Projektlauf):
    def test_1_helfer(self):
        faelle = self.js_async("""
          const alt = bekanntePlatten;
          // A drive is named by its label where it has one, else by its mount point's folder.
          const label = {'/Volumes/SSD_A': 'T7 Shield', '/mnt/x/MAIN': 'SSD_MAIN', '/mnt/x/BACKUP': ' '};
          plattenMerken(['/Volumes/SSD_A', '/media/crew/SSD A', '/run/media/crew/B2', '/mnt/raid', '/mnt/x/MAIN',
                         '/mnt/x/BACKUP'].map((pfad) => ({pfad, name: label[pfad] || '', frei: 1})));
          const bekannt = ['/mnt/x/MAIN/Film', '/mnt/x/BACKUP', '/mnt/x'].map((p) => [laufwerk(p), plattenWurzel(p)]);
          bekanntePlatten = [];
          const unbekannt = ['/mnt/x/MAIN/Film', '/media/crew/SSD A/Proj'].map((p) => [laufwerk(p), plattenWurzel(p)]);
          plattenMerken(['/Volumes/SSD_A', '/media/crew/SSD A', '/run/media/crew/B2', '/mnt/raid']
                        .map((pfad) => ({pfad, name: label[pfad] || pfad.split('/').pop(), frei: 1})));
          const r = {
            bekannt, unbekannt,
            size: [999, 1000, 999950, 1.5e15, 0, 1234567].map(size),
            nr: [7, 12, 123].map(kartenNr),
            name: [kartenName({operator: 'Ilvy', card_no: 2}), kartenName({operator: 'Stills', card_no: 0}),
                   kartenName({operator: 'Stills'})],
            pfad: [pfad(''), pfad('/media/crew/A/Proj')],
            laufwerk: ['E:\\\\Proj\\\\Day1', 'e:', '/Volumes/SSD_A/Proj', '/media/crew/SSD A/Proj/x',
                       '/run/media/crew/B2/Proj', '/mnt/raid/Proj', '/srv/data/Proj/'].map(laufwerk),
            wurzel: ['E:\\\\Proj\\\\Day1', 'd:/x', '/Volumes/SSD_A/Proj', '/media/crew/SSD A/Proj/x',
                     '/run/media/crew/B2/Proj', '/mnt/raid/Proj', '/srv/data/Proj', ''].map(plattenWurzel),
            datum: [datum('2026-10-26 11:04:59'), datum('')],
          };
          bekanntePlatten = alt;
          return r;""")
        self.assertEqual(faelle["size"], ["999 B", "1.0 KB", "1000.0 KB", "1500.0 TB", "0 B", "1.2 MB"])
        self.assertEqual(faelle["nr"], ["07", "12", "123"])
        self.assertEqual(faelle["name"], ["Ilvy · Card 02", "Stills", "Stills"])
        self.assertEqual(faelle["pfad"], ["", "\u200e/media/crew/A/Proj\u200e"])
        self.assertEqual(faelle["laufwerk"], ["E:", "E:", "T7 Shield", "SSD A", "B2", "raid", "Proj"])
        self.assertEqual(faelle["wurzel"], ["E:\\", "D:\\", "/Volumes/SSD_A", "/media/crew/SSD A",
                                            "/run/media/crew/B2", "/mnt/raid", "/srv/data/Proj", ""])
        self.assertEqual(faelle["datum"], ["2026-10-26 11:04", ""])
        # Drives are named by the mount points the back end reports, never by a path pattern:
        # /mnt/x holding two drives is no drive, and an unknown path is no drive's place.
        self.assertEqual(faelle["bekannt"], [["SSD_MAIN", "/mnt/x/MAIN"], ["BACKUP", "/mnt/x/BACKUP"], ["x", "/mnt/x"]])
        self.assertEqual(faelle["unbekannt"], [["Film", "/mnt/x/MAIN/Film"], ["Proj", "/media/crew/SSD A/Proj"]])

    def test_1_laufwerk_einer_bekannten_platte(self):
        # Paths off the usual media folders belong to the mount point that the back end reports.
        ergebnis = self.js_async("""
          const alt = bekanntePlatten;
          plattenMerken([{pfad: '/srv/raid', name: 'raid', frei: 1}, {pfad: '/srv/raid/fast', name: 'fast', frei: 1}]);
          const r = [laufwerk('/srv/raid/Proj/Day1'), plattenWurzel('/srv/raid/Proj/Day1'),
                     laufwerk('/srv/raid/fast/Proj'), plattenWurzel('/srv/raid/fast/Proj'), plattenWurzel('/srv/raidx/P')];
          bekanntePlatten = alt;
          return r;""")
        self.assertEqual(ergebnis, ["raid", "/srv/raid", "fast", "/srv/raid/fast", "/srv/raidx/P"])

    def test_1_ordnerbaum(self):
        # The tree is drawn from the back end's example paths alone: "/" and "\\" alike,
        # natural order, connected drives by their mount points' names, the fallbacks without drives.
        baum = self.js_async("""
          const alt = bekanntePlatten;
          plattenMerken([{pfad: '/media/crew/SSD A', name: 'SSD A', frei: 1}, {pfad: '/run/media/crew/B2', name: 'B2', frei: 1},
                         {pfad: '/Volumes/X', name: 'X', frei: 1}]);
          const f = {input: document.createElement('input'), feld: document.body};
          baumOffen = f;
          const text = () => document.querySelector('.ordner-baum pre').textContent;
          baumMalen(['Proj/Cam10/Cam10_Card 01', 'Proj/Cam2/Cam2_Card 01', 'Proj/Cam2/Cam2_Card 02'], '', []);
          const ohne = text();
          baumMalen(['Proj\\\\Cam10\\\\Cam10_Card 01', 'Proj\\\\Cam2\\\\Cam2_Card 01', 'Proj\\\\Cam2\\\\Cam2_Card 02'],
                    '', []);
          const rueck = text();
          baumMalen(['Proj/Ilvy/Ilvy_Card 01'], '/media/crew/SSD A/', ['/run/media/crew/B2', '/srv/raid/Proj']);
          const mit = text();
          baumVerbergen(f);
          const label = [baumLabel('/Volumes/X/P', 'M'), baumLabel('E:\\\\', 'M'), baumLabel('/', 'M'),
                         baumLabel('/mnt/x/MAIN', 'M')];
          bekanntePlatten = alt;
          return {ohne, rueck, mit, label};""")
        self.assertEqual(baum["ohne"], "Main drive/\n└─ Proj/\n   ├─ Cam2/\n   │  ├─ Cam2_Card 01/  ✓\n"
                         "   │  └─ Cam2_Card 02/  ✓\n   └─ Cam10/\n      └─ Cam10_Card 01/  ✓\n\n"
                         "No backup drive – one verified copy only")
        self.assertEqual(baum["rueck"], baum["ohne"])
        self.assertEqual(baum["mit"], "SSD A/\n└─ Proj/\n   └─ Ilvy/\n      └─ Ilvy_Card 01/  ✓\n\n"
                         "B2/\n└─ Proj/   identical\n\n/srv/raid/Proj/\n└─ Proj/   identical\n\n"
                         "✓ verified on every drive")
        # A path that only looks like a drive's place is shown as it is.
        self.assertEqual(baum["label"], ["X/P", "E:", "M", "/mnt/x/MAIN"])

    def test_2_ask_stellt_fragen_in_die_reihe(self):
        self.js("window.__antworten = [];"
                "ask({title: 'Erste?'}).then((a) => __antworten.push(['erste', a]));"
                "ask({title: 'Zweite?', yes: 'Ja', no: 'Nein', safe: true}).then((a) => __antworten.push(['zweite', a]));")
        self.assertEqual(self.text("askTitle"), "Erste?")
        self.assertEqual(self.text("askEyebrow"), "Please confirm")
        self.assertEqual(self.js("return [askYes.className, askNo.className];"), ["primary", "ghost"])
        self.driver.find_element("id", "askNo").click()
        self.assertEqual(self.text("askTitle"), "Zweite?")
        self.assertEqual(self.js("return [askYes.className, askNo.className, askYes.textContent];"),
                         ["ghost", "primary", "Ja"])
        self.driver.find_element("id", "askYes").click()
        warten(lambda: len(self.js("return __antworten;")) == 2, 5)
        self.assertEqual(self.js("return __antworten;"), [["erste", False], ["zweite", True]])
        self.assertFalse(self.sichtbar("ask"))

    def test_2_text_von_aussen_wird_nie_zu_markup(self):
        self.js("toast('<img src=x onerror=\"window.__boese=1\">');"
                "ask({title: '<b>fett</b>', text: '<i>x</i>'});")
        self.assertEqual(self.js("return document.querySelectorAll('#toast *, #ask b, #ask i').length;"), 0)
        self.assertEqual(self.text("askTitle"), "<b>fett</b>")
        self.driver.find_element("id", "askNo").click()

    def test_c_erster_zustand_wird_wiederholt(self):
        ergebnis = self.js_async("""
          const echt = befehl;
          let fehlschlaege = 0;
          const gesehen = [];
          befehl = (n, a) => {
            if (n === 'get_state' && fehlschlaege < 2) {
              fehlschlaege++;
              gesehen.push(bannerText.textContent);
              return Promise.reject('Command get_state failed');
            }
            return echt(n, a);
          };
          try { await ersterZustand(30); } finally { befehl = echt; }
          gesehen.push(bannerText.textContent);
          return {gesehen, banner: !banner.hidden, knopf: !bannerBtn.hidden};""")
        self.assertEqual(ergebnis["gesehen"][1], "Could not read ovrel's state: Command get_state failed – trying again …")
        self.assertTrue(not ergebnis["banner"] or "Could not read" not in ergebnis["gesehen"][2], ergebnis)



class SeiteMitKarten(Projektlauf):
    def test_3_leerer_zustand(self):
        self.projekt_anlegen("Leer")
        self.assertTrue(self.sichtbar("empty"))
        self.assertFalse(self.sichtbar("projects"))
        self.assertEqual(self.js("return document.getElementById('grid').getBoundingClientRect().height;"), 0)
        for knopf in ("production", "exportBox", "folderBtn", "checkBtn", "settingsBtn"):
            self.assertTrue(self.sichtbar(knopf), knopf)
        self.assertEqual(self.text("productionName"), "Leer")
        # The footer names the drives as the projects overview does; its tooltip has the paths.
        self.assertEqual(self.text("dests"), "Main A  ·  Backup B")
        self.assertEqual(self.js("return dests.title;"), f"Main {self.platte_a}  ·  Backup {self.platte_b}")
        self.assertTrue(self.text("version").startswith("v"))
        self.assertEqual(self.js("return state.plattform;"), "linux")
        self.assertFalse(self.sichtbar("banner"))
        self.js("document.getElementById('toast').hidden = true;")
        time.sleep(0.4)
        self.bild("seite_leer.png")

    def test_4_fussleiste(self):
        # Space forecast: one drive, two drives, few cards, none, unknown card size.
        faelle = [
            ({"platten": [{"name": "A", "frei": 5e11}], "karte": 1e11, "karten": 5, "engpass": "A"},
             "Room for ~5 cards", False),
            ({"platten": [{"name": "A", "frei": 5e11}, {"name": "B", "frei": 4e11}], "karte": 1e11, "karten": 4,
              "engpass": "B"}, "Room for ~4 cards (B)", False),
            ({"platten": [{"name": "A", "frei": 1e11}], "karte": 1e11, "karten": 1, "engpass": "A"},
             "Room for ~1 card", True),
            ({"platten": [{"name": "A", "frei": 1e9}], "karte": 1e11, "karten": 0, "engpass": "A"},
             "No room for another card on A", True),
            ({"platten": [{"name": "A", "frei": 5e11}], "karte": None, "karten": None, "engpass": "A"},
             "500.0 GB free", False),
            ({"platten": [{"name": "A", "frei": 5e11}, {"name": "B", "frei": 2e9}], "karte": None, "karten": None,
              "engpass": "B"}, "2.0 GB free on B", False),
        ]
        for platz, text, amber in faelle:
            with self.subTest(text=text):
                self.js("showSpace(arguments[0]);", platz)
                self.assertEqual(self.text("space"), text)
                self.assertEqual("warn" in self.js("return space.className;"), amber)
        self.assertEqual(self.js("return space.title;"), "A: 500.0 GB free\nB: 2.0 GB free")
        self.js("showSpace({platten: []});")
        self.assertFalse(self.sichtbar("space"))

        # Backup sync: every state, then hidden while the settings switch it off.
        VOLL = "Ilvy_Card 02 doesn't fit on BACKUP – 12.3 GB needed, 4.1 GB free"
        for payload, text, klasse in [
            ({"state": "running"}, "Syncing backup …", "sync"),
            ({"state": "ok", "waiting": 0}, "Backup in sync", "sync ok"),
            ({"state": "ok", "waiting": 2}, "Backup sync: waiting for files", "sync ok"),
            ({"state": "conflict", "conflicts": ["Ilvy/a.mov"]}, "Backup: 1 conflict", "sync warn"),
            ({"state": "conflict", "conflicts": ["a", "b"]}, "Backup: 2 conflicts", "sync warn"),
            ({"state": "incomplete", "conflicts": [], "incomplete": [VOLL]}, VOLL, "sync warn"),
            ({"state": "incomplete", "conflicts": ["a"], "incomplete": [VOLL, "Ilvy_Card 03 doesn't fit on B"]},
             VOLL + " (+1 more)", "sync warn"),
            ({"state": "error", "message": "B is not reachable"}, "Backup sync error", "sync error"),
        ]:
            with self.subTest(sync=text):
                self.ereignis("sync", payload)
                self.assertTrue(self.sichtbar("sync"))
                self.assertEqual((self.text("sync"), self.js("return sync.className;")), (text, klasse))
        self.assertEqual(self.js("return sync.title;"), "B is not reachable")
        self.ereignis("sync", {"state": "incomplete", "conflicts": ["Ilvy/a.mov"], "incomplete": [VOLL]})
        self.assertEqual(self.js("return sync.title;"), VOLL + "\nDifferent on backup, not overwritten:\nIlvy/a.mov")
        self.ereignis("sync", {"state": "conflict", "conflicts": ["Ilvy/a.mov"]})
        self.assertEqual(self.js("return sync.title;"), "Different on backup, not overwritten:\nIlvy/a.mov")
        # Names the backup can't store are no differences: they stand under a heading of their own.
        NAME = "SSD_B: Ilvy/a.MOV \u2013 one name with Ilvy/A.MOV on SSD_B, which ignores the case of names"
        for payload, text, titel in [
            ({"state": "conflict", "conflicts": [], "names": [NAME]}, "Backup: 1 conflict",
             "Not copied, for their names:\n" + NAME),
            ({"state": "conflict", "conflicts": ["Ilvy/a.mov"], "names": [NAME]}, "Backup: 2 conflicts",
             "Different on backup, not overwritten:\nIlvy/a.mov\nNot copied, for their names:\n" + NAME),
            ({"state": "incomplete", "conflicts": [], "names": [NAME], "incomplete": [VOLL]}, VOLL,
             VOLL + "\nNot copied, for their names:\n" + NAME),
        ]:
            with self.subTest(namen=titel):
                self.ereignis("sync", payload)
                self.assertEqual((self.text("sync"), self.js("return sync.title;")), (text, titel))
        self.js("state.config.sync = false;")
        self.ereignis("sync", {"state": "ok", "waiting": 0})
        self.assertFalse(self.sichtbar("sync"))
        self.js("state.config.sync = true;")

        # Between events the snapshot's state stands: a destination problem
        # pauses the indicator (also where the snapshot's sync state lags
        # behind its problem), its end shows it checking, hidden is hidden.
        self.ereignis("sync", {"state": "ok", "waiting": 0})
        PAUSE = ("Backup sync paused", "sync warn", "B is not reachable", True)
        for ueber, erwartet in [
            ({"config_error": "B is not reachable", "sync": {"state": "paused", "message": "B is not reachable"}},
             PAUSE),
            ({"config_error": None, "sync": {"state": "checking"}}, ("Backup sync: checking …", "sync", "", True)),
            ({"config_error": "B is not reachable", "sync": {"state": "ok", "waiting": 0}}, PAUSE),
            ({"config_error": None, "sync": {"state": "ok", "waiting": 0}}, ("Backup in sync", "sync ok",
                                                                            "Backup in sync", True)),
            ({"config_error": None, "sync": None}, None),
        ]:
            with self.subTest(snapshot=ueber):
                self.js_async("const echt = befehl; befehl = async (n, a) => n === 'get_state' ?"
                              " Object.assign(await echt(n, a), arguments[0]) : echt(n, a);"
                              "try { await refresh(); } finally { befehl = echt; }", ueber)
                if erwartet is None:
                    self.assertFalse(self.sichtbar("sync"))
                    continue
                self.assertEqual((self.text("sync"), self.js("return sync.className;"), self.js("return sync.title;"),
                                  self.sichtbar("sync")), erwartet)
        self.js_async("await refresh();")

        # A card log that couldn't be saved has its banner until a save succeeds.
        LOG = "The card log could not be saved in /daten: No space left on device – it is saved again with the next card"
        self.js_async("const echt = befehl; befehl = async (n, a) => n === 'get_state' ?"
                      " Object.assign(await echt(n, a), {kartenlog_fehler: arguments[0]}) : echt(n, a);"
                      "try { await refresh(); } finally { befehl = echt; }", LOG)
        self.assertTrue(self.sichtbar("logBanner"))
        self.assertEqual(self.text("logBanner"), LOG)
        self.js_async("await refresh();")
        self.assertFalse(self.sichtbar("logBanner"))

        # Frame.io.
        self.ereignis("frameio", {"state": "uploading", "card": "Ilvy · Card 02", "progress": 0.426})
        self.assertEqual(self.text("fio"), "Frame.io: Ilvy · Card 02 42 %")
        self.ereignis("frameio", {"state": "done", "card": "Ilvy · Card 02", "files": 12})
        self.assertEqual((self.text("fio"), self.js("return fio.className;")), ("Frame.io: Ilvy · Card 02 uploaded", "sync ok"))
        self.assertEqual(self.toast_text(), "Ilvy · Card 02: 12 clips uploaded to Frame.io")
        self.ereignis("frameio", {"state": "error", "card": "Ilvy · Card 02", "message": "Upload refused"})
        self.assertEqual((self.text("fio"), self.js("return fio.title;")),
                         ("Frame.io upload failed", "Ilvy · Card 02: Upload refused"))

    def test_5_volle_fussleiste_bei_720_pixeln(self):
        self.driver.set_window_rect(width=720, height=560)
        warten(lambda: self.js("return window.innerWidth;") <= 720, 10)
        self.js("""
          state.config.backups = ['/media/crew/Backup Drive Number One/Leer', '/media/crew/Backup Two/Leer'];
          zielZeile(Object.assign({}, state.config, {dest_a: '/media/crew/A Very Long Main Drive Name/Leer'}));
          summary.textContent = '12 cards · 1.2 TB saved';
          showSpace({platten: [{name: 'A', frei: 5e11}, {name: 'B', frei: 4e11}], karte: 1e11, karten: 4, engpass: 'B'});
          showSync({state: 'conflict', conflicts: ['a', 'b']});
          onFrameio({state: 'uploading', card: 'Ilvy · Card 02', progress: 0.5});
          $('update').textContent = 'Update to 1.4.0'; $('update').hidden = false;""")
        time.sleep(0.4)
        masse = self.js("""
          const f = document.querySelector('footer').getBoundingClientRect();
          const teile = [...document.querySelector('footer').children].filter((e) => !e.hidden)
            .map((e) => { const r = e.getBoundingClientRect();
                          // The destination line's paths give way inside it.
                          const m = e.querySelector('.ziele') || e;
                          return {id: e.id, l: r.left, r: r.right, t: r.top, b: r.bottom,
                                  voll: m.scrollWidth <= m.clientWidth + 1}; });
          return {f: {l: f.left, r: f.right, t: f.top, b: f.bottom, h: f.height}, teile,
                  breite: window.innerWidth};""")
        self.assertLessEqual(masse["breite"], 720)
        teile = masse["teile"]
        self.assertEqual([t["id"] for t in teile], ["dests", "summary", "space", "sync", "fio", "update", "version"])
        # In reading order: beside the one before it, or on a line below.
        for vorher, nachher in zip(teile, teile[1:]):
            self.assertTrue(vorher["r"] <= nachher["l"] or nachher["t"] >= vorher["b"] - 1, (vorher, nachher))
        for t in teile:
            self.assertGreaterEqual(t["l"], masse["f"]["l"])
            self.assertLessEqual(t["r"], masse["f"]["r"], t)
            self.assertGreaterEqual(t["t"], masse["f"]["t"] - 1, t)
            self.assertLessEqual(t["b"], masse["f"]["b"] + 1, t)
        breite = {t["id"]: t["r"] - t["l"] for t in teile}
        self.assertGreaterEqual(breite["dests"], 79.5)
        self.assertGreaterEqual(breite["fio"], 79.5)
        # No item is cut: what doesn't fit goes on another line whole.
        for t in teile:
            self.assertTrue(t["voll"], t)
            self.assertGreater(breite[t["id"]], 40, t)
        self.js("document.getElementById('toast').hidden = true;")
        self.bild("fusszeile_720.png")
        self.driver.set_window_rect(width=1100, height=720)
        self.js("$('update').hidden = true; fio.hidden = true; sync.hidden = true;")
        self.js_async("await refresh();")

    def test_6_ablegen_schickt_die_ordner(self):
        self.befehle_mitschreiben()
        ordner = os.path.join(self.tmp, "Nicht da")
        self.ereignis("ovrel://drag-enter", {"paths": [ordner]})
        self.assertTrue(self.js("return document.body.classList.contains('dropping');"))
        self.ereignis("ovrel://drag-leave", None)
        self.assertFalse(self.js("return document.body.classList.contains('dropping');"))
        self.ereignis("ovrel://drag-enter", {"paths": [ordner]})
        self.ereignis("ovrel://drag-drop", {"paths": []})
        self.assertFalse(self.js("return document.body.classList.contains('dropping');"))
        self.ereignis("ovrel://drag-drop", {})
        self.assertEqual(self.gesendet("ordner_sichern"), [])
        self.ereignis("ovrel://drag-drop", {"paths": [ordner]})
        self.assertEqual(self.gesendet("ordner_sichern"), [{"pfade": [ordner]}])
        warten(lambda: self.toast_text() == f"{ordner} is not a folder", 5)
        self.assertEqual(self.toast_text(), f"{ordner} is not a folder")

    def test_7_kacheln_in_jedem_zustand(self):
        self.js("cards.clear(); render();")
        zustaende = [
            ("choose", {"operator": "", "volume": "A001", "message": "Choose a project"}),
            ("error", {"operator": "Jonas", "card_no": 3, "volume": "B002",
                       "message": "Source read failed: A001C003.MXF"}),
            ("reading", {"operator": "", "volume": "C003", "message": "Reading the card …"}),
            ("dupe", {"operator": "Ilvy", "card_no": 1, "message": "Already saved as Ilvy_Card 01"}),
            ("decide", {"operator": "", "volume": "D004", "message": "3 new files"}),
            ("unknown", {"operator": "", "volume": "E005", "message": "Sony FX6 · SN 4411"}),
            ("queued", {"operator": "Mara", "card_no": 4, "message": "Waiting for the card before"}),
            ("copying", {"operator": "Ilvy", "card_no": 5, "progress": 0.63,
                         "message": "41 of 58 files · 3 min left"}),
            ("done", {"operator": "Ilvy", "card_no": 6, "message": "58 files · 128.4 GB · verified on 2 drives"}),
            ("single", {"operator": "Mara", "card_no": 7, "message": "58 files · 64.0 GB · no backup"}),
            ("warn", {"operator": "Tom", "card_no": 8, "message": "Verified · ASC MHL missing on B"}),
        ]
        for i, (zustand, felder) in enumerate(zustaende):
            self.ereignis("card", dict(felder, id=f"vol:/media/crew/K{i}'\"<x>", state=zustand))
            time.sleep(0.02)
        time.sleep(0.5)
        kacheln = self.kacheln()
        self.assertEqual(len(kacheln), 11)
        # Newest first.
        self.assertEqual([k["klassen"][1] for k in kacheln], [z for z, _ in reversed(zustaende)])
        nach_zustand = {k["klassen"][1]: k for k in kacheln}
        self.assertEqual({z: k["label"] for z, k in nach_zustand.items()}, {
            "reading": "Reading", "unknown": "Who?", "copying": "Copying", "done": "Verified ✔",
            "single": "Saved · no backup", "warn": "Verified · ASC MHL missing", "dupe": "Already saved",
            "error": "Error", "queued": "Queued", "choose": "Project?", "decide": "New clips?"})
        self.assertEqual(nach_zustand["copying"]["pct"], "63 %")
        self.assertEqual(nach_zustand["copying"]["fuellung"], "63%")
        self.assertEqual(nach_zustand["done"]["fuellung"], "0px")
        self.assertEqual(nach_zustand["done"]["titel"], "Ilvy · Card 06")
        self.assertEqual(nach_zustand["choose"]["titel"], "A001")
        self.assertEqual(nach_zustand["error"]["knopf"], "Retry")
        self.assertIsNone(nach_zustand["done"]["knopf"], "live tiles have no folder to show")
        # Tile ids never reach the markup.
        self.assertFalse(self.js("return document.getElementById('grid').innerHTML.includes('vol:');"))
        self.assertTrue(self.sichtbar("grid"))
        self.assertFalse(self.sichtbar("empty"))
        self.bild("kacheln_alle_zustaende.png")

        # A progress event updates the one tile in place: same element, no new fade-in.
        self.js("window.__kachel = document.querySelector('#grid .lebend').children[3];")
        self.ereignis("card", {"id": "vol:/media/crew/K7'\"<x>", "state": "copying", "operator": "Ilvy",
                               "card_no": 5, "progress": None, "message": "…"})
        self.assertTrue(self.js("return document.querySelector('#grid .lebend').children[3] === window.__kachel;"))
        self.assertEqual(self.kacheln()[3]["pct"], "0 %")
        self.assertNotIn("neu", self.js("return window.__kachel.className;"))

        # card_id moves a tile, an unknown id changes nothing.
        self.ereignis("card_id", {"from": "vol:/nowhere", "to": "ffffffffffffffff"})
        self.ereignis("card_id", {"from": "vol:/media/crew/K7'\"<x>", "to": "00000000000000c7"})
        self.assertTrue(self.js("return cards.has('00000000000000c7') && !cards.has(\"vol:/media/crew/K7'\\\"<x>\");"))
        self.assertEqual(self.js("return cards.size;"), 11)

    def test_8_fertige_kachel_meldet_und_liest_neu(self):
        self.befehle_mitschreiben()
        self.ereignis("card", {"id": "vol:/x/Stills", "state": "done", "operator": "Stills", "card_no": 0,
                               "message": "12 files"})
        self.assertEqual(self.toast_text(), "Stills verified")
        self.ereignis("card", {"id": "vol:/x/Ilvy", "state": "warn", "operator": "Ilvy", "card_no": 9})
        self.assertEqual(self.toast_text(), "Ilvy · Card 09 verified – ASC MHL / certificate missing")
        warten(lambda: self.gesendet("get_state"), 5)
        self.assertTrue(self.gesendet("get_state"))

        # The final tile reads its clips: it stays verified, shows how far, and is not announced again.
        self.js("document.getElementById('toast').hidden = true;")
        self.befehle_mitschreiben()
        stills = {"id": "vol:/x/Stills", "state": "done", "operator": "Stills", "card_no": 0}
        self.ereignis("card", dict(stills, message="Reading clips … 1,234 of 20,000", progress=0.25))
        kachel = [k for k in self.kacheln() if k["titel"] == "Stills"][0]
        self.assertEqual((kachel["klassen"][:2], kachel["label"], kachel["msg"], kachel["fuellung"], kachel["pct"]),
                         (["tile", "done"], "Verified ✔", "Reading clips … 1,234 of 20,000", "25%", None))
        self.assertIn("clips", kachel["klassen"])
        self.bild("kachel_liest_clips.png")
        self.assertTrue(self.js("return getComputedStyle(document.querySelector('#grid .tile.clips > .fill'))"
                                ".display !== 'none';"))
        self.ereignis("card", dict(stills, message="12 files", progress=1.0))
        kachel = [k for k in self.kacheln() if k["titel"] == "Stills"][0]
        self.assertEqual((kachel["msg"], kachel["fuellung"]), ("12 files", "0px"))
        self.assertNotIn("clips", kachel["klassen"])
        self.assertEqual(self.toast_text(), "")
        self.assertFalse(self.gesendet("get_state"))

    def test_9_verlauf_aus_dem_kartenlog_und_retry(self):
        antwort = self.aufrufen("projekt_oeffnen", {"name": "Verlauf"})
        self.assertTrue(antwort["ok"], antwort)
        # Final tiles of the project before go; the history of the new one comes in.
        self.js_async("kachelnAufraeumen(); await refresh(); ladeVerlauf(); render();")
        self.js("document.getElementById('drawer').hidden = true;")
        kacheln = self.kacheln()
        live = [k for k in kacheln if "history" not in k["klassen"]]
        self.assertTrue(all(k["klassen"][1] in ("copying", "reading", "queued", "unknown", "decide") for k in live),
                        live)
        verlauf = [k for k in kacheln if "history" in k["klassen"]]
        self.assertEqual([(k["klassen"][1], k["titel"]) for k in verlauf], [
            ("error", "Jonas · Card 02"), ("error", "Jonas · Card 01"), ("single", "Ilvy · Card 02"),
            ("done", "Ilvy · Card 01")])
        self.assertEqual([k["msg"] for k in verlauf], [
            "Interrupted – ovrel was closed during the copy. Insert the card again to resume.",
            "Source read failed: A001C003.MXF", "12 files · 4.5 GB · 2026-10-26 11:02:00",
            "12 files · 4.5 GB · 2026-10-26 11:01:00"])
        self.assertEqual([k["knopf"] for k in verlauf], ["Retry", "Retry", "Show in Files", "Show in Files"])
        self.assertEqual(self.text("summary"), "2 cards · 9.0 GB saved")
        self.bild("kacheln_verlauf.png")

        # Retry sends the tile's fingerprint; a refusal is a toast and the tile stays.
        self.befehle_mitschreiben()
        self.js("[...document.querySelectorAll('#grid .tile.history.error button')][1].click();")
        warten(lambda: self.gesendet("wiederholen"), 5)
        self.assertEqual(self.gesendet("wiederholen"), [{"fingerprint": "00000000000000a3"}])
        text = "Insert the card or add the folder again – ovrel continues where it stopped"
        warten(lambda: self.toast_text() == text, 5)
        self.assertEqual(self.toast_text(), text)
        self.assertEqual(len(self.kacheln()), len(kacheln))

    def test_a_neue_kamera_mit_namensvorschlaegen(self):
        self.befehle_mitschreiben()
        self.zustand_mit(operators=["Cam01", "Cam03"], benennung="camera")
        self.ereignis("unknown_camera", {"id": "00000000000000e1", "volume": "/media/crew/E001", "key": "SN:4411",
                                         "label": "Sony FX6 · SN 4411", "audio": False,
                                         "laufwerk": "E001", "groesse": 128_043_712_512})
        self.ereignis("unknown_camera", {"id": "00000000000000e2", "volume": "/media/crew/F002", "key": "MUSTER:f8",
                                         "label": "Zoom F8n · no serial number", "audio": True})
        self.assertTrue(self.sichtbar("assign"))
        dialog = lambda: self.js("""return {eyebrow: assignEyebrow.textContent, label: assignLabel.textContent,
            frage: assignFrage.textContent, merkt: assignMerkt.textContent, name: assignName.value,
            platzhalter: assignName.placeholder, chips: [...assignChips.children].map((c) => c.textContent)};""")
        # The volume asked about is named, with its size; without it, nothing is said.
        laufwerk = lambda: self.js("return assignLaufwerk.hidden ? null : assignLaufwerk.textContent;")
        self.assertEqual(laufwerk(), "On the volume E001 (128.0 GB)")
        self.assertEqual(dialog(), {
            "eyebrow": "New camera detected", "label": "Sony FX6 · SN 4411",
            "frage": "What should this camera be called, e.g. Cam02 or FX6?",
            "merkt": "ovrel remembers it, so every card from this camera is handled automatically from now on.",
            "name": "Cam02", "platzhalter": "Camera name", "chips": ["Cam01", "Cam03", "Cam02", "FX6"]})
        warten(lambda: self.js("return assignName.selectionEnd - assignName.selectionStart;") == 5, 5)
        self.bild("neue_kamera.png")
        self.js("assignChips.children[3].click();")
        self.assertEqual(self.js("return [assignName.value, [...assignChips.children].map((c) => c.className)];"),
                         ["FX6", ["", "", "", "active"]])

        # "Later" puts the card off; the recorder's question follows, now with operator naming.
        self.zustand_mit(operators=["Cam01", "Cam03"], benennung="operator")
        self.driver.find_element("id", "assignCancel").click()
        warten(lambda: dialog()["label"] == "Zoom F8n · no serial number", 5)
        self.assertEqual(self.gesendet("cancel_assign"), [{"volume": "/media/crew/E001"}])
        self.assertIsNone(laufwerk())
        self.assertEqual(dialog(), {
            "eyebrow": "New audio recorder detected", "label": "Zoom F8n · no serial number",
            "frage": "Who records sound with this recorder?",
            "merkt": "This recorder writes no serial number, so ovrel can't tell two recorders of this model apart. "
                     "ovrel remembers the name for cards that look like this one – check the name on each card.",
            "name": "", "platzhalter": "Sound mixer name", "chips": ["Cam01", "Cam03"]})

        # An empty name is not sent; a name is, with the payload's key and volume.
        self.driver.find_element("id", "assignOk").click()
        self.assertEqual(self.gesendet("assign_operator"), [])
        feld = self.driver.find_element("id", "assignName")
        feld.send_keys("  Tom  ")
        feld.send_keys(Keys.ENTER)
        warten(lambda: self.gesendet("assign_operator"), 5)
        self.assertEqual(self.gesendet("assign_operator"),
                         [{"key": "MUSTER:f8", "name": "Tom", "volume": "/media/crew/F002"}])
        # No card of that volume waits for a name: the refusal is a toast and the question stays.
        warten(lambda: self.toast_text().endswith("is not waiting for a name"), 5)
        self.assertEqual(self.toast_text(), "F002 is not waiting for a name")
        self.assertTrue(self.sichtbar("assign"))
        self.driver.find_element("id", "assignCancel").click()
        warten(lambda: not self.sichtbar("assign"), 5)

        # A one-word label suggests no model; a recorder with camera naming asks for its name.
        self.zustand_mit(operators=[], benennung="camera")
        # Keys typed as it opens, before its offer is selected again once it
        # has the focus, stay: the next key is added, it replaces nothing.
        self.js("window.__ovrel_ereignis('unknown_camera', arguments[0]); assignName.value = 'Mi';",
                {"id": "00000000000000e3", "volume": "/media/crew/G003", "key": "SN:9", "label": "Recorder", "audio": True})
        time.sleep(0.3)
        self.assertEqual(dialog()["chips"], ["Cam01"])
        self.assertEqual(dialog()["frage"], "What should this recorder be called, e.g. Sound or Mix01?")
        self.assertEqual(dialog()["platzhalter"], "Recorder name")
        self.driver.find_element("id", "assignName").send_keys("x")
        self.assertEqual(self.js("return assignName.value;"), "Mix")
        self.driver.find_element("id", "assignCancel").click()
        warten(lambda: not self.sichtbar("assign"), 5)
        self.zustand_mit(None)
        self.js_async("await refresh();")

    def test_b_fortsetzung_jede_antwort_erreicht_ihre_karte(self):
        self.befehle_mitschreiben()
        self.ereignis("fortsetzung", {"volume": "/media/crew/A001", "label": "A001", "frueher": ["Ilvy_Card 01"],
                                      "neu": 3, "alle": 58})
        self.ereignis("fortsetzung", {"volume": "/media/crew/B002", "label": "B002",
                                      "frueher": ["Ilvy_Card 02", "Ilvy_Card 03"], "neu": 1, "alle": 20})
        self.assertEqual(self.text("askEyebrow"), "Card already saved")
        self.assertEqual(self.text("askTitle"), "3 new files on A001")
        self.assertEqual(self.text("askText"),
                         "This card was already saved and verified as Ilvy_Card 01. ovrel never adds files to a card "
                         "folder that's already saved – that would break ovrel's safety rules (the verified copy and "
                         "its ASC MHL must stay untouched). The new card folder can hold only the new clips, or the "
                         "whole card again (58 files).")
        self.assertEqual((self.text("askYes"), self.text("askNo")), ("Only new clips", "Whole card"))
        self.assertEqual(self.js("return askYes.className;"), "primary")
        self.bild("fortsetzung.png")
        self.driver.find_element("id", "askYes").click()
        warten(lambda: self.text("askTitle") == "1 new file on B002", 5)
        self.assertIn("as Ilvy_Card 02, Ilvy_Card 03.", self.text("askText"))
        self.driver.find_element("id", "askNo").click()
        warten(lambda: len(self.gesendet("fortsetzung_waehlen")) == 2, 5)
        self.assertEqual(self.gesendet("fortsetzung_waehlen"), [
            {"volume": "/media/crew/A001", "nurNeue": True}, {"volume": "/media/crew/B002", "nurNeue": False}])
        self.assertFalse(self.sichtbar("ask"))

    def karten_mitschreiben(self):
        self.js("document.getElementById('drawer').hidden = true; window.__karten = [];"
                "if (!window.__kartenHoerer) { window.__kartenHoerer = true;"
                " window.ovrel.listen('card', (e) => __karten.push(['card', e.payload]));"
                " window.ovrel.listen('card_id', (e) => __karten.push(['card_id', e.payload])); }")

    def ordner_mit(self, name, dateien, groesse=1 << 20):
        ordner = os.path.join(self.tmp, name)
        os.makedirs(ordner)
        for datei in dateien:
            with open(os.path.join(ordner, datei), "wb") as f:
                f.write(os.urandom(groesse))
        return ordner

    def bis_zum_ende(self):
        ende = lambda: [p for n, p in self.js("return __karten;")
                        if n == "card" and p["state"] in ("done", "single", "warn", "error")]
        self.assertTrue(warten(ende, 120), self.js("return __karten;"))
        return ende()[-1]

    def test_d_ein_abgelegter_ordner_wird_gesichert(self):
        # A plain folder (no camera layout, no clips) is backed up under its own
        # name, without card number and without asking who shot it.
        antwort = self.aufrufen("projekt_oeffnen", {"name": "Leer"})
        self.assertTrue(antwort["ok"], antwort)
        self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])
        self.js_async("cards.clear(); await refresh(); ladeVerlauf(); render();")
        self.karten_mitschreiben()
        ordner = self.ordner_mit("Drehplan", [f"Tag {i}.pdf" for i in range(6)] + ["Notizen.txt", "Set.jpg"],
                                 groesse=4 << 20)
        self.ereignis("ovrel://drag-drop", {"paths": [ordner]})
        letzte = self.bis_zum_ende()
        ereignisse = self.js("return __karten;")
        self.assertEqual(letzte["state"], "done", ereignisse)
        self.assertNotIn("unknown", [p["state"] for n, p in ereignisse if n == "card"])
        self.assertEqual((letzte["operator"], letzte.get("card_no") or 0), ("Drehplan", 0))
        self.assertEqual(ereignisse[0][0], "card")
        self.assertEqual(ereignisse[0][1]["id"], "vol:" + ordner)
        umbenannt = [p for n, p in ereignisse if n == "card_id"]
        self.assertEqual(len(umbenannt), 1, ereignisse)
        kachel = umbenannt[0]["to"]
        self.assertEqual(umbenannt[0]["from"], "vol:" + ordner)
        self.assertRegex(umbenannt[0]["fingerprint"], "^[0-9a-f]{16}$")
        # The card's own tile: its layout and its own number.
        self.assertRegex(kachel, "^" + umbenannt[0]["fingerprint"] + "-[0-9]+$")
        nach = ereignisse[ereignisse.index(["card_id", umbenannt[0]]) + 1:]
        self.assertTrue(all(p["id"] == kachel and p["fingerprint"] == umbenannt[0]["fingerprint"]
                            for _, p in nach), nach)
        self.assertIn("copying", [p["state"] for _, p in nach])
        warten(lambda: [k for k in self.kacheln() if "done" in k["klassen"]], 5)
        kacheln = self.kacheln()
        self.assertEqual(len(kacheln), 1, kacheln)
        self.assertEqual((kacheln[0]["klassen"][:2], kacheln[0]["label"], kacheln[0]["titel"]),
                         (["tile", "done"], "Verified ✔", "Drehplan"))
        self.assertEqual(self.js("return [...cards.keys()];"), [kachel])
        for platte in (self.platte_a, self.platte_b):
            self.assertTrue(os.path.isfile(os.path.join(platte, "Leer", "Drehplan", "Notizen.txt")), platte)
        warten(lambda: self.text("summary").startswith("1 card"), 5)
        self.bild("ordner_gesichert.png")

    def test_e_ein_ordner_mit_clips_fragt_nach_der_kamera(self):
        # Clips make a folder a card: its device is recognised, and one that
        # can't be asks for a name once; the answer starts the copy.
        self.js_async("cards.clear(); await refresh(); render();")
        self.karten_mitschreiben()
        # Counts the snapshots that bring the card log's changes alone.
        self.js("if (!window.__aenderungen) { window.__aenderungen = 0; const vorher = befehl; befehl = async (n, a) => {"
                " const r = await vorher(n, a); if (r && r.entries_changes) window.__aenderungen++; return r; }; }")
        ordner = self.ordner_mit("A001", [f"IMG_{i:04d}.CR3" for i in range(4)])
        self.ereignis("ovrel://drag-drop", {"paths": [ordner]})
        self.assertTrue(warten(lambda: self.sichtbar("assign"), 60), self.js("return __karten;"))
        self.assertTrue(self.text("assignLabel").startswith("Unknown device"), self.text("assignLabel"))
        self.assertEqual([k["klassen"][1] for k in self.kacheln()], ["unknown"])
        feld = self.driver.find_element("id", "assignName")
        feld.send_keys("Ilvy")
        feld.send_keys(Keys.ENTER)
        letzte = self.bis_zum_ende()
        self.assertEqual((letzte["state"], letzte["operator"], letzte["card_no"]), ("done", "Ilvy", 1),
                         self.js("return __karten;"))
        warten(lambda: [k for k in self.kacheln() if "done" in k["klassen"]], 5)
        self.assertEqual([(k["klassen"][1], k["titel"]) for k in self.kacheln()], [("done", "Ilvy · Card 01")])
        self.assertTrue(os.path.isfile(os.path.join(self.platte_b, "Leer", "Ilvy", "Ilvy_Card 01", "IMG_0003.CR3")))
        # The entries the page holds, brought up to date change by change, are the card log's own.
        gehalten, ganz = self.js_async("await refresh(); return [eintraege.liste, (await befehl('get_state', {})).entries];")
        self.assertGreater(self.js("return window.__aenderungen;"), 0)
        self.assertEqual(gehalten, ganz)
        self.assertEqual([(e["operator"], e["card_no"]) for e in ganz], [("Drehplan", 0), ("Ilvy", 1)])

    def test_z_beenden_frage(self):
        def knopf_klicken(rechts):
            fenster = warten(lambda: subprocess.run(["xdotool", "search", "--name", "^Quit ovrel\\?$"], env=self.env,
                                                    capture_output=True, text=True).stdout.split(), 10)
            self.assertTrue(fenster, "the quit question did not show")
            geo = dict(z.split("=") for z in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", fenster[-1]], env=self.env, capture_output=True,
                text=True).stdout.split())
            x = int(geo["X"]) + int(geo["WIDTH"]) * (3 if rechts else 1) // 4
            y = int(geo["Y"]) + int(geo["HEIGHT"]) - 22
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env, check=True)
            warten(lambda: not subprocess.run(["xdotool", "search", "--name", "^Quit ovrel\\?$"], env=self.env,
                                              capture_output=True, text=True).stdout.split(), 10)

        self.ereignis("beenden_fragen", None)
        time.sleep(0.5)
        self.bild("beenden_frage.png")
        knopf_klicken(rechts=False)  # Keep copying
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.code_datei), "Keep copying ended the program")
        self.assertEqual(self.js("return 1;"), 1)
        self.ereignis("beenden_fragen", None)
        knopf_klicken(rechts=True)  # Quit anyway
        self.assertEqual(self.beendet_mit(20), "0", "the program did not end with 0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
