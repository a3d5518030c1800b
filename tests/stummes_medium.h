// A medium whose file never answers a read (tests/stummes_medium.c),
// mounted in a folder of the test's own for as long as the object lives: a
// process that reads `datei()` waits in the kernel, and can't die, until
// `beenden()`. That kills the medium's driver (its connection goes with it,
// and every read waiting on it fails, so the processes blocked in one end)
// and unmounts the folder; on every way the test ends. Root only.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "temp_ordner.h"

namespace ovrel::test {

class StummesMedium {
 public:
  StummesMedium() {
    const std::string programm = OVREL_STUMMES_MEDIUM;
    if (::access(programm.c_str(), X_OK) != 0) {
      fehler_ = "no medium program at " + programm;
      return;
    }
    std::filesystem::create_directories(mount_);
    struct stat vorher {};
    if (::stat(mount_.c_str(), &vorher) != 0) {
      fehler_ = "no mount folder";
      return;
    }
    const std::string ordner = mount_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(programm.c_str(), programm.c_str(), ordner.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) {
      fehler_ = "no fork";
      return;
    }
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0u));
    // Mounted once the folder is another device.
    for (int i = 0; i < 1000 && !gemountet_; ++i) {
      struct stat jetzt {};
      if (::stat(mount_.c_str(), &jetzt) == 0 && jetzt.st_dev != vorher.st_dev) gemountet_ = true;
      else if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      if (pid_ < 0) break;
      if (!gemountet_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gemountet_) fehler_ = "the medium didn't mount";
  }
  ~StummesMedium() { beenden(); }
  StummesMedium(const StummesMedium&) = delete;
  StummesMedium& operator=(const StummesMedium&) = delete;

  bool ok() const { return gemountet_ && fehler_.empty(); }
  const std::string& fehler() const { return fehler_; }
  // The file whose reads never come back.
  std::filesystem::path datei() const { return mount_ / "stumm"; }

  // Ends the driver and unmounts: reads waiting on the medium fail now.
  void beenden() {
    if (pid_ > 0) {
      // Not reaped yet, the number is still the driver's.
      if (pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0u);
      else ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    if (gemountet_) ::umount2(mount_.c_str(), MNT_DETACH);
    gemountet_ = false;
  }

 private:
  TempOrdner ordner_;
  std::filesystem::path mount_ = ordner_ / "medium";
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool gemountet_ = false;
  std::string fehler_;
};

}  // namespace ovrel::test
