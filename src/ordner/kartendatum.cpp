#include "ordner/kartendatum.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "detect/medien_filter.h"
#include "platform/ortszeit.h"

namespace ovrel {

namespace fs = std::filesystem;

std::string kartendatum(const fs::path& quelle, std::chrono::system_clock::time_point jetzt) {
  std::optional<std::chrono::system_clock::time_point> frueheste;
  std::error_code ec;
  fs::recursive_directory_iterator it(quelle, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    auto status = it->symlink_status(status_ec);
    if (status_ec || status.type() != fs::file_type::regular) continue;
    if (wird_uebersprungen(it->path()) || !ist_aufnahmedatei(it->path())) continue;
    std::error_code zeit_ec;
    auto zeit = fs::last_write_time(it->path(), zeit_ec);
    if (zeit_ec) continue;
    auto system_zeit = std::chrono::file_clock::to_sys(zeit);
    if (!frueheste || system_zeit < *frueheste) frueheste = system_zeit;
  }
  return datum_text(
      lokaler_tag(std::chrono::time_point_cast<std::chrono::system_clock::duration>(frueheste.value_or(jetzt))));
}

std::chrono::sys_days lokaler_tag(std::chrono::system_clock::time_point zeit) {
  std::tm t = ortszeit(zeit);
  return std::chrono::sys_days(std::chrono::year(t.tm_year + 1900) / (t.tm_mon + 1) / t.tm_mday);
}

std::string datum_text(std::chrono::sys_days tag) {
  std::chrono::year_month_day d{tag};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace ovrel
