// A freshly made file system image mounted on a loop device for one test;
// unmounted and detached again whatever happens.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>

#include "temp_ordner.h"

namespace ovrel::test {

class LoopMount {
 public:
  // Makes an image of `mib` MiB with `mkfs` (e.g. "mkfs.ext4 -q") and mounts it.
  LoopMount(const std::string& mkfs, int mib) {
    bild_ = tmp_ / "image";
    punkt_ = tmp_ / "mnt";
    std::filesystem::create_directories(punkt_);
    std::string befehl = "truncate -s " + std::to_string(mib) + "M '" + bild_.string() + "' && " +
                         mkfs + " '" + bild_.string() + "' >/dev/null 2>&1 && mount -o loop '" +
                         bild_.string() + "' '" + punkt_.string() + "' 2>&1";
    fehler_ = std::system(befehl.c_str()) != 0;
  }
  ~LoopMount() {
    if (!fehler_) std::system(("umount '" + punkt_.string() + "'").c_str());
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool gemountet() const { return !fehler_; }
  const std::filesystem::path& pfad() const { return punkt_; }

 private:
  TempOrdner tmp_;
  std::filesystem::path bild_, punkt_;
  bool fehler_ = true;
};

// read_bytes of this process from /proc/self/io.
inline std::uint64_t gelesene_bytes() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t wert = 0;
  while (io >> name >> wert)
    if (name == "read_bytes:") return wert;
  return 0;
}

}  // namespace ovrel::test
