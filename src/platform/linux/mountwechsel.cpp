#include "platform/mountwechsel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace ovrel {

// The kernel marks every change of the mount table to the next `poll` of an
// open /proc/self/mountinfo (POLLPRI), once per change.
Mountwechsel::Mountwechsel() : tafel_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

Mountwechsel::~Mountwechsel() {
  if (tafel_ >= 0) ::close(tafel_);
}

bool Mountwechsel::abwarten(std::chrono::milliseconds hoechstens) {
  if (tafel_ < 0) {
    std::this_thread::sleep_for(hoechstens);
    return false;
  }
  struct pollfd p {tafel_, POLLPRI, 0};
  const int n = ::poll(&p, 1, static_cast<int>(hoechstens.count()));
  return n > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
}

}  // namespace ovrel
