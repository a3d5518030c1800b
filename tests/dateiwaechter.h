// Counts how often files of one folder were written, as the kernel saw it:
// every rename into the folder and every close of a file opened for writing,
// by name. For tests that must know how many times a store was saved.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace ovrel::test {

class Dateiwaechter {
 public:
  explicit Dateiwaechter(const std::filesystem::path& ordner) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, ordner.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~Dateiwaechter() {
    if (fd_ >= 0) ::close(fd_);
  }
  Dateiwaechter(const Dateiwaechter&) = delete;
  Dateiwaechter& operator=(const Dateiwaechter&) = delete;

  bool ok() const { return fd_ >= 0; }

  // How often `name` was renamed into the folder or closed after writing, so far.
  int geschrieben(const std::string& name) {
    alignas(inotify_event) char puffer[16384];
    for (;;) {
      ssize_t n = ::read(fd_, puffer, sizeof puffer);
      if (n <= 0) break;
      for (char* p = puffer; p < puffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0) ++zaehler_[e->name];
        p += sizeof(inotify_event) + e->len;
      }
    }
    return zaehler_[name];
  }

 private:
  int fd_;
  std::map<std::string, int> zaehler_;
};

}  // namespace ovrel::test
