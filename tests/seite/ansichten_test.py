#!/usr/bin/env python3
"""The window's views at its usual size, 1100 × 720, and at its smallest,
720 × 480, as a person sees them: a project with a long production name and
a row of tiles, one of them an error with a long message and one a card a
drive check found changed; the settings drawer; the notice of an empty
volume; the footer in each of its states. In every view nothing is cut or
spills over the window's edge, no tile lies on another or loses a line of
its text, and axe-core finds nothing. Screenshots of each go to the artefacts.
Usage: ansichten_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenster import warten  # noqa: E402
import axe_ansicht  # noqa: E402
import seite_test  # noqa: E402

GROESSEN = ((1100, 720), (720, 480))
PRODUKTION = "Longway Production Day Two – Second Unit Night Exteriors"
# One line of text that wraps on more lines than the other tiles' messages.
LESEFEHLER = ("Couldn't read DCIM/100MSDCF/C0001_Interview_Take_03_Close_Up_Second_Camera.MP4 "
              "from the card: Input/output error")
GEAENDERT_IN = "/media/crew/SSD_B/" + PRODUKTION + "/Ilvy/Ilvy_Card 01"
GEAENDERT = f"Changed since it was saved – the drive check found 1 file changed in {GEAENDERT_IN}"

# The tiles, oldest first: the page shows the newest first, so the error
# tile leads the first row and the others fill it and the rows below.
KACHELN = [
    {"state": "done", "operator": "Ilvy", "card_no": 1, "message": "58 files · 128.4 GB · verified on 2 drives"},
    {"state": "done", "operator": "Mara", "card_no": 1, "message": "12 files · 31.0 GB · verified on 2 drives"},
    {"state": "queued", "operator": "Mara", "card_no": 2, "message": "Waiting for the card before"},
    {"state": "copying", "operator": "Jonas", "card_no": 1, "progress": 0.42,
     "message": "21 of 50 files · 118 MB/s · 3 min left"},
    {"state": "warn", "operator": "Tom", "card_no": 1, "message": "Verified · ASC MHL missing on SSD_B"},
    {"state": "error", "operator": "Ilvy", "card_no": 1, "reason": "check", "folder": GEAENDERT_IN,
     "message": GEAENDERT},
    {"state": "error", "operator": "Jonas", "card_no": 2, "message": LESEFEHLER},
]

# The footer's states: what the page is given and what the indicator then says.
UNFERTIG = "Ilvy_Card 02 on SSD_B is unfinished – the backup sync goes on once no card is being copied"
LEER = {"conflicts": [], "incomplete": [], "copied": 0, "waiting": 0}
FUSS = [
    ("pruefend", "syncPausieren('SSD_B is not connected'); syncPausieren('');", "Backup sync: checking …"),
    ("laeuft", {"state": "running"}, "Syncing backup …"),
    ("im_abgleich", dict(LEER, state="ok"), "Backup in sync"),
    ("wartet", dict(LEER, state="ok", waiting=3), "Backup sync: waiting for files"),
    ("konflikt", dict(LEER, state="conflict", conflicts=[f"SSD_B: {PRODUKTION}/Ilvy/Ilvy_Card 01/A001.MOV"]),
     "Backup: 1 conflict"),
    ("unfertig", dict(LEER, state="incomplete", incomplete=[UNFERTIG]), UNFERTIG),
    ("fehler", {"state": "error", "message": "Couldn't write to /media/crew/SSD_B: No space left on device"},
     "Backup sync error"),
    ("pausiert", "syncPausieren('SSD_B is not connected');", "Backup sync paused"),
]


class Ansichten(axe_ansicht.Ansicht, seite_test.Projektlauf):
    def setUp(self):
        super().setUp()
        if not self.js("return !!(state && state.projekt_offen);"):
            self.projekt_anlegen(PRODUKTION)
        self.groesse(*GROESSEN[0])

    def ansehen(self, name, wurzel="body"):
        """At both sizes: nothing under `wurzel` cut, no tile on another, axe-core clean, a screenshot."""
        for breite, hoehe in GROESSEN:
            with self.subTest(ansicht=name, groesse=f"{breite}x{hoehe}"):
                self.groesse(breite, hoehe)
                self.nichts_abgeschnitten(wurzel)
                self.kacheln_liegen_frei()
                self.axe_pruefen()
                self.bild(f"ansicht_{name}_{breite}x{hoehe}.png")
        self.groesse(*GROESSEN[0])

    def test_1_kacheln_unter_einem_langen_namen(self):
        self.js("cards.clear(); render();")
        for i, kachel in enumerate(KACHELN):
            self.ereignis("card", dict(kachel, id=f"vol:/media/crew/K{i}", volume=f"K{i}"))
        self.assertTrue(warten(lambda: len(self.kacheln()) == len(KACHELN), 10), self.kacheln())
        kacheln = self.kacheln()
        fehler, geaendert = kacheln[0], kacheln[1]
        self.assertEqual((fehler["label"], fehler["msg"], fehler["knopf"]), ("Error", LESEFEHLER, "Retry"))
        self.assertEqual((geaendert["label"], geaendert["msg"], geaendert["knopf"]),
                         ("Changed on drive", GEAENDERT, "Show in Files"))
        # The header names the whole production, on more lines where it must.
        self.assertEqual(self.text("productionName"), PRODUKTION)
        for breite, hoehe in GROESSEN:
            self.groesse(breite, hoehe)
            with self.subTest(groesse=f"{breite}x{hoehe}"):
                # A row of tiles lies below the error tile, its button below its whole message.
                lage = self.js("""
                  const [t, ...rest] = document.querySelectorAll('#grid .tile');
                  const r = t.getBoundingClientRect();
                  return {unter: rest.some((u) => u.getBoundingClientRect().top >= r.bottom),
                          knopf: t.querySelector('button').getBoundingClientRect().top
                                 - t.querySelector('.msg').getBoundingClientRect().bottom};""")
                self.assertTrue(lage["unter"], lage)
                self.assertGreaterEqual(lage["knopf"], 0, lage)
        # The window's edge dragged down to the smallest width and back: at each
        # width on the way no tile lies on another and none loses a line.
        for breite in [*range(1100, 719, -20), *range(740, 1101, 20)]:
            self.groesse(breite, 720)
            with self.subTest(breite=breite):
                self.kacheln_liegen_frei()
                self.nichts_abgeschnitten("#grid")
        self.ansehen("kacheln")

    def test_2_einstellungen(self):
        self.js("openSettings();")
        self.addCleanup(self.js, "$('drawer').hidden = true;")
        self.assertTrue(warten(lambda: self.sichtbar("drawer"), 10))
        # Frame.io can't be set up in this version: it says so and its switch stays locked.
        self.assertTrue(self.text("fioStatus").startswith("Coming soon"), self.text("fioStatus"))
        self.assertTrue(self.js("return $('cfgFrameio').disabled;"))
        self.ansehen("einstellungen")
        self.js("$('drawer').scrollTop = $('drawer').scrollHeight;")
        self.gezeichnet()
        self.nichts_abgeschnitten("#drawer")
        self.bild("ansicht_einstellungen_unten_1100x720.png")
        self.js("$('drawerClose').click();")
        self.assertTrue(warten(lambda: not self.sichtbar("drawer"), 10))

    def test_3_leerer_datentraeger(self):
        # No card yet: the notice over the empty card area.
        self.js("cards.clear(); render();")
        self.assertTrue(warten(lambda: self.sichtbar("empty"), 10))
        self.ereignis("notice", {"message": "SD_CARD holds no files to copy"})
        # The notice stays for as long as the views are looked at.
        self.js("clearTimeout(toastUhr);")
        self.addCleanup(self.js, "$('toast').hidden = true;")
        self.assertEqual(self.toast_text(), "SD_CARD holds no files to copy")
        self.ansehen("leerer_datentraeger")

    def test_4_fusszeile_in_jedem_zustand(self):
        self.js("$('toast').hidden = true;")
        # Before the first card the saved count says nothing.
        self.assertEqual(self.text("summary"), "")
        self.assertTrue(self.sichtbar("space"))
        self.ereignis("sync", dict(LEER, state="ok"))
        for name, eingabe, text in FUSS:
            if isinstance(eingabe, str):
                self.js(eingabe)
            else:
                self.ereignis("sync", eingabe)
            self.assertTrue(self.sichtbar("sync"), name)
            self.assertEqual(self.text("sync"), text)
            self.ansehen(f"fusszeile_{name}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
