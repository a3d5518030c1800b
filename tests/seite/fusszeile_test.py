#!/usr/bin/env python3
"""The footer in the smallest window, 720 × 480: every item is whole, the
backup sync's state in each of its forms above all; what doesn't fit beside
the others goes on another line, and nothing ends in an ellipsis. axe-core
finds nothing in the footer's view.
Usage: fusszeile_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import axe_ansicht  # noqa: E402
import seite_test  # noqa: E402

UNVOLLSTAENDIG = "Mara_Card 01 is not on BACKUP_B yet – the backup sync goes on once no card is being copied"

# Each item of the footer as the page lays it out: its text, whether its
# content is wider than its box (cut), and its box against the footer and the window.
MASSE = """
  const fuss = document.querySelector('footer');
  const f = fuss.getBoundingClientRect();
  const teile = [...fuss.children, ...document.querySelectorAll('#dests > *')]
    .filter((e) => !e.hidden && e.getClientRects().length > 0);
  return {
    fuss: {links: f.left, rechts: f.right, unten: f.bottom, hoch: fuss.scrollHeight, sichtbar: fuss.clientHeight},
    fenster: [innerWidth, innerHeight],
    teile: teile.map((e) => {
      const r = e.getBoundingClientRect();
      const stil = getComputedStyle(e);
      return {id: e.id || e.className, text: e.textContent, breit: e.scrollWidth, box: e.clientWidth,
              links: r.left, rechts: r.right, unten: r.bottom, ellipse: stil.textOverflow === 'ellipsis'};
    }),
  };"""


class Fusszeile(axe_ansicht.Ansicht, seite_test.Projektlauf):
    def ganz(self, masse):
        """Every item is whole: nothing cut, nothing outside the footer or the window."""
        fuss = masse["fuss"]
        breite, hoehe = masse["fenster"]
        self.assertLessEqual(fuss["hoch"], fuss["sichtbar"], masse)
        self.assertLessEqual(fuss["unten"], hoehe + 0.5, masse)
        for teil in masse["teile"]:
            with self.subTest(teil=teil["id"]):
                self.assertLessEqual(teil["breit"], teil["box"], teil)
                self.assertFalse(teil["ellipse"], teil)
                self.assertGreaterEqual(teil["links"], fuss["links"] - 0.5, teil)
                self.assertLessEqual(teil["rechts"], min(fuss["rechts"], breite) + 0.5, teil)

    def test_1_der_abgleich_ist_bei_720_mal_480_ganz_zu_lesen(self):
        self.projekt_anlegen("Harbour")
        self.groesse(720, 480)
        self.js("""
          zielZeile(Object.assign({}, state.config, {dest_a: '/mnt/MAIN_A/Harbour', backups: ['/mnt/BACKUP_B/Harbour'],
                    etiketten: {'/mnt/MAIN_A/Harbour': 'MAIN_A', '/mnt/BACKUP_B/Harbour': 'BACKUP_B'}}));
          summary.textContent = '9 cards · 1.2 TB saved'; summary.title = summary.textContent;
          showSpace({platten: [{name: 'MAIN_A', frei: 5e12}, {name: 'BACKUP_B', frei: 3.8e12}], karte: 6e8,
                     karten: 6327, engpass: 'BACKUP_B'});""")
        leer = {"conflicts": [], "incomplete": [], "copied": 0, "waiting": 0}
        faelle = [
            ("ok", dict(leer, state="ok"), "Backup in sync"),
            ("waiting", dict(leer, state="ok", waiting=2), "Backup sync: waiting for files"),
            ("conflict", dict(leer, state="conflict", conflicts=["BACKUP_B: Mara/Mara_Card 01/A001.MOV"]),
             "Backup: 1 conflict"),
            ("incomplete", dict(leer, state="incomplete", incomplete=[UNVOLLSTAENDIG]), UNVOLLSTAENDIG),
            ("error", {"state": "error", "message": "Couldn't read /mnt/MAIN_A/Harbour (Input/output error)"},
             "Backup sync error"),
            ("running", {"state": "running"}, "Syncing backup …"),
        ]
        for name, payload, text in faelle:
            with self.subTest(zustand=name):
                self.ereignis("sync", payload)
                self.gezeichnet()
                self.assertTrue(self.sichtbar("sync"))
                self.assertEqual(self.text("sync"), text)
                masse = self.js(MASSE)
                texte = {t["id"]: t["text"] for t in masse["teile"]}
                self.assertEqual(texte.get("space"), "Room for ~6,327 cards (BACKUP_B)", texte)
                self.assertEqual(texte.get("ziele"), "Main MAIN_A  ·  Backup BACKUP_B", texte)
                self.ganz(masse)
                if name in ("ok", "incomplete"):
                    self.js("document.getElementById('toast').hidden = true;")
                    self.bild(f"fusszeile_720x480_{name}.png")
        self.axe_pruefen()

        # A drive name longer than the whole footer breaks within its line, whole still.
        self.js("const lang = '/media/crew/' + 'A Very Long Main Drive Name '.repeat(4) + '/Harbour';"
                "zielZeile(Object.assign({}, state.config, {dest_a: lang, backups: [],"
                " etiketten: {[lang]: 'A Very Long Main Drive Name '.repeat(4)}}));")
        self.gezeichnet()
        masse = self.js(MASSE)
        self.ganz(masse)
        self.assertIn("no backup", [t["text"] for t in masse["teile"]])
        self.bild("fusszeile_720x480_langer_pfad.png")
        self.groesse(1100, 720)
        self.js_async("await refresh();")

    def test_2_eine_geaenderte_karte_zaehlt_nicht_als_gesichert(self):
        # A card whose copy a drive check found changed, or whose copies weren't
        # verified on their medium, is not counted as saved, by the standing the
        # back end answers.
        faelle = [
            ("verifiziert", "2 cards · 2.0 GB saved"),
            ("beanstandet", "1 card · 1.0 GB saved"),
            ("nicht_auf_medium", "1 card · 1.0 GB saved"),
        ]
        for art, text in faelle:
            with self.subTest(art=art):
                zeile = self.js("""
                  const e = (art) => ({status: 'Verifiziert', bytes: 1e9, stand: {art}});
                  summeZeile([e('verifiziert'), e(arguments[0]), {status: {Fehler: 'x'}, bytes: 5e9, stand: {art: 'fehler'}}], false);
                  return summary.textContent;""", art)
                self.assertEqual(zeile, text)
        self.js_async("await refresh();")


if __name__ == "__main__":
    unittest.main(verbosity=2)
