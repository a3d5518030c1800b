#!/usr/bin/env python3
"""The projects overview and the project dialogs in the real window: a project
created end to end on two temporary file systems with the folder-structure
field (presets, blocks, a late preview answer dropped, the tree popup in a
wide and a narrow window), the drive quick picks on a real volume, and the
Choose project flow from an emitted `projekt_waehlen`.
Usage: projekte_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenster import Fensterlauf, warten  # noqa: E402
import seite_hilfe  # noqa: E402


class Projekte(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # Mounted before the program starts, so that its mount namespace holds them.
        cls.laufwerke = tempfile.mkdtemp(prefix="ovrel-projekte-")
        cls.a = seite_hilfe.Tmpfs(os.path.join(cls.laufwerke, "A"))
        cls.b = seite_hilfe.Tmpfs(os.path.join(cls.laufwerke, "B"))
        cls.platte = seite_hilfe.Platte(cls.laufwerke, "QP" + os.urandom(3).hex().upper())
        cls.eigene_laufwerke = (cls.platte.pfad,)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.driver.set_window_size(1100, 720)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        for m in (cls.a, cls.b, cls.platte):
            m.weg()
        shutil.rmtree(cls.laufwerke, ignore_errors=True)

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def sichtbar(self, id_):
        return self.js("const e = document.getElementById(arguments[0]); return !!e && !e.hidden && "
                       "e.getClientRects().length > 0;", id_)

    def text(self, selektor):
        return self.js("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", selektor)

    def klick(self, selektor):
        self.js("document.querySelector(arguments[0]).click();", selektor)

    def druecken(self, selektor):
        """A press and a click on the element, as a user's mouse gives them."""
        self.js("const e = document.querySelector(arguments[0]); e.scrollIntoView({block: 'nearest'});"
                "if (e.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true}))) e.focus();"
                "e.dispatchEvent(new MouseEvent('mouseup', {bubbles: true})); e.click();", selektor)

    def schnellwahl(self, wo):
        return self.js("return [...document.querySelectorAll('[data-platten=\"' + arguments[0] + '\"] button')]"
                       ".map((b) => b.title);", wo)

    def test_1_ohne_projekt_nur_die_karte_fuer_das_erste(self):
        self.assertTrue(warten(lambda: self.sichtbar("projects")))
        warten(lambda: self.js("return document.querySelectorAll('#projectGrid .project').length;") == 1)
        self.assertEqual(self.text("#projectGrid .project.neu").replace("+", "").strip(), "Create your first project")

    def test_2_neues_projekt_von_anfang_bis_ende(self):
        seite_hilfe.einbinden(self)
        self.klick("#newProject")
        self.assertTrue(warten(lambda: self.sichtbar("newProj")))
        self.assertEqual(self.text("#npA"), "not selected")
        self.assertEqual(self.text("#npBackups"), "No backup drive yet.")
        warten(lambda: self.platte.pfad in self.schnellwahl("npA"))
        self.assertIn(self.platte.pfad, self.schnellwahl("npA"))

        # A quick pick becomes the main drive and leaves both boxes.
        self.klick(f'[data-platten="npA"] button[title="{self.platte.pfad}"]')
        warten(lambda: self.platte.pfad not in self.schnellwahl("npB"))
        self.assertEqual(self.text("#npA"), "\u200e" + self.platte.pfad + "\u200e")
        self.assertNotIn(self.platte.pfad, self.schnellwahl("npA") + self.schnellwahl("npB"))

        # The native pickers: the main drive, then the same backup twice.
        self.js("__halt.antworten['plugin:dialog|open'] = arguments[0];", self.a.pfad)
        self.klick("#npPickA")
        warten(lambda: self.a.pfad in self.text("#npA"))
        self.assertTrue(warten(lambda: self.platte.pfad in self.schnellwahl("npA")))
        self.js("__halt.antworten['plugin:dialog|open'] = arguments[0];", self.b.pfad)
        self.klick("#npAddB")
        self.klick("#npAddB")
        warten(lambda: self.js("return document.querySelectorAll('#npBackups .pick').length;") == 1)
        time.sleep(0.3)
        self.assertEqual(self.js("return document.querySelectorAll('#npBackups .pick').length;"), 1)
        self.js("delete __halt.antworten['plugin:dialog|open'];")
        titel = self.js("return __halt.gesendet.filter((n) => n.cmd === 'plugin:dialog|open')"
                        ".map((n) => n.args.options.title);")
        self.assertEqual(titel, ["Choose main drive", "Choose backup folder", "Choose backup folder"])

        # Name, naming mode and a folder structure from a preset and blocks.
        name = self.driver.find_element("id", "npName")
        name.send_keys("Harbour Day")
        self.klick('#npBenennung [data-value="camera"]')
        self.druecken('[data-ordner="np"] [data-presets] button:nth-child(2)')
        vorlage = '{date}/{name}/{name}_Card {card}'
        self.assertEqual(self.js("return document.querySelector('[data-ordner=\"np\"] [data-vorlage]').value;"),
                         vorlage)
        self.assertTrue(warten(lambda: "Cam02 / Cam02_Card 01" in (self.text('[data-ordner="np"] [data-vorschau]') or "")))
        self.assertTrue(warten(lambda: self.js("return !document.querySelector('.ordner-baum').hidden;")))
        warten(lambda: "identical" in (self.text(".ordner-baum") or ""))
        self.bild("neues_projekt_baum.png")
        baum = self.text(".ordner-baum pre")
        self.assertTrue(baum.startswith(self.a.pfad + "/\n"), baum)
        self.assertIn("Harbour Day/", baum)
        self.assertIn("Cam01_Card 03/  \u2713", baum)
        self.assertIn(self.b.pfad + "/\n\u2514\u2500 Harbour Day/   identical", baum)
        self.assertTrue(baum.rstrip().endswith("\u2713 verified on every drive"), baum)

        self.js("document.getElementById('npOk').click();")
        self.assertTrue(warten(lambda: not self.sichtbar("newProj")), self.text("#npError"))
        self.assertEqual(self.text("#toast"), "Project \u201cHarbour Day\u201d created")
        zustand = self.aufrufen("get_state")["v"]
        self.assertTrue(zustand["projekt_offen"])
        self.assertEqual(zustand["config"]["production"], "Harbour Day")
        self.assertEqual(zustand["config"]["dest_a"], self.a.pfad)
        self.assertEqual(zustand["config"]["backups"], [self.b.pfad])
        self.assertEqual(zustand["config"]["benennung"], "camera")
        self.assertEqual(zustand["config"]["ordner"], vorlage)
        self.assertTrue(self.js("return document.querySelector('.ordner-baum').hidden;"))

    def test_3_die_uebersicht_zeigt_das_projekt(self):
        self.assertTrue(self.aufrufen("projekt_schliessen")["ok"])
        self.js("refresh();")
        self.assertTrue(warten(lambda: self.sichtbar("projects")))
        warten(lambda: self.js("return document.querySelectorAll('#projectGrid .project').length;") == 2)
        karte = self.js("const b = document.querySelector('#projectGrid .project.last');"
                        "return [...b.children].map((e) => e.textContent);")
        self.assertEqual(karte[0], "Last used")
        self.assertEqual(karte[1], "Harbour Day")
        self.assertTrue(karte[2].startswith("No cards yet"), karte)
        self.assertIn("Created 20", karte[2])
        self.assertTrue(karte[3].endswith(" \u2192 B"), karte)
        self.assertEqual(self.text("#projectGrid .project.neu").replace("+", "").strip(), "New project")
        self.bild("projekte.png")

    def test_3b_eine_geaenderte_karte_ist_keine_leere_uebersicht(self):
        # A card a drive check found changed is not counted as saved, but the
        # project has it: never "No cards yet" and "Created" for it.
        faelle = [
            ({"karten": 0}, "No cards yet", "Created "),
            ({"karten": 2, "bytes": 2e9}, "2 cards · 2.0 GB", "Last backup "),
            ({"karten": 0, "geaendert": 1, "geaendert_bytes": 1e9}, "1 card changed on a drive", "Last backup "),
            ({"karten": 2, "bytes": 2e9, "geaendert": 3, "geaendert_bytes": 3e9},
             "2 cards · 2.0 GB · 3 cards changed on a drive", "Last backup "),
            # Copied, but not verified on the medium: not saved, and not nothing either.
            ({"karten": 0, "ungeprueft": 2, "ungeprueft_bytes": 2e9},
             "2 cards copied, not verified on the medium", "Last copy "),
            ({"karten": 1, "bytes": 1e9, "ungeprueft": 1, "ungeprueft_bytes": 1e9},
             "1 card · 1.0 GB · 1 card copied, not verified on the medium", "Last backup "),
        ]
        for felder, text, zeit in faelle:
            with self.subTest(felder=felder):
                meta = self.js("""
                  const p = Object.assign({name: 'Pier', dest_a: '/mnt/A/Film', backups: [], zuletzt: '2026-12-17 09:30'},
                                          arguments[0]);
                  return projektKarte(p, false).querySelector('.meta').innerText.split('\\n');""", felder)
                self.assertEqual(meta[0], text)
                self.assertTrue(meta[1].startswith(zeit), meta)

    def test_4_neues_projekt_schlaegt_die_platten_des_letzten_vor_und_prueft(self):
        seite_hilfe.einbinden(self)
        self.klick("#newProject")
        self.assertTrue(warten(lambda: self.sichtbar("newProj")))
        self.assertEqual(self.text("#npA"), "\u200e" + self.a.pfad + "\u200e")
        self.assertEqual(self.js("return [...document.querySelectorAll('#npBackups code')].map((c) => c.textContent);"),
                         ["\u200e" + self.b.pfad + "\u200e"])
        self.assertEqual(self.js("return document.querySelector('[data-ordner=\"np\"] [data-vorlage]').value;"),
                         '{date}/{name}/{name}_Card {card}')
        self.js("document.getElementById('npOk').click();")
        self.assertEqual(self.text("#npError"), "Please name the project")
        self.driver.find_element("id", "npName").send_keys("harbour day")
        self.js("document.getElementById('npOk').click();")
        warten(lambda: "already exists" in (self.text("#npError") or ""))
        self.assertEqual(self.text("#npError"), "A project named \u201charbour day\u201d already exists")
        self.assertTrue(self.sichtbar("newProj"))

        # Without a backup the safe answer returns to the dialog unchanged.
        self.klick("#npBackups .pick button")
        self.assertEqual(self.text("#npBackups"), "No backup drive yet.")
        self.js("document.getElementById('npName').value = 'Dock';")
        self.js("document.getElementById('npOk').click();")
        self.assertTrue(warten(lambda: self.sichtbar("ask")))
        self.assertEqual(self.text("#askYes"), "Continue without backup")
        self.assertIn("primary", self.js("return document.getElementById('askNo').className;"))
        self.klick("#askNo")
        time.sleep(0.3)
        self.assertTrue(self.sichtbar("newProj"))
        self.klick("#npCancel")
        self.assertFalse(self.sichtbar("newProj"))
        self.assertFalse(self.sichtbar("chooseProj"), "opened from the overview: no Choose project after Cancel")

    def test_5_projekt_waehlen_fuer_eine_wartende_karte(self):
        seite_hilfe.einbinden(self)
        self.js("window.__ovrel_ereignis('projekt_waehlen', {label: '<b>A001</b>', volume: '/media/x/A001'});")
        self.assertTrue(warten(lambda: self.sichtbar("chooseProj")))
        self.assertEqual(self.text("#cpLabel"), "<b>A001</b>")
        eintraege = self.js("return [...document.querySelectorAll('#cpList button')].map((b) => b.textContent);")
        self.assertEqual(eintraege, ["Harbour DayA"])

        # + New project and back with Cancel: the card still waits.
        self.klick("#cpNew")
        self.assertTrue(warten(lambda: self.sichtbar("newProj")))
        self.assertFalse(self.sichtbar("chooseProj"))
        self.klick("#npCancel")
        self.assertTrue(self.sichtbar("chooseProj"))

        # Later drops the waiting cards in the back end and closes the dialog.
        self.klick("#cpLater")
        self.assertTrue(warten(lambda: not self.sichtbar("chooseProj")))
        self.assertIn("projektwahl_abbrechen", self.js("return __halt.gesendet.map((n) => n.cmd);"))

        # Chosen: the project opens and the settings wait for confirmation. Tiles of
        # cards that ended (every final state) go; a card still copying stays.
        for zustand in ("done", "single", "warn", "error", "dupe", "choose", "copying"):
            self.js("window.__ovrel_ereignis('card', arguments[0]);",
                    {"id": "vol:/media/x/" + zustand, "state": zustand, "operator": "Ilvy", "card_no": 1})
        self.js("window.__ovrel_ereignis('projekt_waehlen', {label: 'A002', volume: '/media/x/A002'});")
        self.assertTrue(warten(lambda: self.sichtbar("chooseProj")))
        self.assertEqual(self.text("#cpLabel"), "A002")
        self.klick("#cpList button")
        self.assertTrue(warten(lambda: not self.sichtbar("chooseProj")))
        zustand = self.aufrufen("get_state")["v"]
        self.assertTrue(zustand["projekt_offen"])
        self.assertFalse(zustand["bestaetigt"])
        self.assertTrue(warten(lambda: self.js("return [...cards.keys()];") == ["vol:/media/x/copying"]),
                        self.js("return [...cards.keys()];"))
        self.assertTrue(warten(lambda: self.sichtbar("drawer")), "the settings wait for confirmation")

    def feld(self, ausdruck):
        return self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]'); return " + ausdruck + ";")

    def test_6_ordnerfeld_vorlagen_bausteine_spaete_antwort_und_baum_schmal(self):
        seite_hilfe.einbinden(self)
        self.klick("#newProject")
        self.assertTrue(warten(lambda: self.sichtbar("newProj")))
        aktiv = "[...document.querySelectorAll('[data-ordner=\"np\"] [data-presets] button.active')].map((b) => b.textContent)"
        self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]');"
                "i.value = '  {name}/{name}_Card {card} '; i.dispatchEvent(new Event('input'));")
        self.assertEqual(self.js("return " + aktiv), ["Name / Card"])
        self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]');"
                "i.value = '{name}/{name}_Card {card}x'; i.dispatchEvent(new Event('input'));")
        self.assertEqual(self.js("return " + aktiv), [])

        # A block replaces the selection; the caret follows it and the input keeps the focus.
        self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]'); i.focus();"
                "i.setSelectionRange(0, 6);")
        self.druecken('[data-ordner="np"] [data-blocks] button:nth-child(4)')
        self.assertEqual(self.feld("i.value"), "{date}/{name}_Card {card}x")
        self.assertEqual(self.feld("[i.selectionStart, i.selectionEnd]"), [6, 6])
        self.assertTrue(self.feld("document.activeElement === i"))
        self.assertTrue(self.js("return !document.querySelector('.ordner-baum').hidden;"))

        # Of two preview answers that cross, the older one is dropped.
        self.js("__halt.halten.add('ordner_vorschau'); __halt.gehalten.length = 0;")
        self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]');"
                "i.value = '{card}'; i.dispatchEvent(new Event('input'));"
                "i.value = '{name}/{card}'; i.dispatchEvent(new Event('input'));")
        self.assertTrue(warten(lambda: self.js("return __halt.gehalten.length;") == 2))
        self.js("__halt.gehalten[1].los();")
        warten(lambda: self.text('[data-ordner="np"] [data-vorschau]') == "Cam02 / 01")
        self.assertEqual(self.text('[data-ordner="np"] [data-vorschau]'), "Cam02 / 01", self.js("return __halt.gehalten.map((g) => JSON.stringify(g.n));"))
        self.js("__halt.gehalten[0].los(); __halt.halten.clear();")
        time.sleep(0.5)
        self.assertEqual(self.text('[data-ordner="np"] [data-vorschau]'), "Cam02 / 01")
        self.assertFalse(self.js("return document.querySelector('[data-vorschau]').classList.contains('fehler');"))

        # A rejected template: its reason in amber, in the line and in the tree.
        self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]');"
                "i.value = '{name}'; i.dispatchEvent(new Event('input'));")
        self.assertTrue(warten(lambda: self.js("return document.querySelector('[data-vorschau]').classList.contains('fehler');")))
        self.assertTrue(warten(lambda: self.text(".ordner-baum .fehler") == self.text("[data-vorschau]")))

        # Narrow window: the popup stands over the dialog, under or above the input, inside the window.
        self.driver.set_window_size(720, 560)
        self.js("const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]');"
                "i.value = '{date}/{name}/{name}_Card {card}'; i.scrollIntoView(); i.dispatchEvent(new Event('input'));")
        self.assertTrue(warten(lambda: "verified" in (self.text(".ordner-baum") or "") or
                               "No backup" in (self.text(".ordner-baum") or "")))
        time.sleep(0.3)
        lage = self.js("const b = document.querySelector('.ordner-baum').getBoundingClientRect();"
                       "const i = document.querySelector('[data-ordner=\"np\"] [data-vorlage]').getBoundingClientRect();"
                       "return {l: b.left, r: b.right, t: b.top, u: b.bottom, it: i.top, iu: i.bottom, w: innerWidth, h: innerHeight};")
        self.assertGreaterEqual(lage["l"], 16)
        self.assertLessEqual(lage["r"], lage["w"] - 16 + 1)
        self.assertGreaterEqual(lage["t"], 16 - 1)
        self.assertTrue(lage["t"] >= lage["iu"] or lage["u"] <= lage["it"], "the tree covers the input: %s" % lage)
        self.assertLessEqual(lage["u"], lage["h"] - 16 + 1)
        self.bild("neues_projekt_baum_schmal.png")

        # A press on a block keeps the tree; one on the dialog's background closes it.
        self.druecken('[data-ordner="np"] [data-blocks] button:nth-child(7)')
        self.assertFalse(self.js("return document.querySelector('.ordner-baum').hidden;"))
        self.druecken("#newProj .dialog .eyebrow")
        self.assertTrue(self.js("return document.querySelector('.ordner-baum').hidden;"))
        self.driver.set_window_size(1100, 720)
        self.klick("#npCancel")


if __name__ == "__main__":
    unittest.main(verbosity=2)
