// Guards the destinations of one card copy. Every file access of the copy
// goes through it (it is a `Dateisystem` in front of the real one), and it
// refuses what would write where the copy must not:
//   - outside a destination's card folder: the card folder must exist when
//     the copy starts, folders are only ever created below it, and the file
//     system identity it had then (the device of the card folder) is checked
//     before each file, on every open for writing and before the documents.
//     A drive unmounted during the copy fails as "{card folder} went away
//     during the copy" instead of the rest landing on the system disk;
//   - over a copy verified earlier in the run: a destination file whose
//     device and inode are those of a verified copy (a second name for it, as
//     on a drive that ignores case) is never opened again; nor is a name
//     that a drive ignoring case answers with an entry of another spelling.
// The engine only passes on an error code; `verweigerung()` gives the text.
// Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dateien.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {

class ZielWaechter final : public DateisystemHuelle {
 public:
  explicit ZielWaechter(Dateisystem& echt) : DateisystemHuelle(echt) {}

  // Takes the identity of each destination card folder; fails with
  // "Couldn't open the card folder {folder}: {system text}" when one can't be
  // read or is not a folder.
  std::expected<void, std::string> beginnen(const std::vector<std::filesystem::path>& kartenordner);
  // "{folder} went away during the copy" for the first card folder that is
  // gone or now lies on another file system.
  std::optional<std::string> pruefen();
  // `kopie` was verified: no name for the same file is opened for writing again.
  void verifiziert(const std::filesystem::path& kopie);
  // The text of the last refusal, if any.
  std::optional<std::string> verweigerung();
  // The device of each card folder taken by `beginnen`, in its order.
  std::vector<std::uint64_t> geraete() const;

  // The calls that can put data or folders where the copy must not go;
  // every other call reaches the real file system unchanged.
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const std::filesystem::path& pfad,
                                                                                  Anlegen art) override;
  std::expected<void, std::error_code> ordner_anlegen(const std::filesystem::path& ordner) override;
  std::expected<void, std::error_code> ordner_neu_anlegen(const std::filesystem::path& ordner) override;
  std::expected<void, std::error_code> ordner_entfernen(const std::filesystem::path& ordner) override;
  std::expected<void, std::error_code> verknuepfen(const std::filesystem::path& von,
                                                   const std::filesystem::path& nach) override;

 private:
  struct Ziel {
    std::filesystem::path ordner;
    std::uint64_t geraet = 0;
  };
  // The destination whose card folder holds `pfad`, or none.
  const Ziel* ziel_von(const std::filesystem::path& pfad) const;
  // Whether the card folder still is what it was at the start.
  bool da(const Ziel& z);
  std::unexpected<std::error_code> verweigern(std::string text, std::errc code);
  // Forgets the folders made in the run; false when there were none.
  bool vergessen();

  std::vector<Ziel> ziele_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::filesystem::path> verifiziert_;
  std::set<std::filesystem::path> verifizierte_namen_;
  std::set<std::filesystem::path> angelegt_;  // folders below a card folder made or found in the run
  std::optional<std::string> verweigerung_;
};

// "{folder} went away during the copy".
std::string weg_text(const std::filesystem::path& kartenordner);

}  // namespace ovrel
