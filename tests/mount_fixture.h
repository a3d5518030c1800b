// Real volumes for tests: an ext4 or vfat image with a chosen label and UUID
// (or a tmpfs, or a bind mount of a folder), mounted in a fresh folder for the life of the object, and
// unmounted, detached and removed on every path. Needs root; when the kernel
// refuses, `ok()` is false and `fehler()` says why, so the test can fail with
// that message instead of passing silently:
//
//   test::TestMount m(test::Abbild{.typ = "ext4", .label = "A", .uuid = "…"});
//   ASSERT_TRUE(m.ok()) << m.fehler();
//
// Header-only; each object uses its own folder and loop device, so test
// programs may run in parallel.
//
// What a test mounts goes also when it is killed: the tests run in a mount
// namespace of their own that goes down with them (tests/testraum.c), and
// their loop devices (`Schleife`) detach themselves once unmounted and let go of.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell.h"

namespace ovrel::test {

// A loop device over an image file that detaches itself once nothing holds
// it (LO_FLAGS_AUTOCLEAR): the object holds it open for its life, a mount of
// it while mounted. So it is gone once the object is gone and the device
// unmounted, also when the test is killed: the kernel lets go of the open
// device, and the mounts go down with the test's namespace. `losetup -d`
// on it only marks it so; it goes when the object lets go.
class Schleife {
 public:
  explicit Schleife(const std::filesystem::path& bild) {
    const int steuerung = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int datei = ::open(bild.c_str(), O_RDWR | O_CLOEXEC);
    if (steuerung < 0 || datei < 0) {
      fehler_ = std::string(steuerung < 0 ? "no /dev/loop-control: " : "cannot open the image: ") +
                std::strerror(errno);
    } else {
      // Another test may take the same free device at the same moment: the
      // one that loses asks again. A new device's node comes a moment later.
      for (int versuch = 0; versuch < 200 && geraet_.empty(); ++versuch) {
        const int nummer = ::ioctl(steuerung, LOOP_CTL_GET_FREE);
        if (nummer < 0) {
          fehler_ = std::string("no free loop device: ") + std::strerror(errno);
          break;
        }
        const std::string name = "/dev/loop" + std::to_string(nummer);
        const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
          if (errno != ENOENT) {
            fehler_ = "cannot open " + name + ": " + std::strerror(errno);
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        loop_config k{};
        k.fd = static_cast<__u32>(datei);
        k.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        std::strncpy(reinterpret_cast<char*>(k.info.lo_file_name), bild.c_str(), LO_NAME_SIZE - 1);
        if (::ioctl(fd, LOOP_CONFIGURE, &k) == 0) {
          fd_ = fd;
          geraet_ = name;
          fehler_.clear();
          break;
        }
        const int e = errno;
        ::close(fd);
        fehler_ = "cannot set up " + name + ": " + std::strerror(e);
        if (e != EBUSY) break;
      }
    }
    if (datei >= 0) ::close(datei);
    if (steuerung >= 0) ::close(steuerung);
  }
  ~Schleife() { loslassen(); }
  Schleife(const Schleife&) = delete;
  Schleife& operator=(const Schleife&) = delete;

  // Lets go of the device: it detaches now if it is not mounted, else once unmounted.
  void loslassen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool ok() const { return !geraet_.empty(); }
  const std::string& fehler() const { return fehler_; }
  // The device, e.g. /dev/loop3.
  const std::string& geraet() const { return geraet_; }

 private:
  int fd_ = -1;
  std::string geraet_, fehler_;
};

// A file-system image: "ext4" (uuid in the usual 8-4-4-4-12 form), "vfat"
// (uuid as "XXXX-XXXX") or "exfat" (mounted through exfat-fuse, as many
// machines mount camera cards; no uuid); empty label or uuid leave the
// choice to mkfs.
struct Abbild {
  std::string typ = "ext4";
  std::string label;
  std::string uuid;
  unsigned megabytes = 16;
  std::string optionen;  // further mkfs options, e.g. "-b 1024"
};

struct Tmpfs {
  unsigned kilobytes = 8 * 1024;
};

// A second mount point of a folder that is already mounted (mount --bind).
struct Bind {
  std::filesystem::path quelle;
};

class TestMount {
 public:
  explicit TestMount(const Abbild& a) {
    if (!ordner_anlegen()) return;
    std::filesystem::path bild = ordner_ / "bild.img";
    std::string mkfs;
    if (a.typ == "ext4") {
      mkfs = "mkfs.ext4 -q -F";
      if (!a.label.empty()) mkfs += " -L " + shell_wort(a.label);
      if (!a.uuid.empty()) mkfs += " -U " + shell_wort(a.uuid);
    } else if (a.typ == "vfat") {
      mkfs = "mkfs.vfat";
      if (!a.label.empty()) mkfs += " -n " + shell_wort(a.label);
      if (!a.uuid.empty()) {
        std::string serial;
        for (char c : a.uuid) if (c != '-') serial += c;
        mkfs += " -i " + shell_wort(serial);
      }
    } else if (a.typ == "exfat") {
      mkfs = "mkfs.exfat";
      if (!a.label.empty()) mkfs += " -L " + shell_wort(a.label);
      mount_befehl_ = "mount.exfat-fuse";
    } else {
      fehler_ = "unknown image type " + a.typ;
      return;
    }
    if (!a.optionen.empty()) mkfs += " " + a.optionen;
    if (!schritt("truncate -s " + std::to_string(a.megabytes) + "M " + shell_wort(bild)) ||
        !schritt(mkfs + " " + shell_wort(bild)))
      return;
    schleife_.emplace(bild);
    if (!schleife_->ok()) {
      fehler_ = "no loop device (are we root with loop devices?): " + schleife_->fehler();
      return;
    }
    geraet_ = schleife_->geraet();
    mount(mount_befehl_ + " " + shell_wort(geraet_));
  }

