#!/usr/bin/env python3
"""A card whose start failed keeps its number, through the real window. The
backup's production folder is made immutable after the project is confirmed;
a new card named Nia fails to make its folder there ("Nia · Card 01"). The
folder made changeable again, Retry on the tile (clicked) copies the card as Card 01, into
Nia_Card 01 on both drives, with no trace of another number; the next card
of Nia is Card 02.
Usage: nummer_nach_fehlstart_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import warten  # noqa: E402
from kartenfenster import ENDZUSTAENDE, Kartenfenster  # noqa: E402


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class NummerNachFehlstart(Kartenfenster):
    @classmethod
    def karten_vorbereiten(cls):
        medien = os.path.join(cls.bilder, "medien")
        os.makedirs(medien)
        for label in ("NIA_1", "NIA_2"):
            pfad = os.path.join(medien, label + ".MP4")
            with open(pfad, "wb") as f:
                f.write(os.urandom(200_000))
            cls.abbild_machen(label, {"DCIM/100MEDIA/C0001.MP4": pfad}, 8)

    def ende(self, k, ab):
        """The final tile of the card `k` among the events from the `ab`th on; its question answered with Nia."""
        def schauen():
            self.im_dialog_benennen("Nia")
            letzte = self.kachel(k, ab)
            return letzte if letzte and letzte["state"] in ENDZUSTAENDE else None
        return warten(schauen, 120, 0.2)

    def ordner(self, laufwerk):
        pfad = os.path.join(laufwerk, "Keyday", "Nia")
        return sorted(os.listdir(pfad)) if os.path.isdir(pfad) else []

    def test_retry_after_a_failed_start_keeps_the_number(self):
        self.mithoeren()
        self.projekt("Keyday")
        # The production folder on the backup takes no new entry (immutable):
        # the drive itself stays writable, so the card starts and fails there.
        produktion = os.path.join(self.backup, "Keyday")
        os.makedirs(produktion, exist_ok=True)
        self.dort("chattr", "+i", produktion)
        try:
            erste = self.karte("NIA_1")
            fehler = self.ende(erste, 0)
        finally:
            self.dort("chattr", "-i", produktion)
        self.assertTrue(fehler, self.kacheln(erste))
        self.assertEqual((fehler["state"], fehler["operator"], fehler["card_no"]), ("error", "Nia", 1), fehler)
        self.assertEqual(fehler["message"], f"Couldn't create the folder Nia in {produktion}: Operation not permitted")
        # Nothing of the failed start is left: no folder, no entry.
        self.assertEqual((self.ordner(self.haupt), self.ordner(self.backup)), ([], []))
        self.assertEqual(self.aufrufen("get_state")["v"]["entries"], [])
        self.bild("nummer_nach_fehlstart_fehler.png")

        # Retry, clicked on the tile.
        knopf = warten(lambda: self.js("""
            return [...document.querySelectorAll('#grid .tile.error')].filter((t) =>
              t.querySelector('.title').textContent === 'Nia · Card 01').map((t) => t.querySelector('button'))[0];"""),
                       20)
        self.assertTrue(knopf, "no Retry on the failed tile")
        self.assertEqual(knopf.text, "Retry")
        ab = self.gehoert_bisher()
        knopf.click()
        wieder = self.ende(erste, ab)
        self.assertTrue(wieder, self.kacheln(erste, ab))
        self.assertEqual((wieder["state"], wieder["card_no"]), ("done", 1), wieder)
        self.assertTrue(warten(lambda: self.js("""
            return [...document.querySelectorAll('#grid .tile.done .title')].some((t) =>
              t.textContent === 'Nia · Card 01');"""), 10))
        self.bild("nummer_nach_fehlstart_wiederholt.png")

        zweite = self.karte("NIA_2")
        naechste = self.ende(zweite, ab)
        self.assertTrue(naechste, self.kacheln(zweite, ab))
        self.assertEqual((naechste["state"], naechste["card_no"]), ("done", 2), naechste)
        for laufwerk in (self.haupt, self.backup):
            self.assertEqual(self.ordner(laufwerk), ["Nia_Card 01", "Nia_Card 02"], laufwerk)
        eintraege = self.aufrufen("get_state")["v"]["entries"]
        self.assertEqual(sorted((e["card_no"], e["status"]) for e in eintraege),
                         [(1, "Verifiziert"), (2, "Verifiziert")], eintraege)


if __name__ == "__main__":
    unittest.main(verbosity=2)
