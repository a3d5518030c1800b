/*
 * Holds an exclusive flock on a lock file inside the data folder for as long as the returned
 * OrdnerSperre lives, so a second start on the same folder gets a readable refusal instead of
 * sharing it; the destructor closes the descriptor, which lets the lock go.
 */
#include "platform/ordner_sperre.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/pfad_text.h"

namespace ovrel {

OrdnerSperre::~OrdnerSperre() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<OrdnerSperre, std::string> ordner_sperren(const std::filesystem::path& ordner) {
  const auto datei = ordner / sperrdatei_name;
  // O_NOFOLLOW makes a symbolic link at the lock file's name fail with an error instead of being
  // followed.
  int fd = ::open(datei.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(pfad_fehler(datei, std::error_code(errno, std::system_category())));
  // Owned before flock is tried, so every early return below closes the descriptor.
  OrdnerSperre sperre(fd);
  // An open file description of its own: a second open in this process is refused too.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
    if (errno == EWOULDBLOCK)
      return std::unexpected("ovrel is already running with the data folder " + pfad_text(ordner) +
                             " \u2013 switch to its window, or end it before starting again");
    return std::unexpected(pfad_fehler(datei, std::error_code(errno, std::system_category())));
  }
  return sperre;
}

}  // namespace ovrel
