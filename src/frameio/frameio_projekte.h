// The account's projects for the page's chooser, the stored project choice,
// and disconnecting (removing frameio.json). Blocking; thread-safe (the
// choice changes only the project fields, through konto_aendern, and never
// waits for a token renewal's request).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "frameio/frameio_anfrage.h"

namespace ovrel {

struct FrameioProjekt {
  std::string id;
  std::string name;
  std::string workspace;
  std::string root_folder_id;
  bool operator==(const FrameioProjekt&) const = default;
};

// Every project of every workspace, in the API's order.
std::expected<std::vector<FrameioProjekt>, std::string> frameio_projekte_laden(
    const std::filesystem::path& datei, const FrameioDienste& dienste = frameio_dienste_standard(),
    const Uhr& uhr = unix_jetzt);

// [{"id":…,"name":…,"workspace":…,"root_folder_id":…}, …]
std::string frameio_projekte_json(const std::vector<FrameioProjekt>& projekte);

std::expected<void, std::string> frameio_projekt_sichern(const std::filesystem::path& datenordner,
                                                         const std::string& id, const std::string& name,
                                                         const std::string& root_folder_id);

// Removes frameio.json; a missing file is fine.
void frameio_trennen(const std::filesystem::path& datenordner);

}  // namespace ovrel
