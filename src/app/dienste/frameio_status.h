// What the state snapshot shows of the stored Frame.io account (frameio.json
// in the data folder): connected or not, the account's name and the chosen
// project. Read afresh on every call; a missing or unusable file is no
// account. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace ovrel {

struct FrameioStatus {
  bool verbunden = false;  // the account has a non-empty access token
  std::string name;
  std::string projekt_id;
  std::string projekt_name;
  bool operator==(const FrameioStatus&) const = default;
};

FrameioStatus frameio_status_lesen(const std::filesystem::path& datei);

// {"eingerichtet":false,"verbunden":…,"name":…,"projekt_id":…,"projekt_name":…}
std::string frameio_status_json(const FrameioStatus& s);

}  // namespace ovrel
