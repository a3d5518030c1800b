#include "platform/ortszeit.h"

#include <time.h>

namespace ovrel {

std::tm ortszeit(std::chrono::system_clock::time_point zeit) {
  std::time_t t = std::chrono::system_clock::to_time_t(zeit);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace ovrel
