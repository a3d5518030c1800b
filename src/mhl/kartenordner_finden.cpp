/*
 * Walks folders depth first from a root through the Dateisystem interface, filling one Kartensuche
 * with card folders and error texts as besuchen recurses. kartenordner_finden checks the root's
 * status first, and only a folder is walked. Each folder is tested with ist_kartenordner before it
 * is listed: a card folder ends its branch. A failed status or listing adds an error text, and the
 * walk goes on.
 */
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

// The root is depth 0, so folders down to depth 10 are tested, but those at depth 10 are not
// listed.
constexpr int hoechste_tiefe = 10;

std::string lauffehler(const fs::path& pfad, const std::error_code& ec) {
  std::string text = pfad_text(pfad);
  return fmt::format("{} (IO error for operation on {}: {})", text, text, ec.message());
}

bool wird_uebergangen(const std::string& name) {
  // A name that isn't valid UTF-8 is always entered, even when it starts with a dot.
  if (!utf8_gueltig(name)) return false;
  return name.starts_with('.') || ist_systemeintrag(name);
}

void besuchen(Dateisystem& dfs, const fs::path& ordner, int tiefe, Kartensuche& suche) {
  if (ist_kartenordner(dfs, ordner)) {
    suche.kartenordner.push_back(ordner);
    return;
  }
  if (tiefe >= hoechste_tiefe) return;
  auto eintraege = dfs.eintraege(ordner);
  if (!eintraege) {
    suche.fehler.push_back(lauffehler(ordner, eintraege.error()));
    return;
  }
  std::vector<fs::path> unterordner;
  for (const Ordnereintrag& e : *eintraege)
    if (e.art == fs::file_type::directory && !wird_uebergangen(e.name)) unterordner.push_back(ordner / e.name);
  std::sort(unterordner.begin(), unterordner.end(), [](const fs::path& a, const fs::path& b) {
    // Comparing the native names byte by byte gives the same walk order on every run.
    return a.filename().native() < b.filename().native();
  });
  for (const auto& u : unterordner) besuchen(dfs, u, tiefe + 1, suche);
}

}  // namespace

bool ist_kartenordner(Dateisystem& dfs, const fs::path& ordner) {
  auto eintraege = dfs.eintraege(ordner / "ascmhl");
  if (!eintraege) return false;
  return std::ranges::any_of(*eintraege, [](const Ordnereintrag& e) { return hat_endung_mhl(e.name); });
}

Kartensuche kartenordner_finden(Dateisystem& dfs, const fs::path& wurzel) {
  Kartensuche suche;
  auto status = dfs.ziel_status(wurzel);
  if (!status) {
    suche.fehler.push_back(lauffehler(wurzel, status.error()));
    return suche;
  }
  // A root that is a file or anything else but a folder gives an empty result with no error.
  if (status->art == fs::file_type::directory) besuchen(dfs, wurzel, 0, suche);
  return suche;
}

}  // namespace ovrel
