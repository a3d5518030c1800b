#!/usr/bin/env python3
"""The paired phone keeps what it was shown across a restart of the link, in
the real window. A card is saved green and a drive check then finds its
backup copy changed: the phone (its states read from a stand-in relay on
127.0.0.1 and opened with the pairing's key) shows the card's tile red, and
the backup sync's state once a cycle has run. Then Settings → Save with
nothing changed, and Settings with a second backup added (chosen in the
folder chooser) → Save: each save starts the phone link afresh. Every state
the phone gets from then on holds the red tile and a backup sync that is on.
Then the phone is unpaired and paired again: every state the new pairing
gets holds the red tile and the sync as the window shows it ("checking": no
cycle has compared the backup added).
Usage: telefon_stand_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import base64
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "einstellungen"))
from fenster import abbild, kartenlog_eintraege, schleife, warten  # noqa: E402
from kartenfenster import Kartenfenster, ausfuehren  # noqa: E402
from seitenhilfe import Telefon  # noqa: E402

AUS = {"aus": {}}


def geoeffnet(dienst, schluessel, ab):
    """The states pushed from the `ab`th push on that open with `schluessel`
    (those sealed for an earlier pairing don't)."""
    from cryptography.exceptions import InvalidTag
    from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
    zustaende = []
    for anfrage in dienst.gesehen("/api/relay.php?a=event")[ab:]:
        versiegelt = base64.b64decode(json.loads(anfrage["body"])["state"])
        try:
            offen = ChaCha20Poly1305(schluessel).decrypt(versiegelt[:12], versiegelt[12:], None)
        except InvalidTag:
            continue
        zustaende.append(json.loads(offen))
    return zustaende


@unittest.skipUnless(os.geteuid() == 0, "needs root for loop mounts")
class TelefonStand(Telefon, Kartenfenster):
    laufwerk_mb = 32
    mit_waehler = True

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["umount", "-l", cls.zweites_backup], check=False)
        super().tearDownClass()

    @classmethod
    def vorbereiten(cls, daten):
        super().vorbereiten(daten)
        # A third drive, for the backup added later.
        bild = os.path.join(cls.bilder, "BACKUP2.img")
        abbild(bild, "BACKUP2", cls.laufwerk_mb)
        cls.zweites_backup = os.path.join(cls.ort, "BACKUP2")
        os.makedirs(cls.zweites_backup)
        cls.geraete.append(schleife(bild))
        ausfuehren("mount", cls.geraete[-1], cls.zweites_backup)
        cls.eigene_laufwerke = cls.eigene_laufwerke + (cls.zweites_backup,)

    @classmethod
    def karten_vorbereiten(cls):
        cls.sony_karte("KARTE1")

    # ---- helpers ----

    def clips_gespeichert(self):
        eintraege = kartenlog_eintraege(self.daten)
        return len(eintraege) == 1 and eintraege[0]["status"] == "Verifiziert" and not eintraege[0].get("clips_offen")

    def roter_kachel(self, zustand):
        return [t for t in zustand.get("kacheln", []) if t.get("id") == self.id and t.get("zustand") == "error"]

    def pruefung_schliessen(self):
        """Closes the drive check's dialog once the check is done."""
        self.assertTrue(warten(lambda: self.sichtbar("checkReveal"), 60))
        self.klick("checkClose")
        self.assertTrue(warten(lambda: not self.sichtbar("check"), 10))

    def einstellungen_oeffnen(self):
        self.klick("settingsBtn")
        self.assertTrue(warten(lambda: self.sichtbar("drawer"), 10))

    def speichern_und_warten(self, bisher):
        """Saves the settings; waits for the drawer to close and for a state
        pushed by the link started afresh."""
        self.klick("cfgSave")
        self.assertTrue(warten(lambda: not self.sichtbar("drawer"), 20), self.js("return $('cfgError').textContent;"))
        self.assertTrue(warten(lambda: len(self.telefon_zustaende()) > bisher, 30), "no state after the save")

    # ---- the test ----

    def test_the_phone_keeps_its_tiles_and_sync_state_across_settings_saves(self):
        self.mithoeren()
        self.projekt("Harbour")
        type(self).schluessel = self.koppeln()

        k = self.karte("KARTE1")
        ende = self.fertig_im_dialog(k, "Ilvy")
        self.assertTrue(ende and ende["state"] == "done", ende)
        type(self).id = ende["id"]
        # The card's run ends with its entry's clips stored.
        self.assertTrue(warten(self.clips_gespeichert, 60))
        ordner = os.path.join(self.backup, "Harbour", "Ilvy", "Ilvy_Card 01")
        with open(os.path.join(ordner, "DCIM", "100MEDIA", "C0001.MP4"), "r+b") as f:
            f.write(b"\0" * 4096)
            os.fsync(f.fileno())
        self.assertTrue(self.aufrufen("check_drive", {"path": ordner})["ok"])
        self.pruefung_schliessen()

        # The phone shows the red tile and, once a cycle has run, the backup sync's state.
        def rot_und_synchron():
            zustaende = self.telefon_zustaende()
            return zustaende and self.roter_kachel(zustaende[-1]) and zustaende[-1]["abgleich"] != AUS
        self.assertTrue(warten(rot_und_synchron, 150, 0.5), self.telefon_zustaende()[-1:])
        ab = len(self.telefon_zustaende()) - 1

        # Settings → Save, nothing changed.
        self.einstellungen_oeffnen()
        self.speichern_und_warten(len(self.telefon_zustaende()))
        # Settings: a second backup, chosen in the folder chooser → Save.
        self.einstellungen_oeffnen()
        self.waehler.antworten([self.zweites_backup])
        n = len(self.waehler.aufrufe())
        self.klick("cfgAddB")
        self.assertTrue(warten(lambda: len(self.waehler.aufrufe()) > n, 10))
        self.assertTrue(warten(lambda: self.zweites_backup in self.js(
            "return Array.from(document.querySelectorAll('#cfgBackups .pick code'))"
            ".map((c) => c.textContent.replace(/\\u200e/g, ''));"), 10))
        self.js("document.getElementById('cfgBackups').scrollIntoView();")
        self.bild("telefon_stand_backup.png")
        self.speichern_und_warten(len(self.telefon_zustaende()))
        self.assertEqual(self.aufrufen("get_state")["v"]["config"]["backups"], [self.backup, self.zweites_backup])

        # Every state from the red tile on holds it, with the backup sync on.
        danach = self.telefon_zustaende()[ab:]
        self.assertGreaterEqual(len(danach), 3)
        for zustand in danach:
            self.assertEqual(len(self.roter_kachel(zustand)), 1, zustand)
            self.assertNotEqual(zustand["abgleich"], AUS, zustand)

        # Unpaired, and paired again (a new key): every state the phone paired
        # now gets holds the red tile, and the backup sync as the window shows it.
        self.assertTrue(self.aufrufen("companion_entkoppeln")["ok"])
        bisher = len(self.dienst.gesehen("/api/relay.php?a=event"))
        neu = self.koppeln()
        self.assertNotEqual(neu, self.schluessel)
        self.assertTrue(warten(lambda: geoeffnet(self.dienst, neu, bisher), 30))
        sync = self.aufrufen("get_state")["v"]["sync"]
        for zustand in geoeffnet(self.dienst, neu, bisher):
            self.assertEqual(len(self.roter_kachel(zustand)), 1, zustand)
            self.assertNotEqual(zustand["abgleich"], AUS, zustand)
            # No cycle has run since the backup was added (cycles are a minute apart).
            if sync["state"] == "checking":
                self.assertEqual(zustand["abgleich"], {"laeuft": {}}, zustand)


if __name__ == "__main__":
    unittest.main(verbosity=2)
