/*
 * Gives the process one shared source of random bytes from the kernel's getrandom, called again
 * until the buffer is full, since each call may return fewer bytes.
 */
#include "platform/zufall.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace ovrel {
namespace {

class SystemZufall final : public Zufall {
 public:
  std::expected<Bytes, std::string> bytes(std::size_t anzahl) override {
    Bytes puffer(anzahl);
    std::size_t fertig = 0;
    while (fertig < anzahl) {
      ssize_t n = ::getrandom(puffer.data() + fertig, anzahl - fertig, 0);
      if (n < 0) {
        // An interrupted call is retried; any other error ends with its text.
        if (errno == EINTR) continue;
        return std::unexpected("Zufallszahlen: " + std::error_code(errno, std::system_category()).message());
      }
      fertig += static_cast<std::size_t>(n);
    }
    return puffer;
  }
};

}  // namespace

Zufall& system_zufall() {
  static SystemZufall zufall;
  return zufall;
}

}  // namespace ovrel
