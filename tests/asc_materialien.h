// The shared materials beside the checkout: the ASC MHL schemas (ascmhl-xsd)
// and the ASC's reference tool (ascmhl-ref), in the folder the build names
// as OVREL_SHARED_DIR (empty when it found none). A build without them
// skips the checks that need them, as its configure says; under CI (the
// environment variable CI set) such a check fails instead. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell.h"

namespace ovrel::test {

inline std::filesystem::path materialien_ordner() { return OVREL_SHARED_DIR; }

inline bool materialien_da() {
  std::error_code f;
  return !std::string_view(OVREL_SHARED_DIR).empty() &&
         std::filesystem::is_directory(materialien_ordner() / "ascmhl-xsd", f) &&
         std::filesystem::is_directory(materialien_ordner() / "ascmhl-ref", f);
}

inline bool unter_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

// What a check that needs the materials gives without them: a pass outside
// CI (the check is skipped), a failure that says why under CI.
inline Ausgabe ohne_materialien() {
  if (unter_ci())
    return {-1, "the ASC MHL schemas and reference tool (ascmhl-xsd, ascmhl-ref) are not beside the checkout"};
  return {0, ""};
}

// xmllint's verdict on a file against one of the two ASC MHL schemas.
inline Ausgabe xsd_pruefen(const std::filesystem::path& datei, const char* schemaname) {
  if (!materialien_da()) return ohne_materialien();
  return ausfuehren("xmllint --nonet --noout --schema " +
                    shell_wort((materialien_ordner() / "ascmhl-xsd" / schemaname).string()) + " " +
                    shell_wort(datei.string()));
}

// The reference tool's verdict; runs in a scratch folder because the tool may write beside itself.
inline Ausgabe referenz(const std::string& argumente, const char* werkzeug = "ascmhl-debug") {
  if (!materialien_da()) return ohne_materialien();
  return ausfuehren("cd /tmp && " + shell_wort((materialien_ordner() / "ascmhl-ref" / werkzeug).string()) + " " +
                    argumente);
}

}  // namespace ovrel::test

// A test whose fixture the reference tool makes: skipped without the
// materials, but under CI, where it runs and fails.
#define OVREL_MATERIALIEN_NOETIG()                                                              \
  do {                                                                                          \
    if (!::ovrel::test::materialien_da() && !::ovrel::test::unter_ci())                         \
      GTEST_SKIP() << "the ASC MHL schemas and reference tool are not beside the checkout"; \
  } while (false)
