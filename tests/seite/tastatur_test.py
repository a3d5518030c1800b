#!/usr/bin/env python3
"""The page on a Linux desktop, through the real window and real X key events:
every dialog and the settings drawer take the focus when they open, close with
Escape (the confirm dialog does not) and give the focus back; a dialog and the
drawer keep Tab and Shift+Tab inside, and nothing behind a dialog's veil takes
a key, while the page beside the drawer stays usable with the mouse. The keyboard starts on the
overview's first control. axe-core finds no problem at all in any view or
dialog at 1100×720 and 720×480, with content in them: three projects, tiles in
every state, two cameras named, a drive check reading, one with a missing and
a changed file, and one of seven cards, whose every card the arrows reach at
720×480. Tiles are named by their titles as WebDriver computes it, a copying
tile has a progress bar, the card-log menu works as a menu, chips say which
is chosen, New project's error and the feedback dialog's buttons stay in view. Every dialog announces itself, the
toast speaks from a live region, the focus never falls to the page: after a
dialog, a system file dialog, a chosen drive chip or "‹ project" it is on the
opener or the view's first control; the card-log menu closes when the focus
leaves it; Choose project starts at the last used project.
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
from fenster import Fensterlauf, programm_ordner, warten  # noqa: E402
import axe_ansicht  # noqa: E402
import seite_hilfe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
# scripts/setup installs axe-core into the build folder, beside the artefacts.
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
        # Two devices named before: a camera and a sound recorder.
        with open(os.path.join(programm_ordner(daten), "registry.json"), "w") as f:
            json.dump({"operators": {"sony-fx6-4411": "Ilvy", "zoom-f8n-77": "Sound"}, "counters": {},
                       "recorders": ["zoom-f8n-77"],
                       "labels": {"sony-fx6-4411": "Sony FX6 · SN 4411", "zoom-f8n-77": "Zoom F8n · SN 77"}}, f)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.a.weg()
        shutil.rmtree(cls.laufwerke, ignore_errors=True)

    @classmethod
    def setUpClass(cls):
        cls.axe = axe_ansicht.axe_lesen()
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
        """axe-core in both window sizes; every finding fails, whatever its impact."""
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
                " funde: r.violations.map((v) => ({"
                " id: v.id, impact: v.impact,"
                " knoten: v.nodes.slice(0, 4).map((n) => n.target.join(' ') + ': ' + n.failureSummary)}))}),"
                "(e) => fertig({regeln: 0, funde: [{id: 'axe failed', knoten: [String(e)]}]}));")
            with self.subTest(ansicht=ansicht, groesse=f"{breite}x{hoehe}"):
                self.assertEqual(ergebnis["funde"], [], json.dumps(ergebnis["funde"], indent=1, ensure_ascii=False))
                self.assertGreater(ergebnis["regeln"], 10)
                self.assertTrue(ergebnis["kontrast"], "axe checked no text contrast")
        self.groesse(*GROESSEN[0])

    def zu_sehen(self, element):
        """Whether the element (an id or an element) lies wholly inside the window and is
        what the window shows at its middle: not cut off, not covered."""
        return self.js(
            "const e = typeof arguments[0] === 'string' ? $(arguments[0]) : arguments[0];"
            "if (!e || e.closest('[hidden]')) return false;"
            "const r = e.getBoundingClientRect();"
            "if (!r.width || !r.height || r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) return false;"
            "const oben = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
            "return !!oben && (oben === e || e.contains(oben));", element)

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
        # On a busy machine the page takes the keys seconds after they were sent.
        warten(lambda: self.js("return window.__fokus.length;") >= ziele + 1, 60)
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
        # The keyboard starts on the overview's first control, not on the page.
        self.assertTrue(warten(lambda: self.js("return document.activeElement.matches('#projectGrid .project');"), 10),
                        f"focus at start on {self.aktiv()}")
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
        # It is said at once, and shown with the dialog's buttons in either window size, over
        # the fields it is about.
        self.assertEqual(self.js("return $('npError').getAttribute('role');"), "alert")
        self.assertEqual(self.js("return [...$('npBenennung').children].map((c) =>"
                                 " [c.dataset.value, c.getAttribute('aria-pressed')]);"),
                         [["operator", "true"], ["camera", "false"]])
        for breite, hoehe in GROESSEN:
            self.groesse(breite, hoehe)
            time.sleep(0.3)
            with self.subTest(fehler=f"{breite}x{hoehe}"):
                self.assertTrue(self.zu_sehen("npError"), self.js("return JSON.stringify($('npError').getBoundingClientRect());"))
                self.assertTrue(self.zu_sehen("npOk") and self.zu_sehen("npName"))
                self.assertEqual(self.aktiv(), "npName")
        self.bild("neues_projekt_fehler_720x480.png")
        self.groesse(*GROESSEN[0])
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
        # Tab through it at 720x480: every control the keyboard reaches (the folder blocks
        # among them) is shown whole above the Cancel/Create bar, not behind it.
        ziele = self.js("return fokusZiele($('newProj')).length;")
        blick = ("const a = document.activeElement, d = $('newProj').querySelector('.dialog');"
                 "const f = d.querySelector('.dialog-fuss'), r = a.getBoundingClientRect(),"
                 " l = f.getBoundingClientRect(), o = d.getBoundingClientRect();"
                 "return {was: a.id || a.textContent.trim() || a.outerHTML.slice(0, 40), leiste: f.contains(a),"
                 " block: !!a.closest('[data-blocks]'), frei: r.bottom <= l.top && r.top >= o.top,"
                 " lage: [r.top, r.bottom, l.top, o.top, d.scrollTop].map(Math.round)};")
        gesehen = []
        for _ in range(ziele):
            self.tasten("Tab")
            stand = self.js(blick)
            gesehen.append(stand)
            if not stand["leiste"]:
                self.assertTrue(stand["frei"], f"{stand['was']} behind the dialog's bar or above its top: {gesehen}")
            if stand["block"] and not any(g["block"] for g in gesehen[:-1]):
                self.bild("neues_projekt_block_fokus_720x480.png")
        self.assertTrue(any(g["block"] for g in gesehen), f"no folder block reached by Tab: {gesehen}")
        self.tasten("Escape")
        self.groesse(*GROESSEN[0])
        self.js("delete __halt.antworten['plugin:dialog|open'];")

        self.js("__halt.antworten['feedback_info'] = 'ovrel 0 · Linux';")
        self.dialog_pruefen("feedback", lambda: self.tasten("Return"), "feedbackBtn", "feedbackText")
        # At the smallest window Send and Cancel stay in view; the kind chips say which is chosen.
        self.groesse(720, 480)
        self.fokus_auf("feedbackBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.aktiv() == "feedbackText"))
        time.sleep(0.3)
        for id_ in ("feedbackYes", "feedbackNo"):
            self.assertTrue(self.zu_sehen(id_), f"{id_} out of view at 720x480")
        gedrueckt = "return [...$('feedbackArt').children].map((c) => c.getAttribute('aria-pressed'));"
        self.assertEqual(self.js(gedrueckt), ["true", "false"])
        self.js("$('feedbackArt').children[1].click();")
        self.assertEqual(self.js(gedrueckt), ["false", "true"])
        self.bild("rueckmeldung_720x480.png")
        self.js("$('feedbackArt').children[0].click();")
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("feedback")))
        self.groesse(*GROESSEN[0])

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
        self.pruefliste_pruefen()

        self.js("window.__antwort = null;")
        self.dialog_pruefen("ask", lambda: self.js(
            "ask({title: 'Really?', safe: true}).then((a) => { window.__antwort = a; });"),
            "folderBtn", "askNo", escape=False, schliessen=lambda: self.js("$('askNo').click();"))
        self.assertIs(self.js("return window.__antwort;"), False)

        # The drawer, opened by Enter on Settings; Delete project on top of it.
        self.schublade_pruefen()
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

    def pruefliste_pruefen(self):
        """The drive check while it reads and with seven cards read: axe finds nothing in
        either window size, and at 720x480 the keyboard reaches every card of the result:
        Shift+Tab from Close into the list, the arrows through it, each card scrolled into
        view."""
        self.fokus_auf("checkBtn")
        self.js("window.__ovrel_ereignis('check', {state: 'running', progress: 0.42, card: 'Ilvy/Ilvy_Card 02'});")
        self.assertTrue(warten(lambda: self.sichtbar("check")))
        self.assertEqual(self.js("return $('checkBar').getAttribute('aria-valuenow');"), "42")
        self.axe_pruefen("drive check reading")
        karten = [{"ordner": f"Ilvy/Ilvy_Card 0{i}", "ok": 40, "dateien": 40} for i in range(1, 8)]
        karten[2].update(ok=38, fehlend=["A003C001.MOV"], abweichend=["A003C002.MOV"])
        karten[4]["neu"] = [f"notes {i}.txt" for i in range(7)]
        karten[6]["hinweis"] = "ASC MHL history not updated: No space left on device"
        self.js("window.__ovrel_ereignis('check', {state: 'done', path: '/media/x/A', result: {dateien: 280,"
                " bytes: 9.6e10, karten: arguments[0]}});", karten)
        self.assertTrue(warten(lambda: self.js("return $('checkList').children.length;") == 7))
        self.assertTrue(warten(lambda: self.js(
            "return document.getAnimations().every((a) => a.playState !== 'running' || "
            "a.effect.getTiming().iterations === Infinity);"), 5))
        self.axe_pruefen("drive check with seven cards")

        self.groesse(720, 480)
        time.sleep(0.3)
        self.assertGreater(self.js("return $('checkList').scrollHeight - $('checkList').clientHeight;"), 0,
                           "the list does not scroll: the test shows nothing")
        self.fokus_auf("checkClose")
        self.tasten("shift+Tab", "shift+Tab")
        gesehen = []
        for _ in range(8):
            zeile = self.js("const a = document.activeElement; return a.parentElement === $('checkList') ?"
                            " [...$('checkList').children].indexOf(a) : a.id || a.tagName;")
            self.assertIsInstance(zeile, int, f"focus left the list for {zeile}")
            self.assertTrue(self.zu_sehen(self.js("return document.activeElement;")), f"card {zeile} out of view")
            if zeile not in gesehen:
                gesehen.append(zeile)
            if zeile == 3:
                self.bild("pruefung_tastatur_720x480.png")
            self.tasten("Down")
        self.assertEqual(gesehen, list(range(7)))
        self.tasten("Home")
        self.assertEqual(self.js("return [...$('checkList').children].indexOf(document.activeElement);"), 0)
        self.tasten("End")
        self.assertEqual(self.js("return [...$('checkList').children].indexOf(document.activeElement);"), 6)
        # One stop of Tab: on to Show in Files, and back to the card read last.
        self.tasten("Tab")
        self.assertEqual(self.aktiv(), "checkReveal")
        self.tasten("shift+Tab")
        self.assertEqual(self.js("return [...$('checkList').children].indexOf(document.activeElement);"), 6)
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("check"), 5))
        self.assertTrue(warten(lambda: self.aktiv() == "checkBtn", 5), self.aktiv())
        self.groesse(*GROESSEN[0])

    def schublade_pruefen(self):
        """The settings drawer keeps the keyboard as a dialog does, though the page beside it
        stays usable with the mouse: opened by Enter on Settings it has the focus on its close
        button; Tab goes round inside it, Shift+Tab from × goes to its last control, never to
        the footer or a tile under it; a key pressed while a click left the focus on the page
        brings it back in; Escape closes it from anywhere inside, with the focus back on
        Settings."""
        # An update offered in the footer, under the drawer.
        self.js("$('update').textContent = 'Update to 9.9.9'; $('update').hidden = false;")
        self.dialog_pruefen("drawer", lambda: self.tasten("Return"), "settingsBtn", "drawerClose")
        self.fokus_auf("settingsBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.aktiv() == "drawerClose", 5), self.aktiv())
        self.assertFalse(self.js("return !!document.querySelector('[inert]');"), "the page went inert")
        self.assertIsNone(self.js("return $('drawer').getAttribute('aria-modal') || $('drawer').getAttribute('role');"))
        im_drawer = "return !!document.activeElement.closest('#drawer');"
        letzter = "const z = fokusZiele($('drawer')); return document.activeElement === z[z.length - 1];"
        self.tasten("shift+Tab")
        self.assertTrue(self.js(im_drawer), f"Shift+Tab from × went to {self.aktiv()}")
        self.assertTrue(self.js(letzter), f"Shift+Tab from × went to {self.aktiv()}")
        self.tasten("Tab")
        self.assertEqual(self.aktiv(), "drawerClose")
        # The focus left on the page by a click: the next Tab and Shift+Tab go into the drawer.
        for taste, erwartet in (("Tab", "return document.activeElement === $('drawerClose');"), ("shift+Tab", letzter)):
            self.js("$('production').focus();")
            self.tasten(taste)
            self.assertTrue(self.js(erwartet), f"{taste} from the page went to {self.aktiv()}")
        # Escape from a field deep inside closes it.
        self.js("$('cfgNotiz').scrollIntoView({block: 'center'}); $('cfgNotiz').focus();")
        self.assertEqual(self.aktiv(), "cfgNotiz")
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("drawer"), 5))
        self.assertTrue(warten(lambda: self.aktiv() == "settingsBtn", 5), self.aktiv())
        self.js("$('update').hidden = true;")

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

    # ---- content everywhere: axe finds nothing, dialogs announce themselves, the focus stays on a control ----

    def nicht_auf_der_seite(self, fall):
        self.assertTrue(warten(lambda: self.js("return document.activeElement && document.activeElement !== document.body;"), 5),
                        f"{fall}: the focus fell to the page")

    def system_dialog_stellen(self):
        """The system's file dialog, as it behaves: it takes the focus from the page and answers
        later (here: cancelled)."""
        self.js("""
          const post = window.webkit.messageHandlers.ovrel;
          if (!window.__dialogEcht) window.__dialogEcht = post.postMessage;
          const echt = window.__dialogEcht;
          post.postMessage = (text) => {
            const n = JSON.parse(text);
            if (n.cmd !== 'plugin:dialog|open' && n.cmd !== 'plugin:dialog|save') return echt(text);
            if (document.activeElement) document.activeElement.blur();
            return new Promise((fertig) => setTimeout(() => fertig(JSON.stringify({ok: true, value: null})), 200));
          };""")

    def test_5_inhalt_ohne_befund_und_fokus(self):
        self.projekt()
        for name in ("Dune Night", "Townhall 2026"):
            projekt = {"name": name, "dest_a": self.a.pfad, "backups": [], "benennung": "operator",
                       "ordner": "{name}/{name}_Card {card}", "angelegt": ""}
            self.assertTrue(self.aufrufen("projekt_anlegen", {"projekt": projekt})["ok"])
            self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])
        self.js("refresh();")
        seite_hilfe.einbinden(self)
        self.system_dialog_stellen()
        self.assertTrue(warten(lambda: self.sichtbar("production")))

        # "‹ project" by keyboard: the overview's first control, the last used project, has the focus.
        self.fokus_auf("production")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.sichtbar("projects")))
        self.assertTrue(warten(lambda: self.js("return document.activeElement.matches('#projectGrid .project.last');"), 5),
                        f"focus on {self.aktiv()}")
        self.assertEqual(self.js("return document.querySelectorAll('#projectGrid .project:not(.neu)').length;"), 3)
        letzter = self.js("return document.querySelector('#projectGrid .project.last .name').textContent;")
        self.axe_pruefen("overview with three projects")

        # The system's file dialog gives the focus back to Check drive.
        self.fokus_auf("checkBtn")
        self.tasten("Return")
        time.sleep(0.5)
        self.assertEqual(self.aktiv(), "checkBtn", "after the system file dialog")

        # Choose project starts at the last used project; one Escape is Later.
        self.js("__halt.antworten['projektwahl_abbrechen'] = null;")
        self.fokus_auf("newProject")
        self.js("window.__ovrel_ereignis('projekt_waehlen', {label: 'A001', volume: '/media/x/A001'});")
        self.assertTrue(warten(lambda: self.sichtbar("chooseProj")))
        self.assertTrue(warten(lambda: self.js("return !!document.activeElement.closest('#cpList');"), 5), self.aktiv())
        self.assertTrue(self.aktiv().startswith(letzter), self.aktiv())
        self.assertEqual(self.js("return $('cpList').children.length;"), 3)
        self.axe_pruefen("choose project")
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("chooseProj")))
        self.assertTrue(warten(lambda: self.aktiv() == "newProject", 5), self.aktiv())

        # Feedback with its text; New project with drive chips: a chosen chip keeps the focus in its field.
        self.js("__halt.antworten['feedback_info'] = 'ovrel 0 · Linux';")
        self.fokus_auf("feedbackBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.aktiv() == "feedbackText"))
        self.axe_pruefen("feedback")
        self.tasten("Escape")
        self.js("__halt.antworten['platten'] = arguments[0];",
                [{"pfad": "/media/crew/Shuttle A", "name": "Shuttle A", "frei": 900e9},
                 {"pfad": "/media/crew/Shuttle B", "name": "Shuttle B", "frei": 800e9}])
        self.fokus_auf("newProject")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.js("return $('newProj').querySelectorAll('[data-platten=npA] button').length;") == 2))
        self.js("$('newProj').querySelector('[data-platten=npA] button').focus();")
        self.tasten("space")
        self.assertTrue(warten(lambda: self.js("return $('npA').textContent.includes('Shuttle A');"), 5))
        time.sleep(0.3)
        self.assertTrue(self.js("return !!document.activeElement.closest('#newProj .field');"),
                        f"chip: focus on {self.aktiv()}")
        self.fokus_auf("npPickA")
        self.tasten("Return")
        time.sleep(0.5)
        self.assertEqual(self.aktiv(), "npPickA", "after the system folder dialog")
        self.axe_pruefen("new project")
        self.tasten("Escape")
        self.js("delete __halt.antworten['platten'];")

        # The project opens by keyboard; its settings wait for confirmation or it shows its cards.
        self.js("document.querySelector('#projectGrid .project.last').focus();")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.sichtbar("exportBox")))
        if warten(lambda: self.sichtbar("drawer"), 2):
            self.tasten("Escape")
        self.nicht_auf_der_seite("opened project")

        # Tiles in every state, two "Already saved" among them, with the card log behind them.
        zustand = self.aufrufen("get_state")["v"]
        frueher = "/media/crew/A/Townhall 2026/Ilvy/Ilvy_Card 01"
        zustand["entries"] = [{"fingerprint": "00000000000000f1", "started": "2026-12-01 10:00:00", "status": "Verifiziert",
                               "operator": "Ilvy", "card_no": 1, "device": "Sony FX6 · SN 4411", "dest_a": frueher,
                               "folder": "Ilvy/Ilvy_Card 01", "backups": [], "files": 1, "bytes": 3000,
                               "finished": "2026-12-01 10:05:00", "production": "Townhall 2026",
                               "stand": {"art": "verifiziert", "text": ""}}]
        self.js("__halt.antworten['get_state'] = arguments[0];", zustand)
        self.js("refresh().then(() => { kachelnAufraeumen(); ladeVerlauf(); render(); });")
        zustaende = [
            ("choose", {"volume": "A001", "message": "Choose a project"}),
            ("error", {"operator": "Jonas", "card_no": 3, "volume": "B002", "message": "Source read failed: C003.MXF"}),
            ("reading", {"volume": "C003", "message": "Reading the card …"}),
            ("dupe", {"id": "00000000000000f1", "operator": "Ilvy", "card_no": 1,
                      "message": "Already saved on 2026-12-01 10:05:00 → Ilvy/Ilvy_Card 01"}),
            ("dupe", {"message": "Already saved in Ilvy_Card 01"}),
            ("decide", {"volume": "D004", "message": "1 new file – already saved in Ilvy_Card 01"}),
            ("unknown", {"volume": "E005", "message": "Sony FX6 · SN 9"}),
            ("queued", {"operator": "Mara", "card_no": 4, "message": "Waiting for the card before"}),
            ("copying", {"operator": "Ilvy", "card_no": 5, "progress": 0.63, "message": "41 of 58 files"}),
            ("done", {"operator": "Ilvy", "card_no": 6, "message": "1 file · 3.0 KB · verified on both drives"}),
            ("single", {"operator": "Mara", "card_no": 7, "message": "1 file · 3.0 KB · saved – no backup"}),
            ("warn", {"operator": "Tom", "card_no": 8, "message": "Verified · ASC MHL missing on B"}),
        ]
        for i, (art, felder) in enumerate(zustaende):
            self.js("window.__ovrel_ereignis('card', arguments[0]);",
                    dict({"id": f"vol:/media/x/K{i}", "operator": "", "card_no": 0, "progress": 1}, **felder, state=art))
            if art == "error":
                self.assertEqual(self.js("return $('meldungLaut').textContent;"),
                                 "Jonas · Card 03: Source read failed: C003.MXF", "a failed card is said at once")
        self.assertTrue(warten(lambda: self.js("return document.querySelectorAll('#grid .tile').length;") >= 12))
        knoepfe = self.js("return [...document.querySelectorAll('#grid .tile.dupe')].map((t) =>"
                          " (t.querySelector('button') || {}).textContent || null);")
        self.assertEqual(knoepfe, ["Show in Files", "Show in Files"])
        self.js("__halt.antworten['reveal'] = null; document.querySelector('#grid .tile.dupe button').click();")
        self.assertIn({"cmd": "reveal", "args": {"path": frueher}},
                      self.js("return __halt.gesendet.filter((n) => n.cmd === 'reveal');"))
        self.assertEqual(self.js("return [...document.querySelectorAll('h1')].filter((h) => !h.closest('[hidden]'))"
                                 ".map((h) => h.textContent);"), [f"{letzter} · Cards"])
        self.bild("zugang_kacheln.png")
        self.axe_pruefen("project view with tiles in every state")

        # Each tile is named by its title, as WebDriver computes it; the copying one has a progress bar.
        from selenium.webdriver.common.by import By
        namen = []
        for kachel in self.driver.find_elements(By.CSS_SELECTOR, "#grid .tile"):
            titel = " ".join(kachel.find_element(By.CSS_SELECTOR, ".title").text.split())
            with self.subTest(kachel=titel):
                self.assertTrue(titel)
                self.assertEqual(kachel.accessible_name, titel)
            namen.append(titel)
        for name in ("Ilvy · Card 05", "Jonas · Card 03", "C003", "Tom · Card 08"):
            self.assertIn(name, namen)
        balken = self.driver.find_element(By.CSS_SELECTOR, "#grid .tile.copying [role=progressbar]")
        self.assertEqual(balken.aria_role, "progressbar")
        self.assertEqual(balken.accessible_name, "Copy progress")
        self.assertEqual([balken.get_attribute(a) for a in ("aria-valuemin", "aria-valuenow", "aria-valuemax")],
                         ["0", "63", "100"])
        self.assertEqual(self.js("return document.querySelectorAll('#grid [role=progressbar]').length;"), 1)

        # The card-log menu by keyboard: it says it is a menu and whether it is open; Enter
        # opens it on its first entry, the arrows, Home and End move, Escape closes it on its button.
        knopf = "return [$('exportBtn').getAttribute('aria-haspopup'), $('exportBtn').getAttribute('aria-expanded')];"
        eintrag = "return document.activeElement.getAttribute('data-export');"
        self.assertEqual(self.js(knopf), ["menu", "false"])
        self.fokus_auf("exportBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.js(eintrag) == "pdf", 5), self.aktiv())
        self.assertEqual(self.js(knopf), ["menu", "true"])
        for taste, erwartet in (("Down", "xlsx"), ("Down", "csv"), ("Down", "pdf"), ("Up", "csv"), ("Home", "pdf"),
                                ("End", "csv")):
            self.tasten(taste)
            self.assertEqual(self.js(eintrag), erwartet, taste)
        self.tasten("Escape")
        self.assertTrue(warten(lambda: self.js("return $('exportMenu').hidden;"), 5))
        self.assertEqual(self.aktiv(), "exportBtn")
        self.assertEqual(self.js(knopf), ["menu", "false"])
        self.tasten("Up")
        self.assertTrue(warten(lambda: self.js(eintrag) == "csv", 5), self.aktiv())
        self.tasten("Escape")
        self.assertEqual(self.aktiv(), "exportBtn")

        # The card-log menu closes when Tab leaves it.
        self.fokus_auf("exportBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: not self.js("return $('exportMenu').hidden;")))
        self.axe_pruefen("card log menu")
        self.tasten("Tab", "Tab", "Tab", "Tab")
        self.assertTrue(warten(lambda: self.js("return $('exportMenu').hidden;"), 5),
                        f"the menu stayed open with the focus on {self.aktiv()}")
        self.nicht_auf_der_seite("menu")

        # The drawer with two devices named: Shift+Tab from × stays inside; sound sync follows the XML.
        self.fokus_auf("settingsBtn")
        self.tasten("Return")
        self.assertTrue(warten(lambda: self.aktiv() == "drawerClose"))
        self.assertTrue(warten(lambda: self.js("return $('cameras').querySelectorAll('input').length;") == 2))
        self.js("window.__tasten = []; document.addEventListener('keydown', (e) =>"
                " window.__tasten.push([e.key, e.code, e.keyCode, e.shiftKey]), true);")
        self.tasten("shift+Tab")
        self.assertTrue(self.js("return !!document.activeElement.closest('#drawer');"),
                        f"Shift+Tab left the drawer: {self.aktiv()} {self.js('return window.__tasten;')}")
        self.tasten("Tab")
        self.assertEqual(self.aktiv(), "drawerClose")
        # The recorder's ✕ says recorder.
        self.assertEqual(self.js("return [...$('cameras').querySelectorAll('button')].map((b) => b.title);"),
                         ["Forget camera", "Forget recorder"])
        if self.js("return $('cfgSchnitt').checked;"):
            self.js("$('cfgSchnitt').click();")
        self.assertEqual(self.js("return [$('cfgTonSync').checked, $('cfgTonSync').disabled,"
                                 " getComputedStyle($('cfgTonSync')).opacity];"), [False, True, "0.45"])
        self.assertEqual(self.js("return getComputedStyle($('cfgFrameio')).opacity;"), "0.45", "the cloud box looks off")
        self.js("$('cfgSchnitt').click();")
        self.assertEqual(self.js("return [$('cfgTonSync').checked, $('cfgTonSync').disabled];"), [True, False])
        self.js("$('cfgSchnitt').click(); $('cfgTonSync').closest('label').scrollIntoView({block: 'center'});")
        time.sleep(0.3)
        self.bild("zugang_einstellungen.png")
        self.js("$('drawer').scrollTop = 0;")
        self.axe_pruefen("drawer with two cameras")
        self.tasten("Escape")
        self.assertTrue(warten(lambda: self.aktiv() == "settingsBtn", 5), self.aktiv())

        # New clips: the question counts in the singular.
        self.js("__halt.antworten['fortsetzung_waehlen'] = null;")
        self.fokus_auf("checkBtn")
        self.js("window.__ovrel_ereignis('fortsetzung', {volume: '/media/x/D004', label: 'D004',"
                " frueher: ['Ilvy_Card 01'], neu: 1, alle: 1});")
        self.assertTrue(warten(lambda: self.sichtbar("ask")))
        self.assertEqual(self.js("return [$('askTitle').textContent, $('askText').textContent.endsWith('(1 file).')];"),
                         ["1 new file on D004", True])
        self.assertEqual(self.js("return $('ask').querySelector('[role=alertdialog]').getAttribute('aria-labelledby');"),
                         "askTitle")
        self.axe_pruefen("new clips")
        self.js("$('askNo').click();")
        self.assertTrue(warten(lambda: self.aktiv() == "checkBtn", 5), self.aktiv())

        # A check result with a missing and a changed file, come while the card-log menu was open:
        # one Escape closes it, and the keyboard is back on the menu's button, which the dialog closed.
        self.js("$('exportBtn').click();")
        self.assertFalse(self.js("return $('exportMenu').hidden;"))
        self.assertEqual(self.js("return document.activeElement.dataset.export;"), "pdf")
        self.js("window.__ovrel_ereignis('check', {state: 'done', result: {dateien: 5, bytes: 5000, karten: ["
                "{ordner: 'Ilvy_Card 01', ok: 2, dateien: 4, fehlend: ['A001C003.MOV'], abweichend: ['A001C002.MOV']},"
                "{ordner: 'Sound_Card 01', ok: 1, dateien: 1}]}});")
        self.assertTrue(warten(lambda: self.sichtbar("check")))
        self.assertEqual(self.js("return $('checkTitle').textContent;"), "1 of 2 cards needs attention")
        self.assertIn("1/1 file", self.js("return $('checkList').textContent;"))
        # Taken once the dialog's fade-in has ended, not halfway through it.
        self.assertTrue(warten(lambda: self.js(
            "return document.getAnimations().every((a) => a.playState !== 'running' || "
            "a.effect.getTiming().iterations === Infinity);"), 5))
        self.bild("zugang_pruefung.png")
        self.axe_pruefen("check result with problems")
        self.assertTrue(warten(lambda: self.aktiv() == "checkClose", 5), self.aktiv())
        self.tasten("Escape")
        self.assertTrue(warten(lambda: not self.sichtbar("check"), 5), "one Escape did not close the check result")
        self.assertTrue(warten(lambda: self.aktiv() == "exportBtn", 5), self.aktiv())

        # The recorder's question says recorder. It opened over the failed tile's Retry, and that tile
        # went meanwhile: the focus goes to the view's first control.
        self.js("__halt.antworten['assign_operator'] = null;"
                " document.querySelector('#grid .tile.error button').focus();")
        self.assertEqual(self.aktiv(), "Retry")
        self.js("window.__ovrel_ereignis('unknown_camera', {key: 'zoom-h6-1', label: 'Zoom H6 · SN 1', volume: '/media/x/F',"
                " audio: true});")
        self.assertTrue(warten(lambda: self.aktiv() == "assignName"))
        self.js("cards.delete('vol:/media/x/K1'); render();")
        self.assertTrue(warten(lambda: self.aktiv() == "assignName"))
        self.assertEqual(self.js("return [$('assignEyebrow').textContent, $('assignMerkt').textContent];"),
                         ["New audio recorder detected",
                          "ovrel remembers it, so every card from this recorder is handled automatically from now on."])
        self.axe_pruefen("camera question")
        self.tasten("S", "o", "u", "n", "d", "Return")
        self.assertTrue(warten(lambda: not self.sichtbar("assign")))
        self.assertTrue(warten(lambda: self.aktiv() == "production", 5), f"focus on {self.aktiv()}")

        # The toast speaks from its live region; a failure from the assertive one.
        self.js("toast('Saved');")
        self.assertEqual(self.js("return [$('toast').parentElement.id, $('meldungLeise').getAttribute('aria-live')];"),
                         ["meldungLeise", "polite"])
        self.js("fehlerToast(new Error('Main drive not found'));")
        self.assertEqual(self.js("return [$('toast').parentElement.id, $('meldungLaut').getAttribute('aria-live'),"
                                 " $('meldungLaut').textContent];"), ["meldungLaut", "assertive", "Main drive not found"])
        self.js("delete __halt.antworten['get_state']; refresh();")

    def test_6_langer_name_banner_und_leeres_laufwerk(self):
        """A long production name is read whole in the header at both sizes, and its title
        names it; the banner of a drive that can't be used says it without offering it; an
        empty volume's notice: screenshots of each, axe-core clean."""
        if not self.aufrufen("get_state")["v"]["projekt_offen"]:
            self.assertTrue(self.aufrufen("projekt_oeffnen", {"name": "Harbour Night"})["ok"])
            self.assertTrue(self.aufrufen("projekt_bestaetigen")["ok"])
        self.js("refresh();")
        self.assertTrue(warten(lambda: self.sichtbar("production")))
        self.assertTrue(warten(lambda: self.js("return $('production').title;") ==
                               "Harbour Night – back to all projects", 5), self.js("return $('production').title;"))
        name = "Longway Production Day Two – Second Unit Night Exteriors"
        self.js("$('productionName').textContent = arguments[0];", name)
        ganz = ("const e = $('production'), h = document.querySelector('header').getBoundingClientRect(),"
                " r = e.getBoundingClientRect();"
                "return e.scrollWidth <= e.clientWidth + 1 && e.scrollHeight <= e.clientHeight + 1"
                " && r.top >= h.top && r.bottom <= h.bottom && r.right <= innerWidth;")
        for breite, hoehe in GROESSEN:
            self.groesse(breite, hoehe)
            with self.subTest(groesse=f"{breite}x{hoehe}"):
                self.assertTrue(self.js(ganz), self.js("return $('production').getBoundingClientRect().toJSON();"))
                self.assertTrue(self.zu_sehen("production"))
            self.bild(f"langer_name_{breite}x{hoehe}.png")
        self.groesse(*GROESSEN[0])

        # A drive of the same name that can't be written: one thing said, nothing offered.
        self.js("state.config_error = arguments[0]; state.platte_fremd_grund = 'x'; bannerZeigen();",
                "/media/x/B is not the drive you chose for this project (another drive with the same name?) – "
                "connect the right drive; this one can't be used: ovrel can't write to it (Read-only file system)")
        self.assertTrue(self.sichtbar("banner"))
        self.assertFalse(self.sichtbar("bannerBtn"))
        self.js("window.__ovrel_ereignis('notice', {message: 'EMPTY_GP holds no files to copy'});")
        self.axe_pruefen("long name, banner and notice")
        for breite, hoehe in GROESSEN:
            self.groesse(breite, hoehe)
            self.bild(f"banner_leeres_laufwerk_{breite}x{hoehe}.png")
        self.groesse(*GROESSEN[0])
        self.js("refresh();")


if __name__ == "__main__":
    unittest.main(verbosity=2)
