#!/usr/bin/env python3
"""Every card keeps a tile of its own, and a question whose card went away
closes, in the real window.
  - Five cards of the same volume name, file names and sizes, but other bytes
    and other camera serial numbers, inserted one after another (each taken
    out once it is saved): five tiles, each green with its own name and
    number, none replaced by the next.
  - A card taken out while its "Who?" question is open (its mount folder
    left behind): the question closes and its tile goes; the next card's
    question, waiting behind it, shows and is answered by keyboard and mouse,
    and that card goes green.
Usage: karten_kacheln_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fenster import abbild, schleife, schleife_loesen, warten  # noqa: E402
from kartenfenster import Kartenfenster, ausfuehren  # noqa: E402

NAMEN = ("Ilvy", "Nika", "Oda", "Pia", "Rune")


def sidecar(seriennummer):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<NonRealTimeMeta>'
            f'<Device manufacturer="Sony" modelName="ILME-FX6" serialNo="{seriennummer}"/></NonRealTimeMeta>\n')


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class KartenKacheln(Kartenfenster):
    laufwerk_mb = 48

    @classmethod
    def karten_vorbereiten(cls):
        # Equal names and sizes; other bytes, another serial number of the same length.
        for n in range(1, 6):
            cls.karte_anlegen(f"GLEICH{n}", "CANON", f"1000{n}")
        cls.karte_anlegen("FRAGE1", "FRAGE1", "20001")
        cls.karte_anlegen("FRAGE2", "FRAGE2", "20002")

    @classmethod
    def karte_anlegen(cls, name, label, seriennummer):
        inhalt = os.path.join(cls.bilder, name + ".inhalt")
        os.makedirs(os.path.join(inhalt, "DCIM/100MEDIA"))
        with open(os.path.join(inhalt, "DCIM/100MEDIA/C0001.MP4"), "wb") as f:
            f.write(os.urandom(300_000))
        with open(os.path.join(inhalt, "DCIM/100MEDIA/C0001M01.XML"), "w") as f:
            f.write(sidecar(seriennummer))
        abbild(os.path.join(cls.bilder, name + ".img"), label, 8, inhalt)

    def einstecken(self, name, ort):
        """Mounts the card image `name` at the folder `ort` (made if needed) in the program's namespace."""
        k = {"pfad": os.path.join(self.ort, ort),
             "geraet": schleife(os.path.join(self.bilder, name + ".img"))}
        os.makedirs(k["pfad"], exist_ok=True)
        self.karten.append(k)
        self.dort("mount", "-o", "ro", k["geraet"], k["pfad"])
        return k

    def herausnehmen(self, k):
        """Unmounts the card `k` as an eject does (unless the program ejected it); its mount folder stays."""
        try:
            self.dort("umount", k["pfad"])
        except Exception:
            pass
        self.karten.remove(k)
        schleife_loesen(k["geraet"])

    def kachel_von(self, k, seit):
        """The last `card` event of the card `k` among the events from number `seit` on."""
        ids = {"vol:" + k["pfad"]}
        gehoert = self.js("return window.__gehoert;")[seit:]
        ids |= {d["to"] for n, d in gehoert if n == "card_id" and d["from"] in ids}
        karten = [d for n, d in gehoert if n == "card" and d.get("id") in ids]
        return karten[-1] if karten else None

    def lebende_kacheln(self):
        return self.js("""
            return [...document.querySelectorAll('#grid .lebend .tile')].map((t) => ({
              klassen: t.className.split(' '),
              titel: (t.querySelector('.title') || {}).textContent || '',
              msg: (t.querySelector('.msg') || {}).textContent || ''}));""")

    def bereit(self):
        """The page's events heard, the project Harbour open (once for the class)."""
        if not self.js("return !!window.__gehoert;"):
            self.mithoeren()
        if not type(self).__dict__.get("offen"):
            self.projekt("Harbour")
            type(self).offen = True

    def test_1_five_cards_of_one_layout_keep_five_tiles(self):
        self.bereit()
        ids = []
        for n, name in enumerate(NAMEN, 1):
            seit = len(self.js("return window.__gehoert;"))
            k = self.einstecken(f"GLEICH{n}", f"CANON{n}")

            def ende():
                self.im_dialog_benennen(name, f"SN 1000{n}")
                letzte = self.kachel_von(k, seit)
                return letzte if letzte and letzte["state"] == "done" else None
            letzte = warten(ende, 120, 0.2)
            self.assertTrue(letzte, self.kachel_von(k, seit))
            self.assertEqual((letzte["operator"], letzte["card_no"]), (name, 1))
            ids.append(letzte["id"])
            self.herausnehmen(k)
        # Five cards, five tiles of their own, each with its own card.
        self.assertEqual(len(set(ids)), 5, ids)
        self.assertEqual(len({i.split("-")[0] for i in ids}), 1, "the cards have one layout")
        self.js("render();")
        kacheln = warten(lambda: (lambda t: t if len(t) >= 5 else None)(self.lebende_kacheln()), 10)
        self.assertEqual(sorted(t["titel"] for t in kacheln), sorted(f"{n} · Card 01" for n in NAMEN), kacheln)
        self.assertTrue(all("done" in t["klassen"] for t in kacheln), kacheln)
        eintraege = [e for e in self.aufrufen("get_state")["v"]["entries"] if e["status"] == "Verifiziert"]
        self.assertEqual(sorted(e["operator"] for e in eintraege), sorted(NAMEN))
        self.bild("karten_kacheln_fuenf.png")

    def test_2_a_question_whose_card_went_closes(self):
        self.bereit()
        erste = self.einstecken("FRAGE1", "FRAGE1")
        self.assertTrue(warten(lambda: self.js("return !$('assign').hidden;") and
                               self.js("return $('assignLabel').textContent;").endswith("SN 20001"), 60),
                        self.js("return $('assignLabel').textContent;"))
        seit = len(self.js("return window.__gehoert;"))
        zweite = self.einstecken("FRAGE2", "FRAGE2")
        self.assertTrue(warten(lambda: any(d["volume"] == zweite["pfad"] for d in self.gehoert("unknown_camera")),
                               60))
        self.assertTrue(warten(lambda: (self.kachel_von(zweite, seit) or {}).get("state") == "unknown", 10))
        # The second question waits behind the first.
        self.assertTrue(self.js("return $('assignLabel').textContent;").endswith("SN 20001"))
        erste_kachel = self.kachel(erste)["id"]
        self.herausnehmen(erste)
        self.assertTrue(warten(lambda: self.js("return !$('assign').hidden;") and
                               self.js("return $('assignLabel').textContent;").endswith("SN 20002"), 30),
                        self.js("return $('assignLabel').textContent;"))
        self.assertFalse(self.js("return cards.has(arguments[0]);", erste_kachel))
        self.bild("karten_frage_der_naechsten_karte.png")
        self.im_dialog_benennen("Tove", "SN 20002")
        letzte = warten(lambda: (lambda k: k if k and k["state"] in ("done", "error") else None)(
            self.kachel_von(zweite, seit)), 120, 0.2)
        self.assertTrue(letzte and letzte["state"] == "done", self.kachel_von(zweite, seit))
        self.assertEqual(letzte["operator"], "Tove")
        self.assertTrue(self.js("return $('assign').hidden;"))
        self.assertTrue(warten(lambda: any(t["titel"].startswith("Tove") and "done" in t["klassen"]
                                           for t in self.lebende_kacheln()), 10))
        self.bild("karten_frage_beantwortet.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
