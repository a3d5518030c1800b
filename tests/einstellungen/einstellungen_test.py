#!/usr/bin/env python3
"""The settings drawer through the real window and the real back end: the
switches and checksums, cameras, confirming a new project's settings with
"Start backing up" (its waiting card then starts), the three questions of
Save, deleting a project behind the typed word, and the Frame.io and phone
sections (pairing against a stand-in relay on 127.0.0.1). The destinations
are two tmpfs mounts, so they are two disks.
Usage: einstellungen_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seitenhilfe import Seite, nachher_stoppen, vorher_starten, warten  # noqa: E402
from fenster import Fensterlauf  # noqa: E402


def einhaengen(ordner):
    os.makedirs(ordner, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", ordner], check=True)


class Einstellungen(Seite, Fensterlauf):
    @classmethod
    def vorbereiten(cls, daten):
        ordner = os.path.join(daten, "de.halvenstrom.ovrel")
        os.makedirs(ordner, exist_ok=True)
        with open(os.path.join(ordner, "registry.json"), "w") as f:
            json.dump({"operators": {"sony-4012345": "Ilvy", "canon-0123456": "Orvik"},
                       "labels": {"sony-4012345": "Sony FX6 · SN 4012345",
                                  "canon-0123456": "Canon EOS C70 · SN 0123456"},
                       "counters": {}}, f)

    @classmethod
    def setUpClass(cls):
        vorher_starten(cls)
        cls.mounts = []
        try:
            for name in ("haupt", "sicher"):
                pfad = os.path.join(cls.hilfsordner, name)
                einhaengen(pfad)
                cls.mounts.append(pfad)
            cls.haupt, cls.sicher = cls.mounts
            cls.quelle = os.path.join(cls.hilfsordner, "Daten")
            os.makedirs(cls.quelle)
            with open(os.path.join(cls.quelle, "notes.txt"), "wb") as f:
                f.write(b"scene 12, take 3\n" * 100)
            super().setUpClass()
        except Exception:
            nachher_stoppen(cls)
            raise

    # ---- helpers ----

    def zustand(self):
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        return antwort["v"]

    def oeffnen(self):
        if self.sichtbar("drawer"):
            self.klick("drawerClose")
        self.js("return refresh();")
        self.klick("settingsBtn")
        self.warte_sichtbar("drawer")

    def angehakt(self):
        return self.js("return Array.from(document.querySelectorAll('#cfgHashes input:checked')).map((b) => b.value);")

    def backup_zeilen(self):
        return self.js("return Array.from(document.querySelectorAll('#cfgBackups .pick code'))"
                       ".map((c) => c.textContent.replace(/\\u200e/g, ''));")

    def karte_fertig(self):
        """True once a tile reached a final state; names a data folder if the page asks."""
        if self.sichtbar("assign"):
            self.js("document.getElementById('assignName').value = 'Data';"
                    "document.getElementById('assignOk').click();")
        return self.js("return Array.from(cards.values()).some((k) => "
                       "['done', 'single', 'warn'].includes(k.state));")

    def speichern(self):
        self.js("document.getElementById('cfgSave').scrollIntoView();")
        self.klick("cfgSave")

    # ---- tests ----

    def test_1_without_a_project_only_the_switches_and_checksums_are_offered(self):
        self.js("state.config.sha256 = true; state.config.pruefsummen = ['md5'];")
        self.klick("settingsBtn")
        self.warte_sichtbar("drawer")
        for verborgen in ("cfgProjekt", "cfgLoeschen", "cfgNotiz", "cfgPruefen", "cfgError", "cfgFinalCut"):
            self.assertFalse(self.sichtbar(verborgen), verborgen)
        self.assertEqual(self.text("cfgSave"), "Save")
        self.assertEqual(self.angehakt(), ["md5", "sha256"])

        # Frame.io: the switch keeps its saved value, locked, with the coming-soon text.
        self.assertFalse(self.el("cfgFrameio").is_enabled())
        self.assertFalse(self.el("cfgFrameio").is_selected())
        self.assertEqual(self.text("fioStatus"), "Coming soon: every verified card straight to your Frame.io "
                                                 "project, sorted by production, operator and card.")
        self.assertFalse(self.sichtbar("fioConnect"))
        self.assertFalse(self.sichtbar("fioProjekt"))

        self.js("document.querySelector('#cfgHashes input[value=\"xxh64\"]').click();")

        # The logo: its file name shows, the whole path is the tooltip; Remove takes it away again.
        logo = os.path.join(self.hilfsordner, "Logos", "studio logo.png")
        self.waehler.antworten([logo])
        self.klick("cfgLogoWahl")
        warten(lambda: self.text("cfgLogo") == "studio logo.png", 10)
        self.assertEqual(self.text("cfgLogo"), "studio logo.png")
        self.assertEqual(self.el("cfgLogo").get_attribute("title"), logo)
        aufruf = self.waehler.aufrufe()[-1]
        self.assertEqual(aufruf["titel"], "Choose your logo")
        self.assertFalse(aufruf["optionen"].get("directory"))
        self.assertIn("Logo", json.dumps(aufruf["optionen"].get("filters")))
        self.assertTrue(self.sichtbar("cfgLogoWeg"))
        self.klick("cfgLogoWeg")
        self.assertEqual(self.text("cfgLogo"), "No logo")
        self.assertFalse(self.sichtbar("cfgLogoWeg"))
        self.waehler.antworten([logo])
        self.klick("cfgLogoWahl")
        warten(lambda: self.text("cfgLogo") == "studio logo.png", 10)
        self.speichern()
        self.toast_warten("Saved")
        self.assertFalse(self.sichtbar("drawer"))
        cfg = self.zustand()["config"]
        self.assertEqual(cfg["pruefsummen"], ["md5", "sha256", "xxh64"])
        self.assertEqual(cfg["bericht_logo"], logo)
        self.assertFalse(cfg["sha256"])

        # Notifications turned on ask for one test notification; saving again with them on, for none.
        self.js("window.__befehle = []; if (!window.__echt) { window.__echt = befehl;"
                " befehl = (name, args) => { window.__befehle.push(name); return window.__echt(name, args); }; }")
        self.oeffnen()
        self.assertFalse(self.el("cfgNotify").is_selected())
        self.klick("cfgNotify")
        self.speichern()
        self.toast_warten("Saved")
        self.assertTrue(self.zustand()["config"]["notifications"])
        self.oeffnen()
        self.assertTrue(self.el("cfgNotify").is_selected())
        self.speichern()
        warten(lambda: self.js("return window.__befehle.filter((n) => n === 'set_config').length;") == 2, 10)
        warten(lambda: not self.sichtbar("drawer"), 10)
        befehle = self.js("return window.__befehle;")
        self.assertEqual(befehle.count("set_config"), 2, befehle)
        self.assertEqual(befehle.count("mitteilung_test"), 1, befehle)
        self.oeffnen()  # off again, for the question of a new production
        self.klick("cfgNotify")
        self.speichern()
        warten(lambda: not self.zustand()["config"]["notifications"], 10)
        self.assertFalse(self.zustand()["config"]["notifications"])

        # Closing without saving drops the edits.
        self.oeffnen()
        self.js("document.querySelector('#cfgHashes input[value=\"md5\"]').click();")
        self.klick("drawerClose")
        self.oeffnen()
        self.assertEqual(self.angehakt(), ["md5", "sha256", "xxh64"])
        self.klick("drawerClose")

    def test_2_cameras_are_renamed_and_forgotten(self):
        self.oeffnen()
        warten(lambda: self.js("return document.querySelectorAll('#cameras .camera').length;") == 2, 10)
        zeilen = self.js("return Array.from(document.querySelectorAll('#cameras .camera')).map((c) => "
                         "[c.querySelector('input').value, c.querySelector('.label').textContent]);")
        self.assertEqual(zeilen, [["Ilvy", "Sony FX6 · SN 4012345"], ["Orvik", "Canon EOS C70 · SN 0123456"]])

        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        eingabe = self.driver.find_elements(By.CSS_SELECTOR, "#cameras .camera input")[1]
        eingabe.clear()
        eingabe.send_keys("  Mira ", Keys.TAB)
        self.toast_warten("Operator updated")
        warten(lambda: [k["operator"] for k in self.aufrufen("list_cameras")["v"]] == ["Ilvy", "Mira"], 10)
        self.assertEqual([k["operator"] for k in self.aufrufen("list_cameras")["v"]], ["Ilvy", "Mira"])

        self.driver.find_elements(By.CSS_SELECTOR, "#cameras .camera button")[0].click()
        self.frage_beantworten("Forget camera “Sony FX6 · SN 4012345”?", True)
        warten(lambda: self.js("return document.querySelectorAll('#cameras .camera').length;") == 1, 10)
        self.assertEqual([k["key"] for k in self.aufrufen("list_cameras")["v"]], ["canon-0123456"])
        self.klick("drawerClose")

    def test_3_a_new_project_waits_until_start_backing_up(self):
        neu = self.aufrufen("projekt_anlegen", {"projekt": {
            "name": "Townhall", "dest_a": self.haupt, "backups": [], "benennung": "operator",
            "ordner": "", "angelegt": ""}})
        self.assertTrue(neu["ok"], neu)
        gesichert = self.aufrufen("ordner_sichern", {"pfade": [self.quelle]})
        self.assertTrue(gesichert["ok"], gesichert)
        self.js("return refresh();")
        self.warte_text("bannerBtn", "Review settings")
        self.klick("bannerBtn")
        self.warte_sichtbar("drawer")
        self.assertTrue(self.sichtbar("cfgPruefen"))
        self.assertTrue(self.sichtbar("cfgProjekt"))
        self.assertEqual(self.text("cfgSave"), "Start backing up")
        self.assertEqual(self.el("cfgProduction").get_attribute("value"), "Townhall")
        self.assertEqual(self.js("return document.getElementById('drawer').scrollTop;"), 0)
        self.bild_ohne_toast("einstellungen_oben.png")
        self.js("document.getElementById('drawer').scrollTop = 1e6;")
        self.bild_ohne_toast("einstellungen_unten.png")

        # No backup: the safe answer keeps the drawer open and stores nothing.
        self.speichern()
        self.frage_beantworten("Back up without a second copy?", False)
        self.assertTrue(self.sichtbar("drawer"))
        self.assertFalse(self.zustand()["bestaetigt"])

        # Backups: a path is listed once; Remove takes exactly its row.
        for pfad in (self.sicher, self.sicher, self.quelle):
            self.waehler.antworten([pfad])
            n = len(self.waehler.aufrufe())
            self.klick("cfgAddB")
            warten(lambda: len(self.waehler.aufrufe()) > n, 10)
            warten(lambda: pfad in self.backup_zeilen(), 10)
        self.assertEqual(self.waehler.aufrufe()[-1]["titel"], "Choose backup folder")
        self.assertEqual(self.backup_zeilen(), [self.sicher, self.quelle])
        self.js("document.querySelectorAll('#cfgBackups .pick button')[1].click();")
        self.assertEqual(self.backup_zeilen(), [self.sicher])

        # A failed save shows its text and keeps the draft; the corrected one is stored.
        auf_sicher = os.path.join(self.sicher, "Haupt")
        os.makedirs(auf_sicher)
        self.waehler.antworten([auf_sicher])
        self.js("document.querySelector('#drawer [data-pick=\"a\"]').click();")
        warten(lambda: self.text("cfgA").replace("\u200e", "") == auf_sicher, 10)
        self.speichern()
        self.warte_sichtbar("cfgError")
        self.assertEqual(self.text("cfgError"),
                         f"{auf_sicher} and {self.sicher} are on the same disk – every copy needs its own disk")
        self.assertTrue(self.sichtbar("drawer"))
        self.assertFalse(self.sichtbar("toast") and self.text("toast") == "Saved")
        self.assertFalse(self.zustand()["bestaetigt"])

        self.waehler.antworten([self.haupt])
        self.js("document.querySelector('#drawer [data-pick=\"a\"]').click();")
        warten(lambda: self.text("cfgA").replace("\u200e", "") == self.haupt, 10)
        self.toasts_merken()
        self.speichern()
        self.toast_gesehen("Saved")
        self.assertFalse(self.sichtbar("drawer"))
        z = self.zustand()
        self.assertTrue(z["bestaetigt"])
        self.assertEqual(z["config"]["dest_a"], self.haupt)
        self.assertEqual(z["config"]["backups"], [self.sicher])

        # The waiting card starts and is saved.
        self.assertTrue(warten(self.karte_fertig, 90), self.js("return Array.from(cards.values());"))
        self.oeffnen()
        self.assertEqual(self.text("cfgSave"), "Save")
        self.assertFalse(self.sichtbar("cfgPruefen"))
        self.klick("drawerClose")

    def test_4_three_questions_before_a_new_production_is_saved(self):
        self.oeffnen()  # the drawer holds Townhall's settings ...
        harbour = {"projekt": {"name": "Harbour", "dest_a": self.haupt, "backups": [self.sicher],
                               "benennung": "camera", "ordner": "", "angelegt": ""}}
        angelegt = warten(lambda: self.aufrufen("projekt_anlegen", harbour)["ok"], 60, 1.0)
        self.assertTrue(angelegt, "Harbour could not be created")
        self.js("return refresh();")  # ... while Harbour became the current project
        self.assertTrue(self.sichtbar("drawer"))
        self.assertEqual(self.el("cfgProduction").get_attribute("value"), "Townhall")
        self.speichern()
        self.frage_beantworten("Start new production “Townhall”?", False)
        self.assertTrue(self.sichtbar("drawer"))
        self.assertFalse(self.zustand()["bestaetigt"])

        self.js("window.__vor_dem_laden = true;")
        self.speichern()
        self.frage_beantworten("Start new production “Townhall”?", True)
        self.frage_beantworten("Turn on notifications?", True)
        # The production changed: the page loads afresh.
        self.assertTrue(warten(lambda: self.js("return window.__vor_dem_laden !== true;"), 20))
        self.seite_bereit()
        z = self.zustand()
        self.assertEqual(z["config"]["production"], "Harbour")
        self.assertTrue(z["bestaetigt"])
        self.assertTrue(z["config"]["notifications"])

    def test_5_deleting_needs_the_typed_word(self):
        self.assertTrue(self.aufrufen("projekt_oeffnen", {"name": "Townhall"})["ok"])
        footage = os.path.join(self.haupt, "Townhall", "Ilvy", "A001.MOV")
        os.makedirs(os.path.dirname(footage), exist_ok=True)
        with open(footage, "wb") as f:
            f.write(b"clip")
        self.oeffnen()
        self.assertTrue(self.sichtbar("cfgLoeschen"))
        self.js("document.getElementById('cfgDelete').scrollIntoView();")
        self.klick("cfgDelete")
        self.warte_sichtbar("delProj")
        self.assertEqual(self.text("delProjName"), "Townhall")
        karten = self.text("delProjKarten")
        self.assertTrue(karten == "no cards yet" or karten.startswith("1 card saved and verified · "), karten)
        self.assertFalse(self.el("delProjYes").is_enabled())

        # What goes with the card log is every entry, counted by its standing as the
        # back end answers it: never "1 card" for a log of two.
        faelle = [
            ([], "no cards yet"),
            ([{"stand": "verifiziert", "karten": 1, "bytes": 6.9e6}], "1 card saved and verified · 6.9 MB"),
            ([{"stand": "verifiziert", "karten": 1, "bytes": 6.9e6},
              {"stand": "nicht_auf_medium", "karten": 1, "bytes": 3.1e6}],
             "2 cards – 1 saved and verified (6.9 MB) · 1 copied, not verified on the medium (3.1 MB)"),
            ([{"stand": "nicht_auf_medium", "karten": 2, "bytes": 2e9}],
             "2 cards copied, not verified on the medium · 2.0 GB"),
            ([{"stand": "beanstandet", "karten": 1, "bytes": 1e9}, {"stand": "fehler", "karten": 2, "bytes": 0}],
             "3 cards – 1 changed on a drive (1.0 GB) · 2 failed"),
        ]
        self.js("window.__ladeProjekte = ladeProjekte;")
        try:
            for kartenlog, text in faelle:
                with self.subTest(text=text):
                    self.klick("delProjNo")
                    self.js("const log = arguments[0];"
                            "ladeProjekte = async () => [{name: 'Townhall', karten: 0, kartenlog: log}];", kartenlog)
                    self.klick("cfgDelete")
                    self.warte_sichtbar("delProj")
                    self.assertEqual(self.text("delProjKarten"), text)
        finally:
            self.js("ladeProjekte = window.__ladeProjekte;")

        from selenium.webdriver.common.keys import Keys
        eingabe = self.el("delProjInput")
        eingabe.send_keys("delete")
        self.assertFalse(self.el("delProjYes").is_enabled())
        eingabe.send_keys(Keys.ENTER)
        self.assertTrue(self.sichtbar("delProj"))
        eingabe.clear()
        eingabe.send_keys("DELETE ")
        self.assertTrue(self.el("delProjYes").is_enabled())
        eingabe.send_keys(Keys.ENTER)
        self.toast_warten("“Townhall” deleted – your files on the drives are untouched")
        self.assertFalse(self.sichtbar("delProj"))
        self.assertFalse(self.sichtbar("drawer"))
        self.warte_sichtbar("projects")
        namen = [p["name"] for p in self.aufrufen("projekte")["v"]]
        self.assertNotIn("Townhall", namen)
        self.assertTrue(os.path.isfile(footage))

    def test_6_phone_pairing_shows_the_code_as_an_image_and_unpairs_on_the_second_click(self):
        self.oeffnen()
        warten(lambda: self.text("compStatus") != "", 10)
        self.assertEqual(self.text("compStatus"), "Follow your cards on the iPhone and Apple Watch, even away from this computer.")
        self.assertEqual(self.text("compPair"), "Pair iPhone")
        self.assertFalse(self.sichtbar("compUnpair"))

        self.js("document.getElementById('compPair').scrollIntoView();")
        self.klick("compPair")
        self.warte_sichtbar("compQr")
        self.assertEqual(self.text("compStatus"), "Waiting for your iPhone …")
        bild = self.js("const b = document.getElementById('compQrBild');"
                       "const i = b.querySelector('img');"
                       "return {svg: b.querySelectorAll('svg').length, kinder: b.children.length,"
                       " tag: i && i.tagName, src: i ? i.getAttribute('src').slice(0, 24) : '',"
                       " geladen: !!i && i.complete && i.naturalWidth > 0};")
        self.assertEqual(bild["svg"], 0)
        self.assertEqual(bild["kinder"], 1)
        self.assertEqual(bild["src"], "data:image/svg+xml;chars")
        warten(lambda: self.js("const i = document.querySelector('#compQrBild img');"
                               "return i.complete && i.naturalWidth > 0;"), 10)
        self.assertTrue(self.js("return document.querySelector('#compQrBild img').naturalWidth > 0;"))
        self.assertTrue(self.dienst.gesehen("/api/relay.php?a=register"))
        self.assertTrue(self.sichtbar("compUnpair"))

        # A second pairing replaces the code; drawn again, the section offers another iPhone.
        erstes = self.js("return document.querySelector('#compQrBild img').src;")
        self.klick("compPair")
        warten(lambda: self.js("const i = document.querySelector('#compQrBild img');"
                               "return !!i && i.src !== arguments[0];", erstes), 10)
        self.assertEqual(self.js("return document.getElementById('compQrBild').children.length;"), 1)
        self.assertNotEqual(self.js("return document.querySelector('#compQrBild img').src;"), erstes)
        self.oeffnen()
        self.warte_text("compPair", "Pair another iPhone", 10)
        status = self.aufrufen("companion_status")["v"]
        self.assertTrue(status["gekoppelt"])
        self.assertEqual(self.text("compStatus"),
                         "Paired. ovrel sends card progress to your iPhone and Apple Watch." if status["sendet"]
                         else "Paired, but not sending right now.")
        self.assertFalse(self.sichtbar("compQr"))
        self.assertTrue(self.sichtbar("compUnpair"))
        self.js("document.getElementById('compUnpair').scrollIntoView();")

        self.klick("compUnpair")
        self.assertEqual(self.text("compUnpair"), "Click again to unpair")
        self.assertFalse(self.dienst.gesehen("/api/relay.php?a=reset"))
        self.klick("compUnpair")
        self.toast_warten("All devices unpaired")
        self.warte_sichtbar("compUnpair", False)
        self.assertFalse(self.sichtbar("compQr"))
        self.assertTrue(self.dienst.gesehen("/api/relay.php?a=reset"))
        self.assertFalse(self.aufrufen("companion_status")["v"]["gekoppelt"])
        self.klick("drawerClose")

    def test_7_a_camera_renamed_to_nothing_is_forgotten_but_its_row_stays(self):
        self.oeffnen()
        warten(lambda: self.js("return document.querySelectorAll('#cameras .camera').length;") == 1, 10)
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        eingabe = self.driver.find_element(By.CSS_SELECTOR, "#cameras .camera input")
        eingabe.clear()
        eingabe.send_keys("   ", Keys.TAB)
        nach_kamera = self.zustand()["config"].get("benennung") == "camera"
        self.toast_warten("Camera name updated" if nach_kamera else "Operator updated")
        warten(lambda: self.aufrufen("list_cameras")["v"] == [], 10)
        self.assertEqual(self.aufrufen("list_cameras")["v"], [])
        self.assertEqual(self.js("return document.querySelectorAll('#cameras .camera').length;"), 1)
        self.oeffnen()
        warten(lambda: self.text("cameras") == "No cameras yet.", 10)
        self.assertEqual(self.text("cameras"), "No cameras yet.")
        self.klick("drawerClose")


if __name__ == "__main__":
    unittest.main()
