#include "log/jetzt_text.h"

#include <ctime>

#include "platform/ortszeit.h"

namespace ovrel {

std::string zeit_text(std::chrono::system_clock::time_point zeit) {
  std::tm t = ortszeit(zeit);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  return std::string(text, n);
}

std::string jetzt_text() { return zeit_text(std::chrono::system_clock::now()); }

}  // namespace ovrel
