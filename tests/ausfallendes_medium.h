// A drive that fails while it is read (tests/ausfallendes_medium.c): the
// folder `quelle` shown read-only at the folder "BACKUP" of the test's own,
// for as long as the object lives, with files whose reads fail with EIO
// (`eio`) and files whose first read ends the driver (`tot`), named by their
// paths below `quelle` ("Harbour/A001/a.mov"). The driver is killed if it
// still runs and the folder unmounted, on every way the test ends. Root only.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_ordner.h"

namespace ovrel::test {

class AusfallendesMedium {
 public:
  AusfallendesMedium(const std::filesystem::path& quelle, const std::vector<std::string>& eio,
                     const std::vector<std::string>& tot = {}) {
    const std::string programm = OVREL_AUSFALLENDES_MEDIUM;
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
    std::vector<std::string> argumente = {programm, quelle.string(), mount_.string()};
    for (const auto& p : eio) argumente.push_back("eio:/" + p);
    for (const auto& p : tot) argumente.push_back("tot:/" + p);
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
  ~AusfallendesMedium() { beenden(); }
  AusfallendesMedium(const AusfallendesMedium&) = delete;
  AusfallendesMedium& operator=(const AusfallendesMedium&) = delete;

  bool ok() const { return gemountet_ && fehler_.empty(); }
  const std::string& fehler() const { return fehler_; }
  // Where the medium is mounted: its files are below it as below `quelle`.
  const std::filesystem::path& ziel() const { return mount_; }
  // Whether the driver has ended (a "tot" file was read); reaps it then.
  bool geendet() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ < 0;
  }

  // Ends the driver, if it still runs, and unmounts.
  void beenden() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (gemountet_) ::umount2(mount_.c_str(), MNT_DETACH);
    gemountet_ = false;
  }

 private:
  TempOrdner ordner_;
  std::filesystem::path mount_ = ordner_ / "BACKUP";
  pid_t pid_ = -1;
  bool gemountet_ = false;
  std::string fehler_;
};

}  // namespace ovrel::test
