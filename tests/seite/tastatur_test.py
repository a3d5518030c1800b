#!/usr/bin/env python3
"""The page on a Linux desktop, through the real window and real X key events:
every dialog and the settings drawer take the focus when they open, keep Tab
and Shift+Tab inside, close with Escape (the confirm dialog does not) and give
the focus back; nothing behind a dialog's veil takes a key. axe-core finds no
serious or critical problem in any view or dialog at 1100×720 and 720×480.
The window has an icon and no context menu; the footer cuts no indicator but
the destination line; New project reopens at its top; an error line goes when
its field changes; a finished live tile offers Show in Files and a resumed
card's tile replaces its interrupted one; the Linux words.
Usage: tastatur_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenster import ARTEFAKTE, Fensterlauf, warten  # noqa: E402
import seite_hilfe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
# scripts/setup installs axe-core into the build folder, beside the artefacts.
AXE = os.path.join(os.path.dirname(ARTEFAKTE), "axe", "node_modules", "axe-core", "axe.min.js")
GROESSEN = ((1100, 720), (720, 480))
FINGERABDRUCK = "0123456789abcdef"


class Tastatur(Fensterlauf):
    nur_eigene_laufwerke = True

    @classmethod
    def vorbereiten(cls, daten):
        # The project's drive: a file system of its own (a folder on the system
        # disk is no destination), mounted before the program starts so that its
        # mount namespace holds it.
        cls.laufwerke = tempfile.mkdtemp(prefix="ovrel-tastatur-")
        cls.a = seite_hilfe.Tmpfs(os.path.join(cls.laufwerke, "A"))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.a.weg()
        shutil.rmtree(cls.laufwerke, ignore_errors=True)

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(AXE):
            raise RuntimeError(f"axe-core is missing at {AXE}: scripts/setup installs it")
        with open(AXE, encoding="utf-8") as f:
            cls.axe = f.read()
        super().setUpClass()
        cls.fenster_id = warten(lambda: (subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^ovrel$"], env=cls.env, capture_output=True,
            text=True).stdout.split() or [None])[0], 20)
        cls.driver.set_window_size(*GROESSEN[0])
        warten(lambda: cls.driver.execute_script(
            "return typeof state !== 'undefined' && !!state && !document.body.classList.contains('laedt');"), 30)

    # ---- helpers ----

    def js(self, skript, *args):
        return self.driver.execute_script(skript, *args)

    def sichtbar(self, id_):
        return self.js("const e = document.getElementById(arguments[0]); return !!e && !e.hidden && "
                       "e.getClientRects().length > 0;", id_)

    def aktiv(self):
        """The id of the focused element, or its text when it has none."""
        return self.js("const a = document.activeElement; return a ? (a.id || a.textContent.trim()) : null;")

    def tasten(self, *tasten):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.fenster_id, "key", "--delay", "40", *tasten],
                       env=self.env, check=True)
        time.sleep(0.15)

    def fokus_auf(self, id_):
        self.js("document.getElementById(arguments[0]).focus();", id_)
        self.assertEqual(self.aktiv(), id_)

    def groesse(self, breite, hoehe):
        self.driver.set_window_size(breite, hoehe)
        self.assertTrue(warten(lambda: self.js("return [innerWidth, innerHeight];") == [breite, hoehe], 10),
                        self.js("return [innerWidth, innerHeight];"))

    def axe_pruefen(self, ansicht):
        """axe-core in both window sizes; serious and critical findings fail."""
        if not self.js("return !!window.axe;"):
            self.js(self.axe + "\n;return 1;")
        for breite, hoehe in GROESSEN:
            self.groesse(breite, hoehe)
            time.sleep(0.3)  # dialogs and the drawer finish their entrance
            ergebnis = self.driver.execute_async_script(
                "const fertig = arguments[arguments.length - 1];"
                "axe.run(document, {resultTypes: ['violations']}).then((r) => fertig({"
                " regeln: r.passes.length + r.violations.length + r.incomplete.length,"
                " kontrast: r.passes.some((p) => p.id === 'color-contrast'),"
                " funde: r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => ({"
                " id: v.id, impact: v.impact,"
                " knoten: v.nodes.slice(0, 4).map((n) => n.target.join(' ') + ': ' + n.failureSummary)}))}),"
                "(e) => fertig({regeln: 0, funde: [{id: 'axe failed', knoten: [String(e)]}]}));")
            with self.subTest(ansicht=ansicht, groesse=f"{breite}x{hoehe}"):
                self.assertEqual(ergebnis["funde"], [], json.dumps(ergebnis["funde"], indent=1, ensure_ascii=False))
                self.assertGreater(ergebnis["regeln"], 10)
                self.assertTrue(ergebnis["kontrast"], "axe checked no text contrast")
        self.groesse(*GROESSEN[0])

    def fokus_aufzeichnen(self):
        self.js("window.__fokus = []; if (!window.__fokusHoerer) { window.__fokusHoerer = 1;"
                " document.addEventListener('focusin', (e) => window.__fokus.push(e.target)); }")

    def dialog_pruefen(self, ebene, oeffnen, zurueck, erster, escape=True, schliessen=None):
        """Focus on `zurueck`, open by `oeffnen` (a function), focus in on `erster`, a Tab
        round and a Shift+Tab inside, nothing behind it focusable or clickable, the axe
        check, then Escape (or `schliessen`) and the focus back on `zurueck`."""
        self.fokus_auf(zurueck)
        oeffnen()
        self.assertTrue(warten(lambda: self.sichtbar(ebene)), ebene)
        self.assertTrue(warten(lambda: self.aktiv() == erster, 5), f"{ebene}: focus on {self.aktiv()}")
        ziele = self.js(
            "return [...document.getElementById(arguments[0]).querySelectorAll('button, input, select, textarea, [tabindex]')]"
            ".filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length && !e.closest('[hidden]')).length;",
            ebene)
        self.fokus_aufzeichnen()
        self.tasten(*["Tab"] * (ziele + 1))
        warten(lambda: self.js("return window.__fokus.length;") >= ziele + 1, 5)
        runde = self.js("const alle = [...document.getElementsByTagName('*')];"
                        "return window.__fokus.map((e) => [alle.indexOf(e), !!e.closest('#' + arguments[0])]);", ebene)
        self.assertTrue(runde and all(drin for _, drin in runde), f"{ebene}: Tab left it: {runde}")
        self.assertGreaterEqual(len(runde), min(ziele, 2), f"{ebene}: Tab did not move: {runde}")
        alle = self.js("const alle = [...document.getElementsByTagName('*')];"
                       "return [...document.getElementById(arguments[0]).querySelectorAll('button, input, select, textarea, [tabindex]')]"
                       ".filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length && !e.closest('[hidden]'))"
                       ".map((e) => [alle.indexOf(e), e.outerHTML.slice(0, 60)]);", ebene)
        self.assertEqual(len({n for n, _ in runde}), ziele, f"{ebene}: not a full round of {ziele}: {runde} {alle}")
        vorher = self.aktiv()
        self.tasten("shift+Tab")
        self.assertTrue(self.js("return !!document.activeElement.closest('#' + arguments[0]);", ebene),
                        f"{ebene}: Shift+Tab left it for {self.aktiv()}")
        self.tasten("Tab")
        self.assertEqual(self.aktiv(), vorher, f"{ebene}: Tab after Shift+Tab")
        if ebene != "drawer":
            self.assertTrue(self.js("return ['header', 'main', 'footer'].every((s) => "
                                    "document.querySelector(s).closest('[inert]'));"), f"{ebene}: page not inert")
        self.axe_pruefen(ebene)
        if escape:
            self.tasten("Escape")
        else:
            self.tasten("Escape")
            self.assertTrue(self.sichtbar(ebene), f"{ebene}: Escape answered the question")
            schliessen()
        self.assertTrue(warten(lambda: not self.sichtbar(ebene), 5), f"{ebene}: still open")
        self.assertTrue(warten(lambda: self.aktiv() == zurueck, 5), f"{ebene}: focus went to {self.aktiv()}")
        self.assertFalse(self.js("return !!document.querySelector('[inert]');"))

    def projekt(self):
        """An open, confirmed project on a folder of the test."""
        if self.aufrufen("get_state")["v"]["projekt_offen"]:
            return
        ziel = self.a.pfad
        projekt = {"name": "Harbour Night", "dest_a": ziel, "backups": [], "benennung": "operator",
                   "ordner": "{name}/{name}_Card {card}", "angelegt": ""}
        self.assertTrue(self.aufrufen("projekt_anlegen", {"projekt": projekt})["ok"])
        self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])
        self.js("refresh();")
        self.assertTrue(warten(lambda: self.sichtbar("exportBox")))

    # ---- the window ----

    def test_1_fenster_symbol_kontextmenue_und_linux_kopf(self):
        eigenschaft = subprocess.run(["xprop", "-id", self.fenster_id, "_NET_WM_ICON"], env=self.env,
                                     capture_output=True, text=True).stdout
        self.assertIn("Icon (", eigenschaft, eigenschaft[:200])

        def menues():
            baum = subprocess.run(["xwininfo", "-root", "-children"], env=self.env, capture_output=True,
                                  text=True).stdout
            return len([z for z in baum.splitlines() if z.strip().startswith("0x")])

        geometrie = dict(z.split("=") for z in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", self.fenster_id], env=self.env, capture_output=True,
            text=True).stdout.split())
        vorher = menues()
        x, y = int(geometrie["X"]) + 550, int(geometrie["Y"]) + 400
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"], env=self.env, check=True)
        time.sleep(0.8)
        self.bild("tastatur_rechtsklick.png")
        self.assertEqual(menues(), vorher, "a right-click opened a window (the web view's menu)")
        self.tasten("Escape")

        self.assertEqual(self.js("return getComputedStyle(document.querySelector('header')).paddingLeft;"), "16px")
        # While the first state is on its way, neither screen shows.
        self.js("document.body.classList.add('laedt');")
        try:
            self.assertFalse(self.sichtbar("projects") or self.sichtbar("empty") or self.sichtbar("settingsBtn"))
        finally:
            self.js("document.body.classList.remove('laedt');")

    # ---- projects overview, New project, feedback, Choose project ----

    def test_2_uebersicht_neues_projekt_und_rueckmeldung(self):
        seite_hilfe.einbinden(self)
        self.assertTrue(warten(lambda: self.sichtbar("projects")))
        self.axe_pruefen("projects")

        # Opened by Enter on its button; the name field takes the focus.
        def per_enter():
            self.tasten("Return")
        self.dialog_pruefen("newProj", per_enter, "newProject", "npName")

        # An error line goes with the next change of its field.
        self.fokus_auf("newProject")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.aktiv() == "npName"))
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.sichtbar("npError")))
        self.assertEqual(self.js("return $('npError').textContent;"), "Please name the project")
        self.tasten("H")
        self.assertFalse(self.sichtbar("npError"))
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.js("return $('npError').textContent;") == "Please choose a main drive"))
        self.js("__halt.antworten['plugin:dialog|open'] = arguments[0];", self.tmp)
        self.js("$('npPickA').click();")
        self.assertTrue(warten(lambda: not self.sichtbar("npError")))

        # Scrolled down and cancelled, it reopens at its top.
        self.groesse(720, 480)
        self.js("$('newProj').querySelector('.dialog').scrollTop = 10000;")
        self.assertGreater(self.js("return $('newProj').querySelector('.dialog').scrollTop;"), 0)
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("newProj")))
        self.fokus_auf("newProject")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.sichtbar("newProj")))
        time.sleep(0.3)
        self.assertEqual(self.js("return $('newProj').querySelector('.dialog').scrollTop;"), 0)
        oben = self.js("const d = $('newProj').querySelector('.dialog').getBoundingClientRect();"
                       "const h = $('newProj').querySelector('h2').getBoundingClientRect();"
                       "const l = $('npName').closest('label').getBoundingClientRect();"
                       "return h.top >= d.top && l.top >= d.top && l.bottom <= d.bottom;")
        self.assertTrue(oben, "heading or name label above the visible area")
        self.bild("neues_projekt_wieder_offen.png")
        self.tasten("Escape")
        self.groesse(*GROESSEN[0])
        self.js("delete __halt.antworten['plugin:dialog|open'];")

        self.js("__halt.antworten['feedback_info'] = 'ovrel 0 · Linux';")
        self.dialog_pruefen("feedback", lambda: self.tasten("Return"), "feedbackBtn", "feedbackText")

        # Choose project: a project to choose needs one; Later (Escape) drops the waiting card.
        self.js("__halt.antworten['projektwahl_abbrechen'] = null;")
        self.dialog_pruefen("chooseProj", lambda: self.js(
            "window.__ovrel_ereignis('projekt_waehlen', {label: 'A001', volume: '/media/x/A001'});"),
            "newProject", "cpNew")
        self.assertIn("projektwahl_abbrechen", self.js("return __halt.gesendet.map((n) => n.cmd);"))

    # ---- the card area: New camera, the drive check, the confirm dialog, the drawer ----

    def test_3_kartenbereich_dialoge_und_einstellungen(self):
        self.projekt()
        seite_hilfe.einbinden(self)
        self.axe_pruefen("cards")

        # Enter in New camera stays in it: the card-log menu behind it does not open.
        self.js("__halt.antworten['cancel_assign'] = null;")
        self.fokus_auf("exportBtn")
        self.js("window.__ovrel_ereignis('unknown_camera', {key: 'k1', label: 'Maker FX6 · 1234', volume: '/media/x/B'});")
        self.assertTrue(warten(lambda: self.aktiv() == "assignName"))
        self.tasten("Return")
        self.assertTrue(self.sichtbar("assign"))
        self.assertTrue(self.js("return $('exportMenu').hidden;"), "Enter opened the card-log menu behind")
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("assign")))
        self.dialog_pruefen("assign", lambda: self.js(
            "window.__ovrel_ereignis('unknown_camera', {key: 'k2', label: 'Maker FX6 · 1234', volume: '/media/x/C'});"),
            "exportBtn", "assignName")

        self.dialog_pruefen("check", lambda: self.js(
            "window.__ovrel_ereignis('check', {state: 'done', result: {karten: [{name: 'A001', ok: true}],"
            " dateien: 3, bytes: 3000}});"), "checkBtn", "checkClose")

        self.js("window.__antwort = null;")
        self.dialog_pruefen("ask", lambda: self.js(
            "ask({title: 'Really?', safe: true}).then((a) => { window.__antwort = a; });"),
            "folderBtn", "askNo", escape=False, schliessen=lambda: self.js("$('askNo').click();"))
        self.assertIs(self.js("return window.__antwort;"), False)

        # The drawer, opened by Enter on Settings; Delete project on top of it.
        self.dialog_pruefen("drawer", lambda: self.tasten("Return"), "settingsBtn", "drawerClose")
        self.fokus_auf("settingsBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.sichtbar("drawer")))
        self.bild("einstellungen_tastatur.png")
        self.js("$('cfgDelete').scrollIntoView();")
        self.dialog_pruefen("delProj", lambda: self.tasten("Return"), "cfgDelete", "delProjInput")
        self.assertTrue(self.sichtbar("drawer"))
        # An unchecked box stands out from the drawer; a focused one shows a ring.
        rand = self.js("const s = getComputedStyle($('cfgEject')); return [s.borderTopColor, s.borderTopWidth];")
        self.assertEqual(rand, ["rgb(124, 138, 130)", "2px"])
        self.assertEqual(self.js("return getComputedStyle($('cfgProduction')).borderTopColor;"), "rgb(98, 112, 104)")
        self.fokus_auf("cfgEject")
        self.tasten("shift+Tab", "Tab")
        warten(lambda: self.js("return document.activeElement === $('cfgEject') && $('cfgEject').matches(':focus-visible');"), 5)
        self.assertEqual(self.js("return getComputedStyle($('cfgEject')).outlineStyle;"), "solid", self.aktiv())
        self.js("$('cfgHashes').querySelector('input').click(); $('cfgEject').scrollIntoView({block: 'center'});")
        self.bild("einstellungen_schalter.png")
        # The drawer's error line goes with the next change.
        self.js("speicherFehler('Main drive not found');")
        self.assertTrue(self.sichtbar("cfgError"))
        self.tasten("space")
        self.assertFalse(self.sichtbar("cfgError"))
        self.js("$('drawer').scrollTop = 0;")
        self.bild("einstellungen_offen.png")
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("drawer")))
        self.assertEqual(self.aktiv(), "settingsBtn")

    # ---- footer, tiles and the Linux words ----

    def test_4_fusszeile_kacheln_und_linux_worte(self):
        self.projekt()
        seite_hilfe.einbinden(self)
        # A full footer at the narrowest window: only the destination line and the Frame.io indicator give way.
        zustand = self.aufrufen("get_state")["v"]
        zustand["config"]["backups"] = ["/media/wrangler/Backup Drive With A Long Name"]
        zustand["config"]["dest_a"] = "/media/wrangler/Main Drive With A Long Name"
        zustand["platz"] = {"platten": [{"name": "Main", "frei": 900e9}, {"name": "Backup", "frei": 800e9}],
                            "karte": 64e9, "karten": 12, "engpass": "Backup"}
        zustand["entries"] = [{"fingerprint": FINGERABDRUCK, "started": "2026-12-01 10:00:00", "status": {"Fehler": "Interrupted"},
                               "operator": "Ilvy", "card_no": 2, "device": "A002", "dest_a": "/x/Ilvy_Card 02",
                               "files": 0, "bytes": 0, "finished": ""}]
        self.js("__halt.antworten['get_state'] = arguments[0];", zustand)
        self.js("refresh().then(() => { kachelnAufraeumen(); ladeVerlauf(); render(); });")
        self.assertTrue(warten(lambda: self.js("return [...cards.values()].some((k) => k.history);")))
        self.js("window.__ovrel_ereignis('sync', {state: 'ok', waiting: 0});"
                "window.__ovrel_ereignis('frameio', {state: 'uploading', card: 'Ilvy · Card 02', progress: 0.5});")
        self.groesse(720, 480)
        time.sleep(0.3)
        masse = self.js("return ['dests', 'summary', 'space', 'sync', 'fio', 'version'].map((id) => { const e = $(id);"
                        " return [id, !e.hidden, e.scrollWidth, e.clientWidth]; });")
        for id_, gezeigt, voll, breite in masse:
            with self.subTest(item=id_):
                if id_ in ("dests", "fio"):
                    self.assertGreaterEqual(breite, 80 if gezeigt else 0)
                elif gezeigt:
                    self.assertLessEqual(voll, breite, f"{id_} is cut")
        self.assertTrue(self.sichtbar("space"))
        self.assertEqual(self.js("return $('space').textContent;"), "Room for ~12 cards (Backup)")
        self.bild("tastatur_fusszeile_720.png")
        self.groesse(*GROESSEN[0])

        # A resumed card's live tile replaces its interrupted one; once done it offers Show in Files.
        self.js("window.__ovrel_ereignis('card', {id: 'vol:/media/x/A002', state: 'copying', operator: 'Ilvy',"
                " card_no: 2, progress: 0.1, volume: 'A002'});"
                "window.__ovrel_ereignis('card_id', {from: 'vol:/media/x/A002', to: arguments[0]});", FINGERABDRUCK)
        self.assertTrue(warten(lambda: not self.js("return [...cards.values()].some((k) => k.history);")),
                        self.js("return [...cards.keys()];"))
        zustand["entries"][0]["status"] = "Verifiziert"
        zustand["entries"][0].update(files=3, bytes=3000, finished="2026-12-01 10:05:00")
        self.js("__halt.antworten['get_state'] = arguments[0];", zustand)
        self.js("window.__ovrel_ereignis('card', {id: arguments[0], state: 'single', operator: 'Ilvy', card_no: 2,"
                " progress: 1, volume: 'A002'});", FINGERABDRUCK)
        self.assertTrue(warten(lambda: self.js("return [...document.querySelectorAll('#grid .tile button')]"
                                               ".map((b) => b.textContent);") == ["Show in Files"]))
        self.js("__halt.antworten['reveal'] = null; document.querySelector('#grid .tile button').click();")
        self.assertIn({"cmd": "reveal", "args": {"path": "/x/Ilvy_Card 02"}},
                      self.js("return __halt.gesendet.filter((n) => n.cmd === 'reveal');"))

        # The PDF entry opens the browser report at once, with the Linux key.
        self.js("__halt.antworten['open_report'] = null;")
        self.js("$('exportBtn').click(); document.querySelector('[data-export=\"pdf\"]').click();")
        self.assertTrue(warten(lambda: "open_report" in self.js("return __halt.gesendet.map((n) => n.cmd);")))
        gesendet = self.js("return __halt.gesendet.map((n) => n.cmd);")
        self.assertNotIn("plugin:dialog|save", gesendet)
        self.assertNotIn("pdf_bericht", gesendet)
        self.assertEqual(self.js("return $('toast').textContent;"),
                         "PDF export is not available on Linux – report opened in your browser instead "
                         "(Ctrl+P → Save as PDF)")
        self.js("delete __halt.antworten['get_state']; refresh();")
        self.js("openSettings();")
        self.assertTrue(warten(lambda: self.sichtbar("drawer")))
        self.assertNotIn("Final Cut", self.js("return $('cfgTonSync').closest('label').innerText;"))
        self.assertFalse(self.sichtbar("cfgFinalCutZeile"))
        self.tasten("Escape")


if __name__ == "__main__":
    unittest.main(verbosity=2)
