// A slow card for tests: the reads of chosen processes from one block device
// held to a rate by a control group of their own (cgroup v2 `io.max`, else the
// v1 blkio controller), the way a worn card in a slow reader is read. The
// limit binds the processes that issue the reads: the test process for a
// kernel-mounted volume, the FUSE daemon for one mounted through FUSE.
//
//   test::Drossel d(karte.geraet(), 1 << 20, {::getpid()});
//   ASSERT_TRUE(d.ok()) << d.fehler();
//
// `lockern` lifts the limit so that a slow run ends quickly; the destructor
// moves the processes back to the group they came from and removes its own.
// Needs root. Header-only; each object makes its own group.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ovrel::test {

class Drossel {
 public:
  Drossel(const std::string& geraet, std::uint64_t bytes_pro_sekunde, std::vector<pid_t> prozesse)
      : prozesse_(std::move(prozesse)) {
    struct stat st {};
    if (::stat(geraet.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
      fehler_ = geraet + " is no block device";
      return;
    }
    nummer_ = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    if (!art_waehlen()) return;
    static std::atomic<int> zaehler{0};
    // Tests in namespaces of their own share process ids: the name has a random part.
    gruppe_ = wurzel_ / ("ovrel-drossel-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) +
                         "-" + std::to_string(zaehler++));
    std::error_code ec;
    if (!std::filesystem::create_directory(gruppe_, ec)) {
      fehler_ = "cannot create the control group " + gruppe_.string() + ": " + ec.message();
      gruppe_.clear();
      return;
    }
    if (!grenze(std::to_string(bytes_pro_sekunde))) return;
    for (pid_t p : prozesse_) {
      herkunft_.push_back(gruppe_von(p).value_or(wurzel_));
      if (!schreiben(gruppe_ / "cgroup.procs", std::to_string(p))) return;
    }
    ok_ = true;
  }

  ~Drossel() {
    lockern();
    for (std::size_t i = 0; i < herkunft_.size(); ++i)
      schreiben(herkunft_[i] / "cgroup.procs", std::to_string(prozesse_[i]));
    if (!gruppe_.empty()) ::rmdir(gruppe_.c_str());
  }
  Drossel(const Drossel&) = delete;
  Drossel& operator=(const Drossel&) = delete;

  bool ok() const { return ok_; }
  const std::string& fehler() const { return fehler_; }

  // Lifts the limit; the processes stay in the group until the end.
  void lockern() {
    if (!gruppe_.empty()) grenze(v2_ ? "max" : "0");
  }

 private:
  bool art_waehlen() {
    std::ifstream controller("/sys/fs/cgroup/cgroup.controllers");
    std::string wort;
    while (controller >> wort)
      if (wort == "io") {
        v2_ = true;
        wurzel_ = "/sys/fs/cgroup";
        return true;
      }
    if (std::filesystem::exists("/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device")) {
      wurzel_ = "/sys/fs/cgroup/blkio";
      return true;
    }
    fehler_ = "no control group can limit reads here (neither cgroup v2 io nor v1 blkio)";
    return false;
  }

  bool grenze(const std::string& wert) {
    return v2_ ? schreiben(gruppe_ / "io.max", nummer_ + " rbps=" + wert)
               : schreiben(gruppe_ / "blkio.throttle.read_bps_device", nummer_ + " " + wert);
  }

  // The group of `p` in the hierarchy used here, from /proc/<p>/cgroup.
  std::optional<std::filesystem::path> gruppe_von(pid_t p) const {
    std::ifstream f("/proc/" + std::to_string(p) + "/cgroup");
    std::string zeile;
    while (std::getline(f, zeile)) {
      // "0::/pfad" for v2, "7:blkio:/pfad" for v1.
      const auto a = zeile.find(':'), b = zeile.find(':', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      const std::string controller = zeile.substr(a + 1, b - a - 1);
      if (v2_ ? zeile.substr(0, a) == "0" && controller.empty() : controller == "blkio")
        return wurzel_ / std::filesystem::path(zeile.substr(b + 1)).relative_path();
    }
    return std::nullopt;
  }

  bool schreiben(const std::filesystem::path& datei, const std::string& text) {
    std::ofstream f(datei);
    f << text << std::flush;
    if (f) return true;
    if (fehler_.empty()) fehler_ = "cannot write \"" + text + "\" to " + datei.string();
    return false;
  }

  std::vector<pid_t> prozesse_;
  std::vector<std::filesystem::path> herkunft_;
  std::filesystem::path wurzel_, gruppe_;
  std::string nummer_, fehler_;
  bool v2_ = false, ok_ = false;
};

}  // namespace ovrel::test
