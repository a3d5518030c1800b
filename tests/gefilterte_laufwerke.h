// The machine's own volumes with the drive list cut down to the mounts a test
// made, so that the mounts of tests running beside it stay out of sight.
// Everything else is asked of the machine. Change `sichtbar` only while no
// other thread lists the drives.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "platform/laufwerke.h"

namespace ovrel::test {

class GefilterteLaufwerke : public Laufwerke {
 public:
  std::set<std::filesystem::path> sichtbar;

  std::vector<std::filesystem::path> wurzeln() const override {
    std::vector<std::filesystem::path> aus;
    for (const auto& w : system_.wurzeln())
      if (sichtbar.contains(w)) aus.push_back(w);
    return aus;
  }
  std::optional<std::filesystem::path> volume_pfad(const std::filesystem::path& p) const override {
    return system_.volume_pfad(p);
  }
  std::optional<VolumeInfo> volume_info(const std::filesystem::path& w) const override {
    return system_.volume_info(w);
  }
  std::optional<std::string> datentraeger(const std::filesystem::path& p) const override {
    return system_.datentraeger(p);
  }
  std::optional<std::string> volume_nummer(const std::filesystem::path& p) const override {
    return system_.volume_nummer(p);
  }
  std::optional<DateisystemKennung> dateisystem(const std::filesystem::path& p) const override {
    return system_.dateisystem(p);
  }
  std::optional<std::uint64_t> freie_bytes(const std::filesystem::path& p) const override {
    return system_.freie_bytes(p);
  }
  bool auf_systemvolume(const std::filesystem::path& p) const override { return system_.auf_systemvolume(p); }
  std::optional<std::uint64_t> mount_nummer(const std::filesystem::path& w) const override {
    return system_.mount_nummer(w);
  }

 private:
  const Laufwerke& system_ = system_laufwerke();
};

}  // namespace ovrel::test
