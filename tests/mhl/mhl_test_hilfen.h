// What the ASC MHL tests share: fixed instants, the file layer that fails
// on request, and the schema check with xmllint.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "fehler_dateisystem.h"
#include "offload/dateieintrag.h"
#include "shell.h"

namespace ovrel::test {

inline UtcZeit utc(int j, unsigned m, unsigned t, int h, int mi, int s, long long ns = 0) {
  using namespace std::chrono;
  return UtcZeit{sys_days{year{j} / month{m} / day{t}} + hours{h} + minutes{mi} + seconds{s} +
                 nanoseconds{ns}};
}

inline std::filesystem::path schema(const char* name) {
  return std::filesystem::path(OVREL_SHARED_DIR) / "ascmhl-xsd" / name;
}

// xmllint's verdict on a file against one of the two ASC MHL schemas.
inline Ausgabe xmllint(const std::filesystem::path& datei, const char* schemaname) {
  return ausfuehren("xmllint --nonet --noout --schema " + shell_wort(schema(schemaname)) + " " +
                    shell_wort(datei));
}

}  // namespace ovrel::test
