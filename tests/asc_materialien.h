// The shared materials beside the checkout: the ASC MHL schemas (ascmhl-xsd)
// and the ASC's reference tool (ascmhl-ref), in the folder the last
// configure found (README: where they are looked for), which it wrote to
// the file OVREL_MATERIALIEN_DATEI names (empty when it found none): read
// at run time, so that materials found by a later configure rebuild no test. A test that needs them never passes without them: outside
// CI it is reported skipped, under CI (the environment variable CI set) it
// fails and says why. Header-only.
//
// `xsd_pruefen` and `referenz` give a check's verdict. Without the
// materials they record the skip (or the failure under CI) in the running
// test and answer a pass, so the test's other checks still run and still
// fail it; a test whose every step needs the tool says so first with
// OVREL_MATERIALIEN_NOETIG().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shell.h"

namespace ovrel::test {

inline std::filesystem::path materialien_ordner() {
  static const std::filesystem::path ordner = [] {
    std::ifstream datei(OVREL_MATERIALIEN_DATEI);
    std::string pfad;
    std::getline(datei, pfad);
    return std::filesystem::path(pfad);
  }();
  return ordner;
}

inline bool materialien_da() {
  std::error_code f;
  return !materialien_ordner().empty() && std::filesystem::is_directory(materialien_ordner() / "ascmhl-xsd", f) &&
         std::filesystem::is_directory(materialien_ordner() / "ascmhl-ref", f);
}

inline bool unter_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

inline constexpr const char* materialien_fehlen =
    "the ASC MHL schemas and reference tool (ascmhl-xsd, ascmhl-ref) are not beside the checkout";

// A check that needs the materials, without them: under CI a failure of the
// running test that says why; else the running test is marked skipped (once)
// and goes on with its other checks. Answers a pass, so the test's own
// expectation on the verdict adds nothing.
inline Ausgabe ohne_materialien(std::string_view pruefung = "this check") {
  if (unter_ci()) {
    ADD_FAILURE() << pruefung << " cannot run: " << materialien_fehlen;
    return {0, ""};
  }
  if (!::testing::Test::IsSkipped()) [&] { GTEST_SKIP() << pruefung << " left out: " << materialien_fehlen; }();
  return {0, ""};
}

// xmllint's verdict on a file against one of the two ASC MHL schemas.
inline Ausgabe xsd_pruefen(const std::filesystem::path& datei, const char* schemaname) {
  if (!materialien_da()) return ohne_materialien(std::string("the check against ") + schemaname);
  return ausfuehren("xmllint --nonet --noout --schema " +
                    shell_wort((materialien_ordner() / "ascmhl-xsd" / schemaname).string()) + " " +
                    shell_wort(datei.string()));
}

// The reference tool's verdict; runs in a scratch folder because the tool may write beside itself.
inline Ausgabe referenz(const std::string& argumente, const char* werkzeug = "ascmhl-debug") {
  if (!materialien_da()) return ohne_materialien(std::string("the reference tool's ") + werkzeug);
  return ausfuehren("cd /tmp && " + shell_wort((materialien_ordner() / "ascmhl-ref" / werkzeug).string()) + " " +
                    argumente);
}

}  // namespace ovrel::test

// A test (or fixture's SetUp) that needs the materials for every step:
// skipped without them, failed under CI.
#define OVREL_MATERIALIEN_NOETIG()                                                        \
  do {                                                                                    \
    if (!::ovrel::test::materialien_da()) {                                               \
      if (::ovrel::test::unter_ci()) FAIL() << ::ovrel::test::materialien_fehlen;         \
      GTEST_SKIP() << ::ovrel::test::materialien_fehlen;                                  \
    }                                                                                     \
  } while (false)
