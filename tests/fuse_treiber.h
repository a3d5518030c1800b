// A FUSE test medium's driver program started on a mount folder of the
// test's own (`<temp>/<name>`), for as long as the object lives: the
// constructor waits until the folder is another device; `beenden()` kills
// the driver through its pidfd (never by a number that may be reused), reaps
// it and unmounts the folder, on every way the test ends. Root only.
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
#include <vector>

#include "temp_ordner.h"

namespace ovrel::test {

class FuseTreiber {
 public:
  // Runs `programm` with `vorne`, the mount folder and `hinten` as its arguments.
  FuseTreiber(const std::string& programm, const std::string& name, const std::vector<std::string>& vorne,
              const std::vector<std::string>& hinten = {}) {
    mount_ = ordner_ / name;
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
    std::vector<std::string> argumente = {programm};
    argumente.insert(argumente.end(), vorne.begin(), vorne.end());
    argumente.push_back(mount_.string());
    argumente.insert(argumente.end(), hinten.begin(), hinten.end());
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execv(programm.c_str(), argv.data());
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
  ~FuseTreiber() { beenden(); }
  FuseTreiber(const FuseTreiber&) = delete;
  FuseTreiber& operator=(const FuseTreiber&) = delete;

  bool ok() const { return gemountet_ && fehler_.empty(); }
  const std::string& fehler() const { return fehler_; }
  // Where the medium is mounted.
  const std::filesystem::path& ziel() const { return mount_; }

  // Whether the driver has ended by itself; reaps it then.
  bool geendet() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ < 0;
  }

  // Ends the driver, if it still runs, and unmounts: reads waiting on the
  // medium fail now.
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
  std::filesystem::path mount_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool gemountet_ = false;
  std::string fehler_;
};

}  // namespace ovrel::test
