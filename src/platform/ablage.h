// Small-file access for the JSON stores, the ASC MHL record and the card
// folder documents: whole-file reads, durable writes (plain, exclusive, or
// through a temporary file and a rename), renames that never replace,
// listings and folder creation. The Linux implementation is system_ablage();
// tests wrap it to make any step fail.
//
// Errors are the system's error code alone; callers turn it into their text,
// e.g. with pfadfehler(). Implementations must be safe to call from several
// threads.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ovrel {

class Ablage {
 public:
  virtual ~Ablage() = default;

  // The whole content as bytes; a missing file is std::errc::no_such_file_or_directory.
  virtual std::expected<std::string, std::error_code> lesen(const std::filesystem::path& pfad) = 0;
  // Whether anything exists at `pfad` (a dangling link counts).
  virtual bool existiert(const std::filesystem::path& pfad) = 0;
  // The names of the folder's entries in no particular order, "." and ".." left out.
  virtual std::expected<std::vector<std::string>, std::error_code> namen(
      const std::filesystem::path& ordner) = 0;

  // Creates `ordner` and any missing parents; an existing folder is success.
  virtual std::expected<void, std::error_code> ordner_anlegen(const std::filesystem::path& ordner) = 0;
  // Creates the single folder `ordner` with mode 0700 (its parent must exist);
  // an existing folder is success, anything else of that name is ENOTDIR.
  virtual std::expected<void, std::error_code> privaten_ordner_anlegen(const std::filesystem::path& ordner) = 0;

  // Creates or truncates `pfad`, writes `bytes` whole, flushes them to the medium, closes it.
  virtual std::expected<void, std::error_code> schreiben(const std::filesystem::path& pfad,
                                                         std::string_view bytes) = 0;
  // Creates `pfad`, which must not exist yet (else std::errc::file_exists and
  // nothing is touched), writes `bytes` whole, flushes the file and its folder
  // to the medium. A file this call created but could not finish is removed.
  virtual std::expected<void, std::error_code> neu_schreiben(const std::filesystem::path& pfad,
                                                             std::string_view bytes) = 0;

  // Renames `von` to `nach`, replacing `nach` if it exists.
  virtual std::expected<void, std::error_code> ersetzen(const std::filesystem::path& von,
                                                        const std::filesystem::path& nach) = 0;
  // Renames `von` to `nach` unless `nach` exists: then std::errc::file_exists and nothing is touched.
  virtual std::expected<void, std::error_code> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                                        const std::filesystem::path& nach) = 0;
  // Flushes the folder's entries (a rename inside it) to the medium. A file
  // system that can't flush a folder counts as done.
  virtual std::expected<void, std::error_code> ordner_sichern(const std::filesystem::path& ordner) = 0;
  // Removes the file `pfad`.
  virtual std::expected<void, std::error_code> entfernen(const std::filesystem::path& pfad) = 0;
};

// The real file system.
Ablage& system_ablage();

// Writes `bytes` to `temp` (schreiben), renames it over `ziel` and flushes the
// folder, so `ziel` always holds either the old or the new content. When the
// write or the rename fails, `temp` is removed again.
std::expected<void, std::error_code> durch_temp_ersetzen(Ablage& ablage, const std::filesystem::path& ziel,
                                                         const std::filesystem::path& temp, std::string_view bytes);

// The folder holding `datei`: "." for a bare file name.
std::filesystem::path ordner_von(const std::filesystem::path& datei);

// "{path}: {system message}".
std::string pfadfehler(const std::filesystem::path& pfad, std::error_code fehler);

}  // namespace ovrel
