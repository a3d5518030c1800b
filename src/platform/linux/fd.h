// An open file descriptor owned by one scope: closed on every path, or
// closed early to see what close reports. For the Linux implementations in
// this folder only. One owner; not shared between threads.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <expected>
#include <system_error>

namespace ovrel {

// errno as an error code.
inline std::error_code letzter_fehler() { return {errno, std::system_category()}; }

class Deskriptor {
 public:
  explicit Deskriptor(int fd) : fd_(fd) {}
  ~Deskriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;

  bool offen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Closes now and reports what close says (a late write error shows here).
  std::expected<void, std::error_code> schliessen() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(letzter_fehler());
    return {};
  }

 private:
  int fd_;
};

}  // namespace ovrel
