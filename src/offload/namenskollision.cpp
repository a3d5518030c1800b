#include "offload/namenskollision.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "base/xml_zeichen.h"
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

std::string namen_falten(Namensart art, std::string_view name) {
  switch (art) {
    case Namensart::exfat: return exfat_gross(name);
    case Namensart::gross_blind: return zeichenweise_gross(name);
    case Namensart::genau: break;
  }
  return std::string(name);
}

std::optional<std::pair<fsys::path, fsys::path>> gross_kollision(const std::vector<fsys::path>& relative_pfade,
                                                                 Namensart art) {
  // Every file and every folder above one, by its name in upper case.
  std::map<std::string, fsys::path> gesehen;
  auto eintragen = [&](const fsys::path& name) -> std::optional<std::pair<fsys::path, fsys::path>> {
    auto [it, neu] = gesehen.emplace(namen_falten(art, name.generic_string()), name);
    if (neu || it->second == name) return std::nullopt;
    return std::pair{it->second, name};
  };
  for (const auto& pfad : relative_pfade) {
    if (auto paar = eintragen(pfad)) return paar;
    fsys::path ordner;
    for (auto teil = pfad.begin(); teil != pfad.end() && std::next(teil) != pfad.end(); ++teil) {
      ordner /= *teil;
      if (auto paar = eintragen(ordner)) return paar;
    }
  }
  return std::nullopt;
}

std::optional<std::string> exfat_speicherbar(std::string_view name) {
  for (std::string_view rest = name; !rest.empty();) {
    const Utf8Zeichen z = utf8_zeichen(rest);
    if (z.laenge == 0) return "bytes that aren't UTF-8 text";
    if (z.wert < 0x20) return "a control character";
    if (z.wert < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(z.wert)) != std::string_view::npos)
      return fmt::format("the character \u201c{}\u201d", static_cast<char>(z.wert));
    rest.remove_prefix(z.laenge);
  }
  return std::nullopt;
}

std::optional<std::pair<fsys::path, std::string>> exfat_unspeicherbar(const std::vector<fsys::path>& relative_pfade) {
  for (const auto& pfad : relative_pfade)
    for (const auto& teil : pfad)
      if (auto grund = exfat_speicherbar(teil.native())) return std::pair{pfad, std::move(*grund)};
  return std::nullopt;
}

namespace {

// Whether `ordner`'s entry `name` answers when looked up as `anders`, which
// is no entry of its own: the folder's list of names is asked, not inode
// numbers (a FUSE driver gives each spelling its own).
bool antwortet_anders(Dateisystem& fs, const fsys::path& ordner, const std::string& anders) {
  if (!fs.status(ordner / anders)) return false;
  auto eintraege = fs.eintraege(ordner);
  if (!eintraege) return false;
  return std::none_of(eintraege->begin(), eintraege->end(),
                      [&](const Ordnereintrag& e) { return e.name == anders; });
}

constexpr const char* probe_name = ".ovrel-case-probe";

}  // namespace

bool ignoriert_gross(Dateisystem& fs, const fsys::path& ordner) {
  auto start = fs.ziel_status(ordner);
  if (!start) return false;
  // A name of our own, looked up in the other case, asks the destination itself.
  const fsys::path probe = ordner / probe_name;
  auto angelegt = fs.neu_schreiben(probe, "");
  if (angelegt || angelegt.error() == std::errc::file_exists) {
    bool ignoriert = antwortet_anders(fs, ordner, vertauscht(probe_name));
    if (angelegt) (void)fs.entfernen(probe);
    return ignoriert;
  }
  // A destination that can't take the probe: the names of the path are asked.
  for (fsys::path p = ordner.lexically_normal(); p.has_relative_path(); p = p.parent_path()) {
    if (p.filename().empty()) continue;
    auto st = fs.ziel_status(p);
    if (!st || st->geraet != start->geraet) return false;
    const std::string name = p.filename().string();
    const std::string anders = vertauscht(name);
    if (anders == name) continue;
    return antwortet_anders(fs, p.parent_path(), anders);
  }
  return false;
}

Namensart namensart(Dateisystem& fs, const fsys::path& ordner) {
  if (fs.dateisystem_art(ordner) == "exfat") return Namensart::exfat;
  return ignoriert_gross(fs, ordner) ? Namensart::gross_blind : Namensart::genau;
}

std::optional<std::string> anders_geschrieben(Dateisystem& fs, const fsys::path& pfad) {
  const std::string name = pfad.filename().string();
  auto eintraege = fs.eintraege(ordner_von(pfad));
  if (!eintraege) return std::nullopt;
  std::optional<std::string> anders;
  const std::string exfat = exfat_gross(name), gross = zeichenweise_gross(name);
  for (const auto& e : *eintraege) {
    if (e.name == name) return std::nullopt;
    if (!anders && (exfat_gross(e.name) == exfat || zeichenweise_gross(e.name) == gross)) anders = e.name;
  }
  return anders;
}

std::optional<fsys::path> anders_benannt(Dateisystem& fs, const fsys::path& oben, const fsys::path& pfad) {
  fsys::path ordner = oben;
  const fsys::path relativ = pfad.lexically_relative(oben);
  for (auto teil = relativ.begin(); teil != relativ.end(); ++teil) {
    if (teil->empty() || *teil == ".") continue;
    if (!fs.status(ordner / *teil)) return std::nullopt;
    if (auto name = anders_geschrieben(fs, ordner / *teil)) {
      // The entry reached: the rest of the path below the name that answered.
      fsys::path erreicht = ordner / *name;
      for (auto rest = std::next(teil); rest != relativ.end(); ++rest) erreicht /= *rest;
      return erreicht;
    }
    ordner /= *teil;
  }
  return std::nullopt;
}

}  // namespace ovrel
