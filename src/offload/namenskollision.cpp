#include "offload/namenskollision.h"

#include <map>

#include "platform/grossschreibung.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

// The name with the case of its ASCII letters swapped; enough to ask the file
// system whether it tells cases apart.
std::string vertauscht(const std::string& name) {
  std::string aus = name;
  for (char& c : aus) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return aus;
}

}  // namespace

std::optional<std::pair<fsys::path, fsys::path>> gross_kollision(const std::vector<fsys::path>& relative_pfade) {
  std::map<std::string, const fsys::path*> gesehen;
  for (const auto& pfad : relative_pfade) {
    auto [it, neu] = gesehen.emplace(unicode_gross(pfad.generic_string()), &pfad);
    if (!neu) return std::pair{*it->second, pfad};
  }
  return std::nullopt;
}

bool ignoriert_gross(Dateisystem& fs, const fsys::path& ordner) {
  auto start = fs.ziel_status(ordner);
  if (!start) return false;
  for (fsys::path p = ordner.lexically_normal(); p.has_relative_path(); p = p.parent_path()) {
    if (p.filename().empty()) continue;
    auto st = fs.ziel_status(p);
    if (!st || st->geraet != start->geraet) return false;
    const std::string name = p.filename().string();
    const std::string anders = vertauscht(name);
    if (anders == name) continue;
    auto gegen = fs.ziel_status(p.parent_path() / anders);
    return gegen && gegen->geraet == st->geraet && gegen->inode == st->inode;
  }
  return false;
}

}  // namespace ovrel
