// The offload certificate: a self-contained HTML page in every card folder
// that states who shot the card, where each copy lies, how it was verified,
// which ASC MHL generation documents it, and every file with its checksums.
//
// `zertifikat_html` is pure; `zertifikat_schreiben` creates the page
// exclusively and never replaces a file of the same name. Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/projekt.h"
#include "log/entry.h"
#include "offload/dateieintrag.h"
#include "platform/dateien.h"

namespace ovrel {

// What the page of one destination shows besides the card's entry.
struct ZertifikatDaten {
  Benennung benennung = Benennung::Operator;
  std::vector<Dateieintrag> dokumente;  // the copied files, without ASC MHL folders
  std::set<std::string> nicht_in_mhl;   // paths of those this destination's ASC MHL leaves out
  std::string mhl_datei;                // this destination's generation file name
  std::string mhl_c4;                   // that file's C4 id
  std::string version;                  // the application's version text
  // The drives whose copy was read back through a cache, not from its
  // medium, one per such copy: those copies are not called verified.
  std::vector<std::string> nicht_auf_medium;
};

// The whole page for a verified entry. It says "verified by checksum" and
// "read back from disk" only of the copies read back from their medium;
// those `nicht_auf_medium` names are counted and named as not verified.
std::string zertifikat_html(const Entry& e, const ZertifikatDaten& d);

// "{card folder name} certificate.html".
std::string zertifikat_name(const std::filesystem::path& kartenordner);

// Writes `html` as the certificate into `kartenordner`; answers its path.
// An existing entry of that name fails the write and stays untouched. Fails
// with "Couldn't write the offload certificate to {card folder}: {reason}".
std::expected<std::filesystem::path, std::string> zertifikat_schreiben(const std::filesystem::path& kartenordner,
                                                                      std::string_view html, Dateisystem& ablage);

}  // namespace ovrel
