// The sound syncs not yet done, kept in the data folder from the moment a
// run begins until a run of the same card ends: one a tool's time limit cut
// short, and one the program's end stopped or cut off. The next card's sync
// and the program's next start take them up again (ton_sync.h).
//
// One file per card ("Tonsync/Offen/{key}.json"), keyed by its folder and
// carrying a checksum of its text (gepruefter_text.h); a file that is
// damaged or not of this shape is not used. Files are replaced through a
// temporary file and a rename. Safe from any number of threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

// What a run of the card needs again.
struct OffenerSync {
  std::string production;
  bool schnitt_xml = true;
  std::filesystem::path kartenordner;
  std::string kartenlabel;
  std::filesystem::path ausgabe_ordner;

  bool operator==(const OffenerSync&) const = default;
};

// The text of a record and back; none for a path that isn't valid UTF-8
// (kodieren) or a text that isn't such a record (dekodieren).
std::optional<std::string> offener_sync_kodieren(const OffenerSync& sync);
std::optional<OffenerSync> offener_sync_dekodieren(std::string_view text);

class OffeneSyncs {
 public:
  // Files below `ordner` ("Tonsync/Offen" in the data folder).
  OffeneSyncs(std::filesystem::path ordner, Dateisystem& fs) : ordner_(std::move(ordner)), fs_(fs) {}

  // Failures are dropped: the sync then waits for the card's clips to come up in another.
  void merken(const OffenerSync& sync) const;
  void vergessen(const std::filesystem::path& kartenordner) const;
  // Whether a record of the card's sync is there (usable or not).
  bool offen(const std::filesystem::path& kartenordner) const;
  // Every usable record, in card folder order.
  std::vector<OffenerSync> alle() const;

 private:
  std::filesystem::path datei(const std::filesystem::path& kartenordner) const;
  std::filesystem::path ordner_;
  Dateisystem& fs_;
};

}  // namespace ovrel
