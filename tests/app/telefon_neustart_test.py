#!/usr/bin/env python3
"""The paired phone after a start, in the real window. A card is saved
green and a drive check then finds its backup copy changed (red). The program
ends and starts again; the project is opened from the overview by mouse and
its settings confirmed. From then on every state the phone gets (read from a
stand-in relay on 127.0.0.1 and opened with the pairing's key) holds the red
tile the window shows, and the window's backup-sync indicator shows from the
first snapshot with the project open, as the phone's sync does. Then the
backup is made read-only: the window says "Backup sync paused", and the
phone, at no moment, a conflict; writable again, both check. A cycle then
fails (the backup holds a file where a new folder of the main drive goes):
the window says "Backup sync error", the phone that the sync is off, never
a conflict. Back to all projects by mouse: the phone shows no tile and no
production, and the sync off, as the overview shows none.
Usage: telefon_neustart_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "einstellungen"))
from fenster import kartenlog_eintraege, programm_pid, warten  # noqa: E402
from kartenfenster import Kartenfenster  # noqa: E402
from seitenhilfe import Telefon  # noqa: E402

PAUSIERT = "Backup sync paused"


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class TelefonNeustart(Telefon, Kartenfenster):
    laufwerk_mb = 32

    @classmethod
    def karten_vorbereiten(cls):
        cls.sony_karte("KARTE1", "30002")

    # ---- helpers ----

    def eintraege(self):
        return kartenlog_eintraege(self.daten)

    @staticmethod
    def rote_kacheln(zustand):
        return [t for t in zustand.get("kacheln", []) if t.get("zustand") == "error"]

    def anzeige(self):
        """The sync indicator as shown: its text, or None while hidden."""
        return self.js("const s = $('sync'); return s.hidden ? null : s.textContent;")

    # ---- the test ----

    def test_the_phone_after_a_start_shows_what_the_window_shows(self):
        self.mithoeren()
        self.projekt("Harbour")
        type(self).schluessel = self.koppeln()

        k = self.karte("KARTE1")
        ende = self.fertig_im_dialog(k, "Ilvy")
        self.assertTrue(ende and ende["state"] == "done", ende)
        self.assertTrue(warten(lambda: [e["status"] for e in self.eintraege() if not e.get("clips_offen")] ==
                               ["Verifiziert"], 60), self.eintraege())
        ordner = os.path.join(self.backup, "Harbour", "Ilvy", "Ilvy_Card 01")
        with open(os.path.join(ordner, "DCIM", "100MEDIA", "C0001.MP4"), "r+b") as f:
            f.write(b"\0" * 4096)
            os.fsync(f.fileno())
        self.assertTrue(self.aufrufen("check_drive", {"path": ordner})["ok"])
        self.assertTrue(warten(lambda: self.sichtbar("checkReveal"), 60))
        self.klick("checkClose")
        self.assertTrue(warten(lambda: any(e.get("befunde") for e in self.eintraege()), 30), self.eintraege())

        # The program ends and starts again.
        os.kill(int(programm_pid(self.daten)), signal.SIGTERM)
        self.assertEqual(self.beendet_mit(60), "0", "the program did not end with 0")
        vorher = len(self.dienst.gesehen("/api/relay.php?a=event"))
        self.neu_starten()
        warten(lambda: self.js("return typeof state !== 'undefined' && state !== null;"), 20)
        self.mithoeren()

        # The project opened from the overview by mouse, once its card log is read.
        projekt = warten(lambda: [b for b in self.driver.find_elements("css selector", "#projects button.project")
                                  if "Harbour" in b.text and "Reading the card log" not in b.text], 60)
        self.assertTrue(projekt, "the project is not in the overview")
        self.klick(projekt[0])
        # From the first snapshot with the project open the indicator shows.
        self.assertTrue(warten(lambda: self.js("return !!(state && state.projekt_offen);"), 20))
        erste = self.anzeige()
        self.assertIsNotNone(erste, "the sync indicator is hidden with the project open")
        self.assertEqual(erste, "Backup sync: checking …")
        self.bild("telefon_neustart_geoeffnet.png")
        # Its settings confirmed in the drawer.
        self.assertTrue(warten(lambda: self.sichtbar("drawer"), 10))
        self.klick("cfgSave")
        self.assertTrue(warten(lambda: not self.sichtbar("drawer"), 20), self.js("return $('cfgError').textContent;"))
        self.assertTrue(self.aufrufen("get_state")["v"]["bestaetigt"])
        self.assertEqual(self.anzeige(), "Backup sync: checking …")

        # The window shows the red tile; so does every state the phone gets from the opening on.
        rot = self.js("return [...cards.values()].filter((k) => k.state === 'error' && k.reason === 'check')"
                      ".map((k) => k.id);")
        self.assertEqual(len(rot), 1, rot)
        self.bild("telefon_neustart_rot.png")

        def nach_dem_start():
            return self.telefon_zustaende()[vorher:]

        self.assertTrue(warten(lambda: any(z.get("produktion") == "Harbour" for z in nach_dem_start()), 30),
                        nach_dem_start()[-1:])
        offen = [z for z in nach_dem_start() if z.get("produktion") == "Harbour"]
        for zustand in offen:
            rote = self.rote_kacheln(zustand)
            self.assertEqual([t["id"] for t in rote], rot, zustand)
            self.assertTrue(rote[0]["meldung"].startswith("Changed since it was saved"), rote[0])
            self.assertEqual((rote[0]["kameramann"], rote[0]["karte"]), ("Ilvy", 1), rote[0])
            self.assertFalse([s for t in zustand["kacheln"] for s in t if s.startswith("_")], zustand)
            # The sync shows in the window from the opening on, and on the phone.
            self.assertNotEqual(zustand["abgleich"], {"aus": {}}, zustand)
            self.assertNotIn("konflikt", zustand["abgleich"], zustand)

        # The backup read-only: the window pauses the sync, the phone never calls it a conflict.
        bisher = len(self.telefon_zustaende())
        # Made ready for a cycle that fails once the backup is writable again:
        # a file on the backup where the main drive gets a folder while it is read-only.
        with open(os.path.join(self.backup, "Harbour", "Extras"), "w") as f:
            f.write("a file where the folder belongs")
        self.dort("mount", "-o", "remount,ro", self.backup)
        try:
            self.assertTrue(warten(lambda: self.anzeige() == PAUSIERT, 60), self.anzeige())
            self.assertTrue(warten(lambda: self.telefon_zustaende()[-1]["abgleich"] == {"aus": {}}, 30),
                            self.telefon_zustaende()[-1:])
            self.bild("telefon_neustart_pausiert.png")
            # Settled long ago: the next cycle copies it at once.
            os.makedirs(os.path.join(self.haupt, "Harbour", "Extras"))
            notiz = os.path.join(self.haupt, "Harbour", "Extras", "notes.txt")
            with open(notiz, "w") as f:
                f.write("notes")
            os.utime(notiz, (os.path.getmtime(notiz) - 600,) * 2)
        finally:
            self.dort("mount", "-o", "remount,rw", self.backup)
        self.assertTrue(warten(lambda: self.anzeige() == "Backup sync: checking …", 60), self.anzeige())
        self.assertTrue(warten(lambda: self.telefon_zustaende()[-1]["abgleich"] == {"laeuft": {}}, 30),
                        self.telefon_zustaende()[-1:])

        # The next cycle fails: the window says so, the phone says the sync is off.
        self.assertTrue(warten(lambda: self.anzeige() == "Backup sync error", 150, 0.5), self.anzeige())
        self.assertTrue(warten(lambda: self.telefon_zustaende()[-1]["abgleich"] == {"aus": {}}, 30),
                        self.telefon_zustaende()[-1:])
        self.bild("telefon_neustart_fehler.png")
        for zustand in self.telefon_zustaende()[bisher:]:
            self.assertNotIn("konflikt", zustand["abgleich"], zustand)
            self.assertEqual(len(self.rote_kacheln(zustand)), 1, zustand)

        # Back to all projects by mouse: the overview has no tiles and no sync indicator; nor has the phone.
        zuvor = len(self.telefon_zustaende())
        self.klick("production")
        self.assertTrue(warten(lambda: self.sichtbar("projects"), 20))
        self.assertIsNone(self.anzeige())
        self.assertFalse(self.sichtbar("grid"))
        self.bild("telefon_neustart_uebersicht.png")

        def uebersicht(zustand):
            return zustand["kacheln"] == [] and zustand["abgleich"] == {"aus": {}} and zustand["produktion"] == ""
        self.assertTrue(warten(lambda: len(self.telefon_zustaende()) > zuvor and
                               uebersicht(self.telefon_zustaende()[-1]), 30), self.telefon_zustaende()[-1:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
