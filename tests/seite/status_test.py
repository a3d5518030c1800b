#!/usr/bin/env python3
"""What the page says of a card and of the backups is what is so: the tile's
label by the reason its event gives (and back to green once the card log is
saved), a card that waits for its drive or can't be retried, the queued
card's text, a drive that went away, counts grouped in threes, and the
backup-sync indicator only where a backup is synced.
Usage: status_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fenster import warten  # noqa: E402
import seite_test  # noqa: E402

FP = "00000000000000f1"


class Status(seite_test.Projektlauf):
    def kachel(self, kachel_id):
        """The drawn tile of `kachel_id`: classes, label, message and button."""
        return self.js("""
            const e = kacheln.get(arguments[0]);
            if (!e) return null;
            return {klassen: e.className.split(' '), label: e.querySelector('.label').textContent,
                    msg: e.querySelector('.msg').textContent, tooltip: e.querySelector('.msg').title,
                    knopf: (e.querySelector('button') || {}).textContent || null};""", kachel_id)

    def karte(self, **felder):
        payload = {"id": FP, "operator": "Ilvy", "card_no": 3, "volume": "A003", "progress": 1, "message": ""}
        payload.update(felder)
        self.ereignis("card", payload)

    def test_1_kacheln_sagen_warum(self):
        self.projekt_anlegen("Status")
        faelle = [
            # state, reason, label, look, button
            ("warn", "card_log", "Verified · not in card log", "warn", None),
            ("done", None, "Verified ✔", "done", None),
            ("warn", None, "Verified · ASC MHL missing", "warn", None),
            ("warn", "cache", "Copied · not verified", "warn", None),
            ("warn", "left_out", "Verified · not all in ASC MHL", "warn", None),
            ("error", "drive", "Waiting for drive", "wartet", None),
            ("error", "names", "Error", "error", None),
            ("error", "removed", "Error", "error", "Retry"),
            # A saved card a drive check found changed: a Retry would ask for its card, long gone.
            ("error", "check", "Changed on drive", "error", None),
            ("error", None, "Error", "error", "Retry"),
        ]
        for zustand, grund, label, look, knopf in faelle:
            with self.subTest(zustand=zustand, grund=grund):
                felder = {"state": zustand, "message": f"{zustand} {grund}"}
                if grund:
                    felder["reason"] = grund
                self.karte(**felder)
                k = self.kachel(FP)
                self.assertEqual(k["label"], label)
                self.assertIn(look, k["klassen"])
                self.assertNotIn("error" if look != "error" else "wartet", k["klassen"])
                self.assertEqual(k["knopf"], knopf)

        # The card log could not be saved: amber; the next save brings it back to green with its result.
        self.karte(state="done", message="12 files · 1.0 GB · verified on both drives")
        self.karte(state="warn", reason="card_log",
                   message="12 files · 1.0 GB · verified on both drives – the card log could not be saved: No space")
        self.assertEqual(self.toast_text(), "Ilvy · Card 03 verified – the card log could not be saved")
        self.bild("status_kartenlog_fehlt.png")
        self.karte(state="done", message="12 files · 1.0 GB · verified on both drives")
        k = self.kachel(FP)
        self.assertEqual((k["label"], k["msg"]), ("Verified ✔", "12 files · 1.0 GB · verified on both drives"))
        self.assertIn("done", k["klassen"])
        # A reason stays while its state does: the clips' reading of a cache-read card keeps its label.
        self.karte(state="warn", reason="cache", message="copied, but not verified on the medium")
        self.karte(state="warn", message="Reading clips … 1,204 of 3,000", progress=0.4)
        self.assertEqual(self.kachel(FP)["label"], "Copied · not verified")
        # A drive check's finding that names the folder it checked shows that folder in Files.
        self.karte(state="error", reason="check", message="Changed since it was saved", folder="/mnt/B/Ilvy/Ilvy_Card 03")
        k = self.kachel(FP)
        self.assertEqual((k["label"], k["knopf"]), ("Changed on drive", "Show in Files"))

    def test_2_wartende_karte_und_ein_entfernter_datentraeger(self):
        self.projekt_anlegen("Status 2")
        self.ereignis("card", {"id": "00000000000000f2", "operator": "Mara", "card_no": 4, "volume": "B004",
                               "state": "queued", "message": "Waiting for the card before …", "progress": 0})
        k = self.kachel("00000000000000f2")
        self.assertEqual((k["label"], k["msg"]), ("Queued", "Waiting for the card before …"))
        self.ereignis("card", {"id": "00000000000000f3", "operator": "Jo", "card_no": 1, "volume": "C001",
                               "state": "copying", "message": "Copying and verifying …", "progress": 0.3})
        # A drive gone from the list was not ejected by the program: the toast says only that it is gone.
        self.ereignis("ejected", {"volume": "C001"})
        self.assertEqual(self.toast_text(), "C001 removed before its card was saved")
        self.ereignis("ejected", {"volume": "SHUTTLE"})
        self.assertEqual(self.toast_text(), "SHUTTLE removed")

    def test_3_zahlen_in_dreiergruppen(self):
        self.projekt_anlegen("Status 3")
        ergebnis = self.js("""
          showSpace({platten: [{name: 'A', frei: 5e12}], karte: 1e9, karten: 1007, engpass: 'A'});
          return [anzahl(3000, 'file'), anzahl(1, 'file'), anzahl(1234567, 'clip'), $('space').textContent];""")
        self.assertEqual(ergebnis, ["3,000 files", "1 file", "1,234,567 clips", "Room for ~1,007 cards"])
        self.js_async("await refresh();")

    def test_4_sync_nur_wo_ein_backup_abgeglichen_wird(self):
        # A project without a backup: no sync indicator beside "no backup", whatever arrives.
        self.projekt_anlegen("Ohne", backups=False)
        self.ereignis("sync", {"state": "ok", "waiting": 0, "conflicts": [], "incomplete": []})
        self.assertFalse(self.sichtbar("sync"))
        self.assertEqual(self.js("return [...$('dests').querySelectorAll('.warn')].map((e) => e.textContent);"),
                         ["no backup"])

        # With a backup: in sync once a cycle reports it.
        self.projekt_anlegen("Mit")
        self.ereignis("sync", {"state": "ok", "waiting": 0, "conflicts": [], "incomplete": []})
        self.assertTrue(self.sichtbar("sync"))
        self.assertEqual(self.text("sync"), "Backup in sync")

        # The backup removed and added back: a card may have been saved without
        # it meanwhile, so the indicator checks until a cycle over it reports;
        # a cycle over other destinations (one that began before) says nothing.
        ziele = self.js("const c = state.config;"
                        "return {production: c.production || '', dest_a: c.dest_a || '', backups: c.backups || []};")
        self.js_async("const echt = befehl;"
                      "befehl = async (n, a) => { const z = await echt(n, a);"
                      " if (n === 'get_state') z.config.backups = []; return z; };"
                      "try { await refresh(); } finally { befehl = echt; }")
        self.assertFalse(self.sichtbar("sync"))
        self.js_async("await refresh();")
        self.assertTrue(self.sichtbar("sync"))
        self.assertEqual((self.text("sync"), self.js("return sync.className;")), ("Backup sync: checking …", "sync"))
        anders = dict(ziele, backups=ziele["backups"] + [os.path.join(self.tmp, "B3")])
        for ueber, text in ((anders, "Backup sync: checking …"), (ziele, "Backup in sync")):
            self.ereignis("sync", {"state": "ok", "waiting": 0, "conflicts": [], "incomplete": [], "destinations": ueber})
            self.assertEqual(self.text("sync"), text)

        # A backup added: until a cycle has passed over it, the indicator checks.
        backup2 = os.path.join(self.tmp, "B2")
        os.makedirs(backup2, exist_ok=True)
        self.js_async("const b = arguments[0], echt = befehl;"
                      "befehl = async (n, a) => { const z = await echt(n, a);"
                      " if (n === 'get_state') z.config.backups = z.config.backups.concat([b]); return z; };"
                      "try { await refresh(); } finally { befehl = echt; }", backup2)
        self.assertTrue(self.sichtbar("sync"))
        self.assertEqual((self.text("sync"), self.js("return sync.className;")), ("Backup sync: checking …", "sync"))

        # The projects overview has no sync indicator.
        self.assertTrue(self.aufrufen("projekt_schliessen")["ok"])
        self.js_async("await refresh();")
        self.assertFalse(self.sichtbar("sync"))
        self.ereignis("sync", {"state": "ok", "waiting": 0, "conflicts": [], "incomplete": []})
        self.assertFalse(self.sichtbar("sync"))
        self.assertTrue(self.aufrufen("projekt_oeffnen", {"name": "Mit"})["ok"])
        self.js_async("await refresh();")

    def test_5_fusszeile_bei_720_pixeln_ohne_backup(self):
        self.projekt_anlegen("Eng", backups=False)
        self.driver.set_window_rect(width=720, height=560)
        warten(lambda: self.js("return window.innerWidth;") <= 720, 10)
        self.js("""
          zielZeile(Object.assign({}, state.config, {dest_a: '/media/crew/A Very Long Main Drive Name/Eng'}));
          summary.textContent = '1,204 cards · 12.3 TB saved'; summary.title = summary.textContent;
          showSpace({platten: [{name: 'A Very Long Main Drive Name', frei: 5e11}], karte: 1e11, karten: 4,
                     engpass: 'A Very Long Main Drive Name'});
          onFrameio({state: 'uploading', card: 'Ilvy · Card 02', progress: 0.5});""")
        time.sleep(0.4)
        masse = self.js("""
          const f = document.querySelector('footer').getBoundingClientRect();
          const w = document.querySelector('#dests .warn').getBoundingClientRect();
          const d = document.querySelector('#dests').getBoundingClientRect();
          return {f: [f.left, f.right], w: [w.left, w.right, w.width], d: [d.left, d.right],
                  titel: ['dests', 'summary', 'space', 'fio'].map((id) => $(id).title)};""")
        # "no backup" is whole and inside the destination line and the window.
        self.assertGreater(masse["w"][2], 30, masse)
        self.assertGreaterEqual(masse["w"][0], masse["d"][0] - 0.5, masse)
        self.assertLessEqual(masse["w"][1], masse["d"][1] + 0.5, masse)
        self.assertLessEqual(masse["d"][1], masse["f"][1], masse)
        # Every item the footer may shorten says itself whole in its tooltip.
        self.assertEqual(masse["titel"][0], "Main /media/crew/A Very Long Main Drive Name/Eng  ·  no backup")
        self.assertEqual(masse["titel"][1], "1,204 cards · 12.3 TB saved")
        self.assertTrue(all(masse["titel"]), masse["titel"])
        self.js("document.getElementById('toast').hidden = true;")
        self.bild("status_fusszeile_720_ohne_backup.png")
        self.driver.set_window_rect(width=1100, height=720)
        self.js("fio.hidden = true;")
        self.js_async("await refresh();")


    def test_6_der_verlauf_sagt_die_warnung_wie_die_kachel(self):
        # From the card log alone (after a restart), each verified card with a
        # warning is labelled by the gravest as its tile was; a card a drive
        # check found changed shows the folder the check was about.
        self.projekt_anlegen("Status 6")
        faelle = [
            ("verified – ASC MHL / certificate missing – Couldn't write the ASC MHL to /mnt/B/Ilvy/Ilvy_Card 01: "
             "No space left on device · not in the ASC MHL: a.mov",
             "Verified · ASC MHL missing", "warn", "/mnt/A/Ilvy/Ilvy_Card 01"),
            ("verified – not in the ASC MHL: a.mov", "Verified · not all in ASC MHL", "warn", "/mnt/A/Ilvy/Ilvy_Card 02"),
            ("copied – not verified on the medium of BACKUP", "Copied · not verified", "warn", "/mnt/A/Ilvy/Ilvy_Card 03"),
            ("Changed since it was saved – the drive check found 1 file changed in /mnt/B/Ilvy/Ilvy_Card 04",
             "Changed on drive", "error", "/mnt/B/Ilvy/Ilvy_Card 04"),
        ]
        eintraege = [{"fingerprint": f"00000000000000c{n}", "started": f"2026-12-01 10:00:0{n}", "status": "Verifiziert",
                      "operator": "Ilvy", "card_no": n, "device": "FX6", "files": 1, "bytes": 1000,
                      "finished": "2026-12-01 10:05:00", "dest_a": f"/mnt/A/Ilvy/Ilvy_Card 0{n}",
                      "backups": [f"/mnt/B/Ilvy/Ilvy_Card 0{n}"], "warnung": warnung,
                      # The standing as the back end answers it (log/kartenstand.h).
                      "stand": {"art": art, "text": warnung, **({"ordner": ordner} if look == "error" else {})}}
                     for n, ((warnung, _label, look, ordner), art) in enumerate(
                         zip(faelle, ["verifiziert", "verifiziert", "nicht_auf_medium", "beanstandet"]), 1)]
        self.js("state.entries = arguments[0]; ladeVerlauf(); render();", eintraege)
        for e, (warnung, label, look, ordner) in zip(eintraege, faelle):
            with self.subTest(label=label):
                kachel_id = f"log:{e['fingerprint']}{e['started']}"
                k = self.kachel(kachel_id)
                # Alone on the tile, the warning begins as a sentence.
                self.assertEqual((k["label"], k["msg"], k["knopf"]),
                                 (label, warnung[0].upper() + warnung[1:], "Show in Files"))
                self.assertIn(look, k["klassen"])
                self.assertEqual(self.js("return cards.get(arguments[0]).folder;", kachel_id), ordner)
                # The tile says what is so in a line; why a copy isn't verified, and what makes it
                # verifiable, its tooltip says.
                if label == "Copied · not verified":
                    self.assertIn("FUSE driver", k["tooltip"])
                    self.assertIn("make it verifiable", k["tooltip"])
                else:
                    self.assertEqual(k["tooltip"], "")
        self.bild("status_verlauf_warnungen.png")
        self.js_async("await refresh(); ladeVerlauf(); render();")

    def test_7_ein_befund_bleibt_neben_der_wieder_gesicherten_karte(self):
        # The card whose copy a check found changed is inserted again and copied
        # into a folder of its own: the finding's tile stays beside it, red on
        # the folder that changed, until a check finds that folder whole again.
        self.projekt_anlegen("Status 7")
        fp = "00000000000000f7"
        befund = {"id": f"{fp}-1", "fingerprint": fp, "operator": "Ilvy", "card_no": 1, "volume": "A001",
                  "progress": 1, "state": "error", "reason": "check", "folder": "/mnt/B/Ilvy/Ilvy_Card 01",
                  "message": "Changed since it was saved – the drive check found 1 file changed in /mnt/B/Ilvy/Ilvy_Card 01"}
        self.ereignis("card", befund)
        self.ereignis("card", {"id": f"{fp}-2", "fingerprint": fp, "operator": "Ilvy", "card_no": 2, "volume": "A001",
                               "progress": 0.1, "state": "copying",
                               "message": "Saved again: a drive check found /mnt/B/Ilvy/Ilvy_Card 01 changed since it was saved "
                                          "– copying and verifying …"})
        k = self.kachel(f"{fp}-1")
        self.assertIsNotNone(k, "the finding's tile went when the card came again")
        self.assertEqual((k["label"], k["knopf"]), ("Changed on drive", "Show in Files"))
        self.assertIn("Saved again", self.kachel(f"{fp}-2")["msg"])
        self.bild("status_befund_neben_neuer_kopie.png")
        # The folder checked whole again: the finding's tile is green.
        gruen = {k: v for k, v in befund.items() if k != "reason"}
        self.ereignis("card", dict(gruen, state="done",
                                   message="2 files · 1.0 GB · the drive check found every file unchanged in "
                                           "/mnt/B/Ilvy/Ilvy_Card 01"))
        self.assertEqual(self.kachel(f"{fp}-1")["label"], "Verified ✔")
        # After a restart the runs are history tiles: a check of the first
        # replaces its tile, the card saved again keeps its own.
        eintraege = [{"fingerprint": fp, "started": f"2026-12-01 10:00:0{n}", "status": "Verifiziert",
                      "operator": "Ilvy", "card_no": n, "device": "FX6", "files": 2, "bytes": 1000,
                      "finished": "2026-12-01 10:05:00", "dest_a": f"/mnt/A/Ilvy/Ilvy_Card 0{n}",
                      "backups": [f"/mnt/B/Ilvy/Ilvy_Card 0{n}"], "stand": {"art": "verifiziert", "text": ""}}
                     for n in (1, 2)]
        self.js("cards.clear(); state.entries = arguments[0]; ladeVerlauf(); render();", eintraege)
        self.ereignis("card", dict(befund, id=f"{fp}-9"))
        self.assertIsNone(self.kachel(f"log:{fp}2026-12-01 10:00:01"))
        self.assertEqual(self.kachel(f"log:{fp}2026-12-01 10:00:02")["label"], "Verified ✔")
        self.assertEqual(self.kachel(f"{fp}-9")["label"], "Changed on drive")
        self.js_async("await refresh(); ladeVerlauf(); render();")


if __name__ == "__main__":
    unittest.main(verbosity=2)
