#!/usr/bin/env python3
"""A checkout without the shared materials (the ASC MHL schemas and the
reference tool): the tests' build configures, saying in one line that their
checks are skipped, and leaves the mark scripts/test says it again by; under
CI (the environment variable CI set) the configure fails and names them.
Each configure goes into a fresh folder beside the tests' build.
A copy of the checkout set up without them, given them in ../shared
afterwards: scripts/test configures again and finds them, under CI too.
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


# Stand-ins on PATH for scripts/test in a copy of the checkout: every package
# counts as installed, and the build and the test run are left out; the
# configure is the real one.
ATTRAPPEN = {
    "dpkg-query": "#!/bin/sh\nprintf 'install ok installed'\n",
    "npm": "#!/bin/sh\necho 'npm is not for this test' >&2\nexit 1\n",
    "cmake": '#!/bin/sh\nif [ "$1" = --build ]; then echo "(build left out)"; exit 0; fi\nexec %s "$@"\n',
    "ctest": "#!/bin/sh\necho '(tests left out)'\n",
}
NOTIZ = "Note: no ASC MHL schemas and reference tool in ../shared beside the checkout: their checks are skipped."


class SpaeterDazu(unittest.TestCase):
    def test_materials_put_beside_the_checkout_after_set_up_are_found(self):
        ort = tempfile.mkdtemp(prefix="ovrel-materialien-spaeter-")
        self.addCleanup(shutil.rmtree, ort, True)
        kopie = os.path.join(ort, "ovrel")
        # What the checkout holds, its build folders and repository left out:
        # its ../shared is the one beside the copy.
        shutil.copytree(QUELLE, kopie, symlinks=True,
                        ignore=lambda ordner, namen: [n for n in namen if ordner == QUELLE and
                                                      (n.startswith("build") or n.startswith("ovrel-") or
                                                       n == ".git")])
        # The accessibility checker, which setup would fetch, is there already.
        axe = os.path.join(kopie, "build/axe/node_modules/axe-core")
        os.makedirs(axe)
        open(os.path.join(axe, "axe.min.js"), "w").close()
        attrappen = os.path.join(ort, "bin")
        os.makedirs(attrappen)
        for name, text in ATTRAPPEN.items():
            pfad = os.path.join(attrappen, name)
            with open(pfad, "w") as f:
                f.write(text % shutil.which("cmake") if name == "cmake" else text)
            os.chmod(pfad, 0o755)

        def scripts_test(ci=False):
            umgebung = {k: v for k, v in os.environ.items() if k not in ("CI", "OVREL_CMAKE_OPTIONS", "BUILD_TYPE")}
            umgebung["PATH"] = attrappen + os.pathsep + umgebung.get("PATH", "")
            if ci:
                umgebung["CI"] = "1"
            return subprocess.run([os.path.join(kopie, "scripts/test")], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, timeout=240, env=umgebung)

        ohne = scripts_test()
        self.assertEqual(ohne.returncode, 0, ohne.stdout[-3000:])
        self.assertIn(NOTIZ, ohne.stdout)
        self.assertIn("(tests left out)", ohne.stdout)
        self.assertNotEqual(scripts_test(ci=True).returncode, 0)

        # Put beside the checkout afterwards.
        geteilt = os.path.join(ort, "shared")
        for teil in ("ascmhl-xsd", "ascmhl-ref"):
            os.makedirs(os.path.join(geteilt, teil))
        mit = scripts_test(ci=True)
        self.assertEqual(mit.returncode, 0, mit.stdout[-3000:])
        self.assertNotIn(NOTIZ, mit.stdout)
        self.assertIn("ASC MHL schemas and reference tool: " + geteilt + " (beside this checkout)", mit.stdout)
        with open(os.path.join(kopie, "build/asc-materialien")) as f:
            self.assertEqual(f.read(), geteilt)
        # Set up now: the next run doesn't configure again.
        wieder = scripts_test()
        self.assertEqual(wieder.returncode, 0, wieder.stdout[-3000:])
        self.assertNotIn("ASC MHL", wieder.stdout)
        self.assertNotIn(NOTIZ, wieder.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
