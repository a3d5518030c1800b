// An open file descriptor owned by one scope: closed on every path, or
// closed early to see what close reports; and writing a whole buffer to a
// descriptor. For the Linux implementations in this folder only. One owner;
// not shared between threads.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <expected>
#include <span>
#include <system_error>

namespace ovrel {

// errno as an error code.
inline std::error_code letzter_fehler() { return {errno, std::system_category()}; }

// Writes every byte to `fd`, going on after partial and interrupted writes.
inline std::expected<void, std::error_code> ganz_schreiben(int fd, std::span<const std::byte> daten) {
  while (!daten.empty()) {
    ssize_t n = ::write(fd, daten.data(), daten.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(letzter_fehler());
    }
    daten = daten.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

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
