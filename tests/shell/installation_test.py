#!/usr/bin/env python3
"""A user's build: the program alone (BUILD_TESTING=OFF) configured and built
in a fresh folder, installed into a temporary prefix, and the installed
program started under Xvfb to its first page, with its icon found beside it.
The fresh folder sits beside the tests' build folder and is built with its
compiler, flags and compiler cache; through ccache its objects are the ones
the tests' build left there, whatever the machine's ccache settings: nearly
every compilation hits the cache.
Usage: installation_test.py OVREL_BINARY ARTEFACT_DIR SHARED_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fenster  # noqa: E402
from fenster import Fensterlauf, warten  # noqa: E402
from x_fenster import Anzeige  # noqa: E402

QUELLE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_BAU = os.path.dirname(fenster.OVREL)
UEBERNOMMEN = ("CMAKE_GENERATOR", "CMAKE_BUILD_TYPE", "CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER",
               "CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_C_FLAGS", "CMAKE_CXX_FLAGS")
ERWARTET = ["bin/ovrel", "share/applications/de.halvenstrom.ovrel.desktop",
            "share/icons/hicolor/scalable/apps/ovrel.svg"]


def bau_optionen():
    """The tests' build's generator, compiler and flags, as -D options."""
    optionen = []
    with open(os.path.join(TEST_BAU, "CMakeCache.txt")) as f:
        for zeile in f:
            name, _, rest = zeile.rstrip("\n").partition(":")
            if name in UEBERNOMMEN and "=" in rest:
                wert = rest.split("=", 1)[1]
                if name == "CMAKE_GENERATOR":
                    optionen += ["-G", wert]
                elif wert:
                    optionen.append(f"-D{name}={wert}")
    return optionen


def laufen(befehl, protokoll, env=None):
    lauf = subprocess.run(befehl, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=900, env=env)
    with open(protokoll, "a") as f:
        f.write("$ " + " ".join(befehl) + "\n" + lauf.stdout)
    if lauf.returncode != 0:
        raise AssertionError(f"{' '.join(befehl)} failed:\n{lauf.stdout[-4000:]}")
    return lauf.stdout


class Installiert(Fensterlauf):
    @classmethod
    def setUpClass(cls):
        cls.praefix = tempfile.mkdtemp(prefix="ovrel-praefix-")
        cls.bau = os.path.normpath(TEST_BAU) + "-ohne-tests"
        shutil.rmtree(cls.bau, ignore_errors=True)
        os.makedirs(fenster.ARTEFAKTE, exist_ok=True)
        protokoll = os.path.join(fenster.ARTEFAKTE, "installation.log")
        open(protokoll, "w").close()
        # ccache writes each compilation's outcome here.
        cls.cache_protokoll = os.path.join(fenster.ARTEFAKTE, "installation-ccache.log")
        if os.path.exists(cls.cache_protokoll):
            os.remove(cls.cache_protokoll)
        bauen = dict(os.environ, CCACHE_STATSLOG=cls.cache_protokoll)
        try:
            laufen(["cmake", "-S", QUELLE, "-B", cls.bau, "-DBUILD_TESTING=OFF"] + bau_optionen(), protokoll)
            laufen(["cmake", "--build", cls.bau, "-j", str(os.cpu_count() or 2)], protokoll, bauen)
            laufen(["cmake", "--install", cls.bau, "--prefix", cls.praefix], protokoll)
        finally:
            shutil.rmtree(cls.bau, ignore_errors=True)
        # The installed program, with the prefix on no search path: what it
        # finds, it finds beside itself.
        fenster.OVREL = os.path.join(cls.praefix, "bin", "ovrel")
        cls.datenpfade = os.environ.get("XDG_DATA_DIRS")
        os.environ["XDG_DATA_DIRS"] = "/usr/share"
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.datenpfade is None:
            os.environ.pop("XDG_DATA_DIRS", None)
        else:
            os.environ["XDG_DATA_DIRS"] = cls.datenpfade
        shutil.rmtree(cls.praefix, ignore_errors=True)

    def test_1_installs_the_program_its_desktop_entry_and_its_icon_only(self):
        dateien = sorted(os.path.relpath(os.path.join(ordner, d), self.praefix)
                         for ordner, _, namen in os.walk(self.praefix) for d in namen)
        self.assertEqual(dateien, ERWARTET)
        self.assertTrue(os.access(os.path.join(self.praefix, "bin/ovrel"), os.X_OK))
        with open(os.path.join(self.praefix, ERWARTET[2]), "rb") as symbol, \
                open(os.path.join(QUELLE, "ui", "logo.svg"), "rb") as logo:
            self.assertEqual(symbol.read(), logo.read(), "the icon is the page's logo")
        with open(os.path.join(self.praefix, ERWARTET[1])) as f:
            eintrag = f.read().splitlines()
        self.assertIn("Exec=ovrel %u", eintrag)
        self.assertIn("Icon=ovrel", eintrag)
        bibliotheken = subprocess.run(["ldd", fenster.OVREL], capture_output=True, text=True).stdout
        self.assertNotIn("not found", bibliotheken)
        for nur_fuer_tests in ("gtest", "gmock", "benchmark"):
            self.assertNotIn(nur_fuer_tests, bibliotheken)

    def test_1_its_build_takes_the_objects_from_the_compiler_cache(self):
        if not any("ccache" in o for o in bau_optionen()):
            self.skipTest("the tests' build uses no compiler cache")
        with open(self.cache_protokoll) as f:
            ausgaenge = [z.strip() for z in f if z.strip() and not z.startswith("#")]
        treffer = sum(1 for a in ausgaenge if a.endswith("cache_hit"))
        verfehlt = [a for a in ausgaenge if a == "cache_miss"]
        self.assertGreater(treffer, 50, ausgaenge[:20])
        self.assertLessEqual(len(verfehlt) * 20, treffer, f"{len(verfehlt)} misses to {treffer} hits")

    def test_2_the_installed_program_opens_its_first_page_with_its_icon(self):
        self.assertTrue(warten(lambda: self.driver.execute_script(
            "return !document.getElementById('projects').hidden;"), 20), "the projects overview did not show")
        self.assertEqual(self.driver.title, "ovrel")
        self.assertEqual(self.driver.execute_script("return document.querySelector('#projects h1').textContent;"),
                         "Where do today's cards go?")
        antwort = self.aufrufen("get_state")
        self.assertTrue(antwort["ok"], antwort)
        self.assertEqual(antwort["v"]["version"], "0.57.0")
        self.bild("installiert.png")

        anzeige = Anzeige(self.env)
        try:
            fenster_ids = warten(lambda: anzeige.fenster("ovrel"), 10)
            self.assertEqual(len(fenster_ids), 1)
            groessen = anzeige.symbol_groessen(fenster_ids[0])
        finally:
            anzeige.trennen()
        self.assertTrue(groessen, "the window has no icon")
        self.assertTrue(all(b > 0 and h > 0 for b, h in groessen), groessen)


if __name__ == "__main__":
    unittest.main()
