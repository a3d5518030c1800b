#!/usr/bin/env python3
"""The drive-check dialog through the real window: the folder is chosen in the
native dialog, a real `check_drive` reads fixture card folders made with the
ASC MHL reference tool, and the dialog draws its progress and its result.
Usage: pruefdialog_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seite"))
from seitenhilfe import Seite, nachher_stoppen, vorher_starten, warten  # noqa: E402
from fenster import SHARED, Fensterlauf, materialien_noetig  # noqa: E402
from axe_ansicht import Ansicht  # noqa: E402

# Records every heading and text the dialog shows, so a short check's running view is seen too.
BEOBACHTEN = """
window.__pruefbilder = [];
const merken = () => {
  const t = document.getElementById('checkTitle').textContent;
  const x = document.getElementById('checkText').textContent;
  const l = window.__pruefbilder;
  if (!l.length || l[l.length - 1][0] !== t || l[l.length - 1][1] !== x) l.push([t, x]);
};
new MutationObserver(merken).observe(document.getElementById('check'),
  {subtree: true, childList: true, characterData: true});
"""


def datei(pfad, inhalt):
    os.makedirs(os.path.dirname(pfad), exist_ok=True)
    with open(pfad, "wb") as f:
        f.write(inhalt)


def mhl_anlegen(karte):
    subprocess.run([os.path.join(SHARED, "ascmhl-ref", "ascmhl"), "create", "-h", "xxh3", karte],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Pruefdialog(Ansicht, Seite, Fensterlauf):
    @classmethod
    def setUpClass(cls):
        # Its cards' histories are made by the reference tool.
        materialien_noetig()
        vorher_starten(cls, mit_dienst=False)
        cls.mounts = []
        try:
            cls.fixtures_anlegen()
            super().setUpClass()
        except Exception:
            nachher_stoppen(cls)
            raise

    @classmethod
    def fixtures_anlegen(cls):
        cls.produktion = os.path.join(cls.hilfsordner, "Townhall")
        a = os.path.join(cls.produktion, "Ilvy", "Ilvy_Card 01")
        b = os.path.join(cls.produktion, "Orvik", "Orvik_Card 01")
        datei(os.path.join(a, "CLIP", "A001.MXF"), b"a" * 5000)
        datei(os.path.join(b, "CLIP", "B001.MXF"), b"b" * 7000)
        datei(os.path.join(b, "CLIP", "B002.MXF"), b"c" * 3000)
        mhl_anlegen(a)
        mhl_anlegen(b)
        for n in range(7):  # files the manifest doesn't know: no problem, five listed
            datei(os.path.join(a, "EXTRA", f"N{n}.txt"), b"new")
        datei(os.path.join(b, "CLIP", "B001.MXF"), b"x" * 7000)  # same size, other content
        os.remove(os.path.join(b, "CLIP", "B002.MXF"))

        # One card changed, one intact with a name its ASC MHL can't hold (a control character),
        # one intact with a new file whose name holds a tab.
        cls.gemischt = os.path.join(cls.hilfsordner, "Gemischt")
        m = os.path.join(cls.gemischt, "Mara", "Mara_Card 01")
        n = os.path.join(cls.gemischt, "Nox", "Nox_Card 01")
        o = os.path.join(cls.gemischt, "Olm", "Olm_Card 01")
        datei(os.path.join(m, "CLIP", "M001.MP4"), b"m" * 4000)
        datei(os.path.join(n, "DCIM", "100MEDIA", "B001.MP4"), b"n" * 4000)
        datei(os.path.join(o, "A001.MP4"), b"o" * 4000)
        for karte in (m, n, o):
            mhl_anlegen(karte)
        datei(os.path.join(m, "CLIP", "M001.MP4"), b"x" * 4000)
        datei(os.path.join(n, "DCIM", "100MEDIA", "B\x0702.MP4"), b"new")
        datei(os.path.join(o, "DCIM", "C\t03.MP4"), b"new")

        # A single intact card whose history can't be extended: it lies on a read-only mount.
        nur_lesen = os.path.join(cls.hilfsordner, "Einzeln")
        cls.einzeln = os.path.join(nur_lesen, "Cam01_Card 02")
        datei(os.path.join(cls.einzeln, "C001.MOV"), b"d" * 4000)
        mhl_anlegen(cls.einzeln)
        subprocess.run(["mount", "--bind", nur_lesen, nur_lesen], check=True)
        cls.mounts.append(nur_lesen)
        subprocess.run(["mount", "-o", "remount,bind,ro", nur_lesen, nur_lesen], check=True)
        cls.leer = os.path.join(cls.hilfsordner, "Leer")
        datei(os.path.join(cls.leer, "A001.MOV"), b"e" * 100)

    def setUp(self):
        super().setUp()
        if self.sichtbar("check"):
            self.klick("checkClose")

    def pruefen(self, ordner):
        self.waehler.antworten([ordner])
        self.js("document.getElementById('checkTitle').textContent = '–';")
        self.js(BEOBACHTEN)
        self.klick("checkBtn")

    def test_1_cancel_or_a_folder_without_cards_starts_nothing(self):
        self.waehler.antworten(None)
        self.klick("checkBtn")
        warten(lambda: len(self.waehler.aufrufe()) >= 1, 10)
        aufruf = self.waehler.aufrufe()[-1]
        self.assertEqual(aufruf["titel"], "Choose a drive or production to check")
        self.assertTrue(aufruf["optionen"].get("directory"))
        self.assertFalse(self.sichtbar("check"))

        self.pruefen(self.leer)
        self.toast_warten("No card folders with ASC MHL found here")
        self.assertFalse(self.sichtbar("check"))

    def test_2_a_production_with_a_damaged_card(self):
        self.pruefen(self.produktion)
        self.warte_text("checkTitle", "1 of 2 cards needs attention", 60)
        bilder = self.js("return window.__pruefbilder;")
        laeuft = [b for b in bilder if b[0] == "Reading every file back …"]
        self.assertTrue(laeuft, bilder)
        self.assertTrue(any(b[1] in ("Ilvy/Ilvy_Card 01", "Orvik/Orvik_Card 01", self.produktion) for b in laeuft), laeuft)

        self.assertEqual(self.text("checkText"),
                         "3 files · 12.0 KB read back and compared with their ASC MHL checksums. "
                         "The check left every file as it found it; the card marked OK got a verified entry in its "
                         "ASC MHL history.")
        self.assertFalse(self.sichtbar("checkBar"))
        # The drive it read, by its name and its file system's identity.
        self.assertTrue(self.sichtbar("checkLaufwerk"))
        self.assertRegex(self.text("checkLaufwerk"), r"^Drive read: .+ \((UUID|file system|device) [^)]+\)$")
        self.assertTrue(self.sichtbar("checkReveal"))
        self.assertEqual(self.text("checkReveal"), "Show in Files")
        karten = self.js("""return Array.from(document.querySelectorAll('#checkList .check-card')).map((c) => ({
            klasse: c.className, st: c.querySelector('.st').textContent, ordner: c.querySelector('b').textContent,
            zahl: c.querySelector('.muted').textContent,
            zeilen: Array.from(c.querySelectorAll('li')).map((l) => l.textContent)}));""")
        self.assertEqual(karten[0], {"klasse": "check-card bad", "st": "Problem", "ordner": "Orvik/Orvik_Card 01",
                                     "zahl": " · 0/2 files",
                                     "zeilen": ["changed: CLIP/B001.MXF", "missing: CLIP/B002.MXF"]})
        self.assertEqual(karten[1]["st"], "OK")
        self.assertEqual(karten[1]["zahl"], " · 1/1 file")
        self.assertEqual(karten[1]["zeilen"], [f"not in MHL: EXTRA/N{n}.txt" for n in range(5)] +
                         ["… 2 more not in MHL"])
        self.bild_ohne_toast("laufwerkspruefung.png")

        self.klick("checkClose")
        self.warte_sichtbar("check", False)

    def test_2a_with_problems_the_text_says_what_the_check_did(self):
        # What the check did beside the problems: a verified entry only where a card is OK and got one.
        problem = "{ordner: 'A', dateien: 1, ok: 0, abweichend: ['a.mov'], fehlend: []}"
        heil = "{ordner: 'B', dateien: 1, ok: 1, abweichend: [], fehlend: []}"
        ohne_eintrag = "{ordner: 'C', dateien: 1, ok: 1, abweichend: [], fehlend: [], hinweis: 'ASC MHL history not updated: x'}"
        faelle = [
            ([problem], "The check left every file as it found it."),
            ([problem, heil], "The check left every file as it found it; the card marked OK got a verified entry "
                              "in its ASC MHL history."),
            ([problem, ohne_eintrag], "The check left every file as it found it."),
        ]
        for karten, satz in faelle:
            with self.subTest(karten=karten):
                self.js(f"showCheck({{state: 'done', path: '/x', result: {{dateien: {len(karten)}, bytes: 10, "
                        f"karten: [{', '.join(karten)}]}}}});")
                self.assertEqual(self.text("checkText"),
                                 f"{len(karten)} file{'' if len(karten) == 1 else 's'} · 10 B read back and compared "
                                 f"with {'its ASC MHL checksum' if len(karten) == 1 else 'their ASC MHL checksums'}. "
                                 f"{satz}")
                self.assertNotIn("Nothing was changed", self.text("checkText"))
        self.klick("checkClose")
        self.warte_sichtbar("check", False)

    def test_2c_a_changed_and_an_amber_card_are_counted_and_named_as_they_are_marked(self):
        self.pruefen(self.gemischt)
        self.warte_text("checkTitle", "2 of 3 cards need attention", 60)
        self.assertEqual(self.text("checkText"),
                         "3 files · 12.0 KB read back and compared with their ASC MHL checksums. The check left "
                         "every file as it found it; each card not marked Problem got a verified entry in its ASC "
                         "MHL history.")
        karten = self.js("""return Array.from(document.querySelectorAll('#checkList .check-card')).map((c) => ({
            klasse: c.className, st: c.querySelector('.st').textContent, ordner: c.querySelector('b').textContent,
            zeilen: Array.from(c.querySelectorAll('li')).map((l) => l.textContent)}));""")
        self.assertEqual(karten, [
            {"klasse": "check-card bad", "st": "Problem", "ordner": "Mara/Mara_Card 01",
             "zeilen": ["changed: CLIP/M001.MP4"]},
            # The name its ASC MHL can't hold: once, and escaped as the tiles show it.
            {"klasse": "check-card warn", "st": "Warning", "ordner": "Nox/Nox_Card 01",
             "zeilen": ["not in the ASC MHL, its name can't be recorded: DCIM/100MEDIA/B\\x0702.MP4"]},
            {"klasse": "check-card ok", "st": "OK", "ordner": "Olm/Olm_Card 01",
             "zeilen": ["not in MHL: DCIM/C\\x0903.MP4"]},
        ])
        farben = self.js("""return Array.from(document.querySelectorAll('#checkList .st'))
            .map((e) => getComputedStyle(e).color);""")
        self.assertEqual(len(set(farben)), 3, farben)
        self.bild_ohne_toast("laufwerkspruefung_gemischt.png")
        self.axe_pruefen()
        # Escape closes the dialog as its close button does.
        from selenium.webdriver.common.keys import Keys
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.warte_sichtbar("check", False)

    def test_2d_an_unreadable_file_and_a_drive_gone_during_the_check(self):
        # A file that couldn't be read is its own finding, never "changed"; a drive gone during the
        # check heads the result with what to do, and its cards not read say so.
        gone = "BACKUP went away during the check; nothing was recorded for the 1 card not read. " \
               "Connect it and check again."
        self.js("showCheck({state: 'done', path: '/x', result: {dateien: 2, bytes: 10, "
                f"verloren: ['{gone}'], karten: ["
                "{ordner: 'A', dateien: 2, ok: 1, abweichend: [], fehlend: [], unlesbar: ['a.mov']}, "
                "{ordner: 'B', dateien: 0, ok: 0, abweichend: [], fehlend: [], unlesbar: [], "
                "fehler: 'Not read \u2013 BACKUP went away during the check'}]}});")
        self.assertEqual(self.text("checkTitle"), "A drive went away during the check")
        self.assertEqual(self.text("checkText"),
                         f"{gone} 2 files · 10 B read back and compared with their ASC MHL checksums.")
        karten = self.js("""return Array.from(document.querySelectorAll('#checkList .check-card')).map((c) => ({
            st: c.querySelector('.st').textContent, ordner: c.querySelector('b').textContent,
            zeilen: Array.from(c.querySelectorAll('li')).map((l) => l.textContent)}));""")
        self.assertEqual(karten, [
            {"st": "Problem", "ordner": "A", "zeilen": ["couldn't be read: a.mov"]},
            {"st": "Problem", "ordner": "B", "zeilen": ["Not read \u2013 BACKUP went away during the check"]},
        ])
        self.bild_ohne_toast("laufwerkspruefung_weg_und_unlesbar.png")
        self.axe_pruefen()
        # By keyboard: the focus stays in the dialog, and Escape closes it.
        from selenium.webdriver.common.keys import Keys
        for _ in range(3):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            self.assertTrue(self.js("return document.getElementById('check').contains(document.activeElement);"))
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.warte_sichtbar("check", False)

    def test_2b_a_closed_dialog_comes_back_with_the_next_report(self):
        self.js("window.__ovrel_ereignis('check', {state: 'running', progress: 0.42, card: 'Ilvy/Ilvy_Card 01'});")
        self.warte_sichtbar("check")
        self.assertEqual(self.text("checkTitle"), "Reading every file back …")
        self.assertEqual(self.text("checkText"), "Ilvy/Ilvy_Card 01")
        self.assertEqual(self.js("return document.querySelector('#checkBar > *').style.width;"), "42%")
        self.assertFalse(self.sichtbar("checkReveal"))
        self.klick("checkClose")
        self.warte_sichtbar("check", False)
        # The last report names no card: the chosen folder stands there.
        self.js("window.__ovrel_ereignis('check', {state: 'running', progress: 1, card: ''});")
        self.warte_sichtbar("check")
        self.assertEqual(self.text("checkText"), self.produktion)
        self.klick("checkClose")

    def test_3_an_intact_card_whose_history_was_not_updated_is_not_all_good(self):
        self.pruefen(os.path.dirname(self.einzeln))
        warten(lambda: self.text("checkTitle") == "The card needs attention", 60)
        self.assertEqual(self.text("checkTitle"), "The card needs attention", self.js("return window.__pruefbilder;"))
        self.assertTrue(self.text("checkText").endswith(
            "Every file matched, but the card's ASC MHL history couldn't be updated."), self.text("checkText"))
        zeilen = self.js("return Array.from(document.querySelectorAll('#checkList .check-card li')).map((l) => l.textContent);")
        self.assertEqual(len(zeilen), 1)
        self.assertTrue(zeilen[0].startswith("ASC MHL history not updated: "), zeilen)
        # The heading counts it, and so does its status word.
        self.assertEqual(self.js("return document.querySelector('#checkList .st').textContent;"), "Problem")
        ordner = "return document.querySelector('#checkList .check-card b').textContent;"
        self.assertEqual(self.js(ordner), "Cam01_Card 02")
        # The card folder itself chosen: named by its name as well, not by its whole path.
        self.klick("checkClose")
        self.warte_sichtbar("check", False)
        self.pruefen(self.einzeln)
        warten(lambda: self.text("checkTitle") == "The card needs attention", 60)
        self.assertEqual(self.text("checkTitle"), "The card needs attention")
        self.assertEqual(self.js(ordner), "Cam01_Card 02")
        # A card whose files all match but some of whose names the ASC MHL can't hold: the
        # text sends the user to the card's note, not to a history that was extended.
        self.js("window.__ovrel_ereignis('check', {state: 'done', result: {dateien: 2, bytes: 20, karten: ["
                "{ordner: 'Ilvy_Card 01', ok: 2, dateien: 2,"
                " hinweis: \"not in the ASC MHL, its name can't be recorded: A\\u0001.MOV\"}]}});")
        warten(lambda: "the note under the card" in self.text("checkText"), 10)
        self.assertEqual(self.text("checkTitle"), "The card needs attention")
        self.assertTrue(self.text("checkText").endswith(
            "Every file matched – the note under the card marked Warning says what needs a look."),
            self.text("checkText"))
        self.assertEqual(self.js("return document.querySelector('#checkList .check-card').className;"),
                         "check-card warn")

    def test_4_an_intact_production_is_verified_and_nothing_checked_is_not(self):
        heil = os.path.join(self.hilfsordner, "Heil")
        shutil.copytree(os.path.join(self.produktion, "Ilvy"), os.path.join(heil, "Ilvy"))
        mhl_ordner = os.path.join(heil, "Ilvy", "Ilvy_Card 01", "ascmhl")

        def generationen():
            return len([g for g in os.listdir(mhl_ordner) if g.endswith(".mhl")])
        vorher = generationen()
        self.pruefen(heil)
        warten(lambda: self.text("checkTitle") == "The card is verified", 60)
        self.assertEqual(self.text("checkTitle"), "The card is verified", self.js("return window.__pruefbilder;"))
        self.assertEqual(self.text("checkText"), "1 file · 5.0 KB read back and compared with its ASC MHL "
                                                 "checksum. A verified entry was added to the card's ASC MHL history.")
        self.assertEqual(generationen(), vorher + 1)

        self.js("showCheck({state: 'done', path: '/x', result: {karten: [], dateien: 0, bytes: 0}});")
        self.assertEqual(self.text("checkTitle"), "Nothing was checked")
        self.assertNotIn("verified", self.text("checkText"))


if __name__ == "__main__":
    unittest.main()
