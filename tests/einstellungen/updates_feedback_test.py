#!/usr/bin/env python3
"""The update offer in the footer and the feedback dialog, through the real
window against a stand-in for the maker's service on 127.0.0.1.
Usage: updates_feedback_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seitenhilfe import Seite, nachher_stoppen, vorher_starten, warten  # noqa: E402
from fenster import Fensterlauf  # noqa: E402


def pretty_name():
    for pfad in ("/etc/os-release", "/usr/lib/os-release"):
        try:
            with open(pfad) as f:
                for zeile in f:
                    if zeile.startswith("PRETTY_NAME="):
                        return zeile.split("=", 1)[1].strip().strip('"').strip("'")
            return ""
        except FileNotFoundError:
            continue
    return ""


class UpdatesUndFeedback(Seite, Fensterlauf):
    @classmethod
    def setUpClass(cls):
        vorher_starten(cls, mit_waehler=False)
        cls.dienst.release("99.0.0")
        try:
            super().setUpClass()
        except Exception:
            nachher_stoppen(cls)
            raise

    def test_1_an_offered_release_installs_or_says_why_not(self):
        warten(lambda: self.sichtbar("update"), 30)
        self.assertTrue(self.sichtbar("update"))
        self.assertEqual(self.text("update"), "Update to 99.0.0")
        self.assertEqual(self.el("update").get_attribute("title"), "Install the update and restart ovrel")

        self.klick("update")
        # The package is checked as it arrives, so a signature that can't be read stops it before anything is fetched.
        self.toast_warten("The update's signature can't be read")
        self.assertFalse(self.dienst.gesehen("/paket"), "the package was asked for")
        warten(lambda: self.el("update").is_enabled(), 10)
        self.assertTrue(self.el("update").is_enabled())
        self.assertEqual(self.text("update"), "Update to 99.0.0")

    def test_2_each_check_replaces_the_offer(self):
        self.dienst.manifest = None  # the feed fails
        self.js("updatePruefen();")
        self.warte_sichtbar("update", False)
        self.dienst.release("99.1.0")
        self.js("updatePruefen();")
        self.warte_sichtbar("update", True)
        self.warte_text("update", "Update to 99.1.0")
        self.dienst.release("0.0.1")  # older than the running version
        self.js("updatePruefen();")
        self.warte_sichtbar("update", False)

    def feedback_oeffnen(self):
        self.warte_sichtbar("feedbackBtn")
        self.klick("feedbackBtn")
        self.warte_sichtbar("feedback")

    def test_3_feedback_dialog_opens_with_the_information_line_below_the_cursor(self):
        info = self.aufrufen("feedback_info")
        self.assertTrue(info["ok"], info)
        self.assertEqual(info["v"].split("\n")[0], "—")
        self.assertTrue(info["v"].endswith(" · Linux " + pretty_name()), info["v"])
        self.assertTrue(pretty_name())

        self.feedback_oeffnen()
        self.assertEqual(self.js("return document.getElementById('feedbackText').value;"), "\n\n" + info["v"])
        self.assertEqual(self.js("const t = document.getElementById('feedbackText');"
                                 "return [document.activeElement === t, t.selectionStart, t.selectionEnd];"),
                         [True, 0, 0])
        self.assertEqual(self.text("feedbackFrage"), "What would make ovrel better for you?")

        self.js("document.querySelector('#feedbackArt [data-value=\"bug\"]').click();")
        self.assertEqual(self.text("feedbackFrage"), "What happened, and what did you expect? Which camera or card?")
        self.assertEqual(self.js("return Array.from(document.querySelectorAll('#feedbackArt .active'))"
                                 ".map((b) => b.dataset.value);"), ["bug"])
        from selenium.webdriver.common.action_chains import ActionChains
        self.js("document.getElementById('feedbackText').focus();")
        ActionChains(self.driver).send_keys("The reader drops the card after 40 GB").perform()
        self.assertTrue(self.js("return document.getElementById('feedbackText').value;").startswith(
            "The reader drops the card after 40 GB\n\n—\n"))
        self.el("feedbackEmail").send_keys("  ilvy@example.org ")
        ActionChains(self.driver).move_to_element(self.el("feedbackFrage")).perform()  # no stray tooltip
        self.bild_ohne_toast("feedback.png")

        self.klick("feedbackNo")
        self.warte_sichtbar("feedback", False)
        self.feedback_oeffnen()  # Cancel keeps everything and adds no second line
        self.assertEqual(self.js("return document.getElementById('feedbackText').value;").count(info["v"]), 1)

    def test_4_sending_posts_the_words_and_thanks(self):
        text = self.js("return document.getElementById('feedbackText').value;")
        self.assertTrue(text.strip())
        vorher = len(self.dienst.gesehen("/api/feedback.php"))
        self.klick("feedbackYes")
        self.toast_warten("Thank you! Your message is on its way.")
        self.warte_sichtbar("feedback", False)
        gesendet = self.dienst.gesehen("/api/feedback.php")[vorher:]
        self.assertEqual(len(gesendet), 1)
        self.assertEqual(gesendet[0]["kopf"].get("x-ovrel-app"), "feedback")
        body = json.loads(gesendet[0]["body"])
        self.assertEqual(list(body), ["art", "email", "text", "version"])
        self.assertEqual(body["art"], "bug")
        self.assertEqual(body["email"], "ilvy@example.org")
        self.assertEqual(body["text"], text.strip())
        self.assertIn("The reader drops the card after 40 GB", body["text"])
        self.assertEqual(self.text("feedbackYes"), "Send")

        # Reopened: the kind and the address stay, the text is only the information line again.
        self.feedback_oeffnen()
        info = self.aufrufen("feedback_info")["v"]
        self.assertEqual(self.js("return document.getElementById('feedbackText').value;"), "\n\n" + info)
        self.assertEqual(self.js("return document.querySelector('#feedbackArt .active').dataset.value;"), "bug")
        self.assertEqual(self.js("return document.getElementById('feedbackEmail').value;"), "ilvy@example.org")

    def test_5_a_refused_or_empty_message_stays_in_the_dialog(self):
        if not self.sichtbar("feedback"):
            self.feedback_oeffnen()
        self.dienst.feedback = (429, json.dumps({"error": "Too many messages today – please try tomorrow"}))
        vorher = self.js("return document.getElementById('feedbackText').value;")
        self.klick("feedbackYes")
        self.toast_warten("Too many messages today – please try tomorrow")
        self.assertTrue(self.sichtbar("feedback"))
        self.assertEqual(self.js("return document.getElementById('feedbackText').value;"), vorher)
        warten(lambda: self.el("feedbackYes").is_enabled(), 10)
        self.assertEqual(self.text("feedbackYes"), "Send")

        self.dienst.feedback = (500, "<html>oops</html>")
        self.klick("feedbackYes")
        self.toast_warten("Could not send – please email support@halvenstrom.de")

        self.js("document.getElementById('feedbackText').value = '  \\n  ';")
        vorher = len(self.dienst.gesehen("/api/feedback.php"))
        self.klick("feedbackYes")
        self.toast_warten("Please write a few words first")
        self.assertEqual(len(self.dienst.gesehen("/api/feedback.php")), vorher)
        self.assertTrue(self.sichtbar("feedback"))


if __name__ == "__main__":
    unittest.main()