  explicit TestMount(const Tmpfs& t) {
    if (!ordner_anlegen()) return;
    mount("mount -t tmpfs -o size=" + std::to_string(t.kilobytes) + "k tmpfs");
  }

  explicit TestMount(const Bind& b) {
    if (!ordner_anlegen()) return;
    mount("mount --bind " + shell_wort(b.quelle));
  }

  ~TestMount() {
    if (gemountet_ && !schritt("umount " + shell_wort(ziel_))) schritt("umount -l " + shell_wort(ziel_));
    // The loop device detaches itself once let go of and unmounted.
    schleife_.reset();
    if (!ordner_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(ordner_, ec);
    }
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  // Unmounts the volume and leaves its mount folder (and loop device) behind,
  // as a drive pulled from a machine with fixed mount points does.
  bool abhaengen() {
    if (gemountet_ && schritt("umount " + shell_wort(ziel_))) gemountet_ = false;
    return !gemountet_;
  }
  // Mounts an image unmounted by `abhaengen` at its folder again.
  bool einhaengen() {
    if (!gemountet_ && !geraet_.empty()) mount(mount_befehl_ + " " + shell_wort(geraet_));
    return gemountet_;
  }

  // The process of the FUSE driver serving the volume (exFAT), found by its
  // command line; none for a volume the kernel mounts itself.
  std::optional<pid_t> fuse_treiber() const {
    if (mount_befehl_ == "mount" || geraet_.empty()) return std::nullopt;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), ende; !ec && it != ende; it.increment(ec)) {
      const std::string name = it->path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream f(it->path() / "cmdline");
      std::vector<std::string> argumente;
      for (std::string a; std::getline(f, a, '\0');) argumente.push_back(a);
      if (argumente.empty() || argumente[0].find(mount_befehl_) == std::string::npos) continue;
      for (const auto& a : argumente)
        if (a == geraet_) return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
  }

  bool ok() const { return gemountet_; }
  const std::string& fehler() const { return fehler_; }
  // The mount point (a fresh folder).
  const std::filesystem::path& ziel() const { return ziel_; }
  // The loop device, e.g. /dev/loop3; empty for a tmpfs.
  const std::string& geraet() const { return geraet_; }

 private:
  bool ordner_anlegen() {
    std::string muster = (std::filesystem::temp_directory_path() / "ovrel-mount-XXXXXX").string();
    if (!mkdtemp(muster.data())) {
      fehler_ = "cannot create a temporary folder";
      return false;
    }
    ordner_ = muster;
    ziel_ = ordner_ / "mnt";
    std::error_code ec;
    std::filesystem::create_directory(ziel_, ec);
    return !ec;
  }

  bool schritt(const std::string& befehl) {
    auto [rc, aus] = ausfuehren(befehl);
    if (rc != 0 && fehler_.empty()) fehler_ = befehl + " failed: " + aus;
    return rc == 0;
  }

  void mount(const std::string& befehl) {
    auto [rc, aus] = ausfuehren(befehl + " " + shell_wort(ziel_));
    if (rc != 0) {
      fehler_ = "mounting is not permitted here (tests need root and loop/tmpfs mounts): " + aus;
      return;
    }
    gemountet_ = true;
  }

  std::filesystem::path ordner_, ziel_;
  std::optional<Schleife> schleife_;
  std::string geraet_, fehler_;
  std::string mount_befehl_ = "mount";
  bool gemountet_ = false;
};

}  // namespace ovrel::test
