// Puts a package in place of the program's executable. The package is
// written as it arrives into an exclusive temporary file beside the program
// (the same folder, so the final rename is atomic), through a fixed buffer;
// once it is whole and verified it is flushed, made executable and renamed
// over the program, so the file at that name is always either the old or the
// new program. A replacement dropped before that removes its temporary file.
// The temporary file is marked in use (`Dateisystem::belegen`) from its
// creation until it is put in place or removed, so a start of the program
// in any process, which clears the leftovers of downloads cut off, leaves it.
//
// One ProgrammErsatz belongs to one thread; two at once each finish with one
// whole program in place.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

class ProgrammErsatz {
 public:
  // Creates the temporary file beside `programm`. Fails with "{path}: {system error}".
  static std::expected<ProgrammErsatz, std::string> anlegen(Dateisystem& ablage,
                                                            const std::filesystem::path& programm);
  ProgrammErsatz(ProgrammErsatz&& anderer) noexcept;
  ProgrammErsatz& operator=(ProgrammErsatz&&) = delete;
  // Removes the temporary file unless it was put in place.
  ~ProgrammErsatz();

  // Appends `stueck`. Fails with "{path}: {system error}"; the file is then of no use.
  std::expected<void, std::string> schreiben(std::span<const char> stueck);
  // Puts what was written in place of the program. Fails with "The update
  // could not be installed: {path}: {system error}"; the old program then stays
  // untouched and no temporary file is left behind.
  std::expected<void, std::string> einsetzen();

  const std::filesystem::path& pfad() const { return temp_; }

 private:
  ProgrammErsatz(Dateisystem& ablage, std::filesystem::path programm, std::filesystem::path temp,
                 std::unique_ptr<SchreibDatei> datei, std::unique_ptr<Belegung> belegung);
  std::expected<void, std::error_code> puffer_leeren();

  Dateisystem* ablage_;
  std::filesystem::path programm_;
  std::filesystem::path temp_;
  std::unique_ptr<SchreibDatei> datei_;  // empty once closed
  std::unique_ptr<Belegung> belegung_;   // held until the file is in place or removed
  std::vector<char> puffer_;
  bool eingesetzt_ = false;
};

// Removes the temporary files beside `programm` that replacements of this
// program left when they were cut off (the process ended mid-download):
// ".{program name}.update-" and 16 hex digits, regular files, but for those a
// `ProgrammErsatz` of this or another process still writes (marked in use).
// Anything else stays. Best effort; thread-safe.
void update_reste_entfernen(Dateisystem& ablage, const std::filesystem::path& programm);

}  // namespace ovrel
