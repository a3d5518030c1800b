/*
 * Provides one process-wide clock object that reads the system clock; the function-local static is
 * initialised once, even when first calls run concurrently.
 */
#include "platform/wanduhr.h"

namespace ovrel {
namespace {

class Systemuhr final : public Wanduhr {
 public:
  std::chrono::system_clock::time_point jetzt() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const Wanduhr& system_wanduhr() {
  static const Systemuhr uhr;
  return uhr;
}

}  // namespace ovrel
