// Card folders for the drive-check and backup-sync tests: files with a
// first ASC MHL generation that records them, as the card flow leaves them.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mhl/mhl_generation.h"
#include "offload/datei_pruefsummen.h"
#include "temp_ordner.h"

namespace ovrel::test {

using Dateiliste = std::vector<std::pair<std::string, std::string>>;  // relative path, content

inline UtcZeit geaendert_von(const std::filesystem::path& p) {
  auto t = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(p));
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(t);
}

// The entries for files that lie in `karte` now.
inline std::vector<Dateieintrag> eintraege(const std::filesystem::path& karte, const Dateiliste& dateien) {
  std::vector<Dateieintrag> aus;
  for (const auto& [rel, inhalt] : dateien) {
    auto p = karte / rel;
    aus.push_back({rel, inhalt.size(), geaendert_von(p), datei_xxh3(p, system_dateisystem()).value(), {}});
  }
  return aus;
}

// Writes the files into `karte` and a first generation ("transfer", every
// hash "original") listing them.
inline std::vector<Dateieintrag> karte_anlegen(const std::filesystem::path& karte, const Dateiliste& dateien) {
  for (const auto& [rel, inhalt] : dateien) {
    std::filesystem::create_directories((karte / rel).parent_path());
    std::ofstream(karte / rel, std::ios::binary) << inhalt;
  }
  auto liste = eintraege(karte, dateien);
  auto g = mhl_generation_schreiben(system_dateisystem(), karte, liste, UtcZeit{std::chrono::seconds(1'700'000'000)}, "PC", "1",
                                    "transfer", [](const Dateieintrag& d) { return mhl_aktion({}, d); });
  EXPECT_TRUE(g) << g.error();
  return liste;
}

// Writes a generation file by hand (`eintraege` are the <hash> blocks).
inline void generation_schreiben(const std::filesystem::path& karte, const std::string& name,
                                 const std::string& eintraege) {
  std::filesystem::create_directories(karte / "ascmhl");
  std::ofstream(karte / "ascmhl" / name, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">"
         "<hashes>"
      << eintraege << "</hashes></hashlist>\n";
}

}  // namespace ovrel::test
