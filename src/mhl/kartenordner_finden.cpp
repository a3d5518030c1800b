#include "mhl/kartenordner_finden.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "mhl/mhl_generation.h"
#include "offload/kartenlauf.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

constexpr int hoechste_tiefe = 10;

std::string lauffehler(const fs::path& pfad, const std::error_code& ec) {
  std::string text = pfad_text(pfad);
  return fmt::format("{} (IO error for operation on {}: {})", text, text, ec.message());
}

bool wird_uebergangen(const std::string& name) {
  if (!utf8_gueltig(name)) return false;
  return name.starts_with('.') || ist_systemeintrag(name);
}

void besuchen(const fs::path& ordner, int tiefe, Kartensuche& suche) {
  if (ist_kartenordner(ordner)) {
    suche.kartenordner.push_back(ordner);
    return;
  }
  if (tiefe >= hoechste_tiefe) return;
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) {
    suche.fehler.push_back(lauffehler(ordner, ec));
    return;
  }
  std::vector<fs::path> unterordner;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    auto status = it->symlink_status(ec);
    if (ec) {
      suche.fehler.push_back(lauffehler(it->path(), ec));
      continue;
    }
    if (!fs::is_directory(status) || wird_uebergangen(it->path().filename().native())) continue;
    unterordner.push_back(it->path());
  }
  if (ec) suche.fehler.push_back(lauffehler(ordner, ec));
  std::sort(unterordner.begin(), unterordner.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  for (const auto& u : unterordner) besuchen(u, tiefe + 1, suche);
}

}  // namespace

bool ist_kartenordner(const fs::path& ordner) {
  std::error_code ec;
  fs::directory_iterator it(ordner / "ascmhl", ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec))
    if (hat_endung_mhl(it->path().filename().native())) return true;
  return false;
}

Kartensuche kartenordner_finden(const fs::path& wurzel) {
  Kartensuche suche;
  std::error_code ec;
  auto status = fs::status(wurzel, ec);
  if (ec) {
    suche.fehler.push_back(lauffehler(wurzel, ec));
    return suche;
  }
  if (fs::is_directory(status)) besuchen(wurzel, 0, suche);
  return suche;
}

}  // namespace ovrel
