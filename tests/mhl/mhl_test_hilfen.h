// What the ASC MHL tests share: fixed instants, the file layer that fails
// on request, and the schema check with xmllint.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "asc_materialien.h"
#include "fehler_dateisystem.h"
#include "offload/dateieintrag.h"
#include "shell.h"

namespace ovrel::test {

inline UtcZeit utc(int j, unsigned m, unsigned t, int h, int mi, int s, long long ns = 0) {
  using namespace std::chrono;
  return UtcZeit{sys_days{year{j} / month{m} / day{t}} + hours{h} + minutes{mi} + seconds{s} +
                 nanoseconds{ns}};
}

// xmllint's verdict on a file against one of the two ASC MHL schemas.
inline Ausgabe xmllint(const std::filesystem::path& datei, const char* schemaname) {
  return xsd_pruefen(datei, schemaname);
}

}  // namespace ovrel::test
