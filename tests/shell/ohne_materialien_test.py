#!/usr/bin/env python3
"""A checkout without the shared materials (the ASC MHL schemas and the
reference tool): the tests' build configures, saying in one line that their
checks are skipped, and leaves the mark scripts/test says it again by; under
CI (the environment variable CI set) the configure fails and names them.
Each configure goes into a fresh folder beside the tests' build.
Usage: ohne_materialien_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fenster  # noqa: E402

QUELLE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HINWEIS = "No ASC MHL schemas and reference tool in ../shared beside the project: their checks are skipped"


class OhneMaterialien(unittest.TestCase):
    def konfigurieren(self, ci):
        bau = tempfile.mkdtemp(prefix="ovrel-ohne-materialien-", dir=os.path.dirname(os.path.dirname(fenster.OVREL)))
        self.addCleanup(shutil.rmtree, bau, True)
        umgebung = {k: v for k, v in os.environ.items() if k != "CI"}
        if ci:
            umgebung["CI"] = "1"
        lauf = subprocess.run(["cmake", "-S", QUELLE, "-B", bau, "-G", "Ninja",
                               "-DOVREL_SHARED_DIR=" + os.path.join(bau, "kein-shared")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240, env=umgebung)
        return lauf, os.path.exists(os.path.join(bau, "ohne-asc-materialien"))

    def test_without_the_materials_their_checks_are_skipped_and_said(self):
        lauf, markiert = self.konfigurieren(ci=False)
        self.assertEqual(lauf.returncode, 0, lauf.stdout[-3000:])
        self.assertEqual([z for z in lauf.stdout.splitlines() if "ASC MHL" in z], [HINWEIS])
        self.assertTrue(markiert)

    def test_under_ci_they_are_required(self):
        lauf, _ = self.konfigurieren(ci=True)
        self.assertNotEqual(lauf.returncode, 0, lauf.stdout[-3000:])
        self.assertIn("CI requires them", lauf.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
