/*
 * Finds a card's shooting date by walking its folders recursively for the earliest modification
 * time among media files. That instant then becomes a local calendar day, formatted as
 * year-month-day text.
 */
#include "ordner/kartendatum.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "detect/medien_filter.h"
#include "platform/ortszeit.h"

namespace ovrel {

namespace fsys = std::filesystem;

namespace {

// Hidden and system folders are walked too: only a file's own name counts.
void fruehestes_suchen(Dateisystem& fs, const fsys::path& ordner,
                       std::optional<std::chrono::system_clock::time_point>& frueheste) {
  auto eintraege = fs.eintraege(ordner);
  // A folder that cannot be listed adds nothing, and an entry whose status fails is skipped.
  if (!eintraege) return;
  for (const Ordnereintrag& e : *eintraege) {
    fsys::path p = ordner / e.name;
    auto status = fs.status(p);
    if (!status) continue;
    if (status->art == fsys::file_type::directory) {
      fruehestes_suchen(fs, p, frueheste);
    } else if (status->art == fsys::file_type::regular && !wird_uebersprungen(p) && ist_aufnahmedatei(p)) {
      // File-clock times are moved to the system clock so they compare with `jetzt` and with each
      // other.
      auto zeit = std::chrono::file_clock::to_sys(status->geaendert);
      if (!frueheste || zeit < *frueheste) frueheste = zeit;
    }
  }
}

}  // namespace

std::string kartendatum(const fsys::path& quelle, std::chrono::system_clock::time_point jetzt, Dateisystem& fs) {
  std::optional<std::chrono::system_clock::time_point> frueheste;
  fruehestes_suchen(fs, quelle, frueheste);
  // The cast brings whatever duration to_sys yields back to system_clock's own before the local
  // day is taken.
  return datum_text(
      lokaler_tag(std::chrono::time_point_cast<std::chrono::system_clock::duration>(frueheste.value_or(jetzt))));
}

std::chrono::sys_days lokaler_tag(std::chrono::system_clock::time_point zeit) {
  std::tm t = ortszeit(zeit);
  // std::tm counts years from 1900 and months from 0, hence the +1900 and the +1.
  return std::chrono::sys_days(std::chrono::year(t.tm_year + 1900) / (t.tm_mon + 1) / t.tm_mday);
}

std::string datum_text(std::chrono::sys_days tag) {
  std::chrono::year_month_day d{tag};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace ovrel
