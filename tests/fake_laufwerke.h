// A fake of the machine's volumes, for the drive combinations one machine
// can't show: two volumes on one disk, a foreign drive with the same label, a
// drive that is gone. Volume roots are real folders (so files and camera
// folders can be laid out in them); identities, disks, free space and the
// drive list are whatever the test sets. Not thread-safe while being changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/laufwerke.h"
#include "platform/umgebung.h"

namespace ovrel::test {

struct FakeVolume {
  std::filesystem::path wurzel;
  std::string label;
  std::optional<std::uint32_t> seriennummer;
  std::optional<std::string> platte;          // whole-disk "major:minor"
  std::optional<std::uint64_t> frei = 1'000'000'000;
  bool gelistet = true;                       // in the drive list
  bool system = false;                        // the system volume
  std::string nummer;                         // file-system number; empty: one of its own
  std::string fs_id;                          // file-system identity; empty: from `nummer`
  std::optional<std::uint64_t> mount;         // the kernel's number of its mount; none: not told
};

class FakeLaufwerke : public Laufwerke {
 public:
  void dazu(FakeVolume v) {
    if (v.nummer.empty()) v.nummer = "fake:" + std::to_string(volumes.size());
    volumes.push_back(std::move(v));
  }

  std::vector<std::filesystem::path> wurzeln() const override {
    std::vector<std::filesystem::path> aus;
    for (const auto& v : volumes)
      if (v.gelistet && !v.system) aus.push_back(v.wurzel);
    std::sort(aus.begin(), aus.end());
    return aus;
  }
  std::optional<std::filesystem::path> volume_pfad(const std::filesystem::path& p) const override {
    const FakeVolume* v = von(p);
    return v ? std::optional(v->wurzel) : std::nullopt;
  }
  std::optional<VolumeInfo> volume_info(const std::filesystem::path& wurzel) const override {
    const FakeVolume* v = von(wurzel);
    if (!v || v->wurzel.lexically_normal() != wurzel.lexically_normal()) return std::nullopt;
    ++gelesen[v->wurzel];
    return VolumeInfo{v->label, v->seriennummer};
  }
  std::optional<std::string> datentraeger(const std::filesystem::path& p) const override {
    const FakeVolume* v = von(p);
    return v ? v->platte : std::nullopt;
  }
  std::optional<std::string> volume_nummer(const std::filesystem::path& p) const override {
    const FakeVolume* v = von(p);
    std::error_code ec;
    if (!v || !std::filesystem::exists(p, ec)) return std::nullopt;
    return v->nummer;
  }
  std::optional<DateisystemKennung> dateisystem(const std::filesystem::path& p) const override {
    const FakeVolume* v = von(p);
    std::error_code ec;
    if (!v || !std::filesystem::exists(p, ec)) return std::nullopt;
    return DateisystemKennung{v->wurzel, "fake", v->fs_id.empty() ? "dev:" + v->nummer : v->fs_id};
  }
  std::optional<std::uint64_t> freie_bytes(const std::filesystem::path& p) const override {
    const FakeVolume* v = von(p);
    return v ? v->frei : std::nullopt;
  }
  bool auf_systemvolume(const std::filesystem::path& p) const override {
    const FakeVolume* v = von(p);
    return !v || v->system;
  }
  std::optional<std::uint64_t> mount_nummer(const std::filesystem::path& wurzel) const override {
    const FakeVolume* v = von(wurzel);
    return v && v->wurzel.lexically_normal() == wurzel.lexically_normal() ? v->mount : std::nullopt;
  }

  std::vector<FakeVolume> volumes;
  // How often each volume's label and serial number were read from its device.
  mutable std::map<std::filesystem::path, int> gelesen;

 private:
  const FakeVolume* von(const std::filesystem::path& p) const {
    const FakeVolume* best = nullptr;
    for (const auto& v : volumes)
      if (pfad_enthaelt(v.wurzel, p) &&
          (!best || v.wurzel.lexically_normal().native().size() >= best->wurzel.lexically_normal().native().size()))
        best = &v;
    return best;
  }
};

// The machine's files and clock with `lw` as its volumes.
inline Umgebung mit_laufwerken(const Laufwerke& lw) { return {&system_dateisystem(), &lw, &system_wanduhr()}; }

}  // namespace ovrel::test
