// File access of the JSON stores: whole-file reads, durable writes, renames
// and folder creation. The Linux implementation is system_ablage(); tests wrap
// it to make any step fail. Errors are "{path}: {system message}".
// Implementations must be safe to call from several threads.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

class Ablage {
 public:
  virtual ~Ablage() = default;

  // The whole content, or std::nullopt when the file does not exist.
  virtual std::expected<std::optional<std::string>, std::string> lesen(const std::filesystem::path& pfad) = 0;
  // Whether anything exists at `pfad` (a dangling link counts).
  virtual bool existiert(const std::filesystem::path& pfad) = 0;
  // Creates or truncates `pfad`, writes `inhalt` whole, flushes it to the medium, closes it.
  virtual std::expected<void, std::string> schreiben(const std::filesystem::path& pfad, std::string_view inhalt) = 0;
  // Renames `von` to `nach`, replacing `nach` if it exists.
  virtual std::expected<void, std::string> ersetzen(const std::filesystem::path& von,
                                                    const std::filesystem::path& nach) = 0;
  // Renames `von` to `nach` unless `nach` exists: true when renamed, false when `nach` exists.
  virtual std::expected<bool, std::string> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                                   const std::filesystem::path& nach) = 0;
  // Flushes the folder's entries (a rename inside it) to the medium.
  virtual std::expected<void, std::string> ordner_sichern(const std::filesystem::path& ordner) = 0;
  // Creates `ordner` and missing parents; the last one with mode 0700. Existing is fine.
  virtual std::expected<void, std::string> privaten_ordner_anlegen(const std::filesystem::path& ordner) = 0;
};

// The real file system.
Ablage& system_ablage();

}  // namespace ovrel
