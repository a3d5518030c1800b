#include "log/jetzt_text.h"

#include <ctime>

#include <fmt/format.h>

#include "platform/ortszeit.h"

namespace ovrel {

std::string zeit_text(std::chrono::system_clock::time_point zeit, const char* muster) {
  std::tm t = ortszeit(zeit);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, muster, &t);
  return std::string(text, n);
}

std::string zeit_text(std::chrono::system_clock::time_point zeit) { return zeit_text(zeit, "%Y-%m-%d %H:%M:%S"); }

std::string utc_text(std::chrono::system_clock::time_point zeit) {
  using namespace std::chrono;
  auto sekunden = floor<seconds>(zeit);
  auto tag = floor<days>(sekunden);
  year_month_day datum(tag);
  hh_mm_ss uhrzeit(sekunden - tag);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(datum.year()),
                     static_cast<unsigned>(datum.month()), static_cast<unsigned>(datum.day()),
                     uhrzeit.hours().count(), uhrzeit.minutes().count(), uhrzeit.seconds().count());
}

}  // namespace ovrel
