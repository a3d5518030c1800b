// The file operations the ASC MHL writer and reader need in a card's
// "ascmhl" folder: listing, reading, creating a new generation exclusively
// and replacing the chain file through a temporary file and a rename.
//
// Errors carry the platform's text of the failure alone (no path, no
// prefix); callers add their own words. The real implementation is
// stateless and safe to use from any thread; tests wrap it to inject faults.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

class MhlAblage {
 public:
  virtual ~MhlAblage() = default;

  // Creates the folder together with any missing parents; an existing
  // folder is success.
  virtual std::expected<void, std::string> ordner_anlegen(const std::filesystem::path& ordner) = 0;

  // The names of the folder's entries in no particular order, "." and ".."
  // left out; fails when the folder can't be listed.
  virtual std::expected<std::vector<std::string>, std::string> namen(
      const std::filesystem::path& ordner) = 0;

  // True when something of that name exists (a dangling link counts).
  virtual bool vorhanden(const std::filesystem::path& pfad) = 0;

  // The whole content of a file as bytes.
  virtual std::expected<std::string, std::string> lesen(const std::filesystem::path& datei) = 0;

  // Creates `datei`, which must not exist yet, writes all bytes, flushes
  // them to the medium and closes it. An existing file is never touched.
  virtual std::expected<void, std::string> neu_schreiben(const std::filesystem::path& datei,
                                                         std::string_view bytes) = 0;

  // Writes all bytes to `temp` (created or truncated), flushes it, renames
  // it over `ziel` and flushes the folder, so `ziel` is always either the
  // old or the new content. On failure `temp` is removed again.
  virtual std::expected<void, std::string> ersetzen(const std::filesystem::path& ziel,
                                                    const std::filesystem::path& temp,
                                                    std::string_view bytes) = 0;

  // Renames `von` to `nach`; fails without touching anything when `nach`
  // exists already.
  virtual std::expected<void, std::string> umbenennen_neu(const std::filesystem::path& von,
                                                          const std::filesystem::path& nach) = 0;
};

// The operating system's file system.
MhlAblage& mhl_ablage_system();

}  // namespace ovrel
