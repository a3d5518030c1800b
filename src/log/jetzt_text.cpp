#include "log/jetzt_text.h"

#include <ctime>

#include "platform/ortszeit.h"

namespace ovrel {

std::string zeit_text(std::chrono::system_clock::time_point zeit, const char* muster) {
  std::tm t = ortszeit(zeit);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, muster, &t);
  return std::string(text, n);
}

std::string zeit_text(std::chrono::system_clock::time_point zeit) { return zeit_text(zeit, "%Y-%m-%d %H:%M:%S"); }

std::string jetzt_text() { return zeit_text(std::chrono::system_clock::now()); }

}  // namespace ovrel
