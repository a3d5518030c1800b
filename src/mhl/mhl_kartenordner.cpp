/*
 * Searches a tree depth first for card folders. kartenordner_finden resolves a root that is a link
 * and hands it to laufen. laufen records a folder as soon as hat_mhl finds a ".mhl" entry in its
 * ascmhl folder; otherwise it descends into the folder's subfolders that are not links and not
 * skipped, in byte order of their names, down to max_tiefe levels. Read errors are collected in
 * fehler rather than stopping the search, so one unreadable folder still leaves its siblings
 * searched.
 */
#include "mhl/mhl_kartenordner.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/xml_zeichen.h"
#include "offload/kartenlauf.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Depth 0 is the root, so folders at level 10 are still checked for a record but never listed
// further.
constexpr int max_tiefe = 10;

bool hat_mhl(const fs::path& ordner) {
  std::error_code ec;
  fs::directory_iterator it(ordner / "ascmhl", ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    // Any entry type counts here, a folder or a link included; a name that is just ".mhl" doesn't.
    if (it->path().extension() == ".mhl" && it->path().filename() != ".mhl") return true;
  }
  return false;
}

bool uebersprungen(const fs::path& ordner) {
  const std::string& name = ordner.filename().native();
  // A name that isn't valid UTF-8 is never skipped, so it is searched rather than matched against
  // the skip rules.
  if (!utf8_gueltig(name)) return false;
  return name.starts_with('.') || ist_systemeintrag(name);
}

void laufen(const fs::path& ordner, int tiefe, Kartenordnersuche& aus) {
  // A card folder ends the descent, which is why a card folder inside another is never found.
  if (hat_mhl(ordner)) {
    aus.ordner.push_back(ordner);
    return;
  }
  if (tiefe >= max_tiefe) return;
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) {
    aus.fehler.push_back(fmt::format("{} (IO error for operation on {}: {})", ordner.string(), ordner.string(),
                                     ec.message()));
    return;
  }
  std::vector<fs::path> unterordner;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      aus.fehler.push_back(fmt::format("{} ({})", ordner.string(), ec.message()));
      break;
    }
    std::error_code sec;
    // Errors of the type queries land in sec and are dropped, so such an entry is simply not
    // descended into.
    if (it->is_directory(sec) && !it->is_symlink(sec) && !uebersprungen(it->path()))
      unterordner.push_back(it->path());
  }
  // Sorting by the native name bytes makes the result order independent of the order the listing
  // returns.
  std::ranges::sort(unterordner, [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  for (const auto& u : unterordner) laufen(u, tiefe + 1, aus);
}

}  // namespace

Kartenordnersuche kartenordner_finden(const fs::path& wurzel) {
  Kartenordnersuche aus;
  std::error_code ec;
  fs::path start = fs::is_symlink(wurzel, ec) ? fs::canonical(wurzel, ec) : wurzel;
  if (ec) {
    aus.fehler.push_back(fmt::format("{} ({})", wurzel.string(), ec.message()));
    return aus;
  }
  laufen(start, 0, aus);
  return aus;
}

}  // namespace ovrel
