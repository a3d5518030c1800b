#include "karte/eigene_dokumente.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/html_escape.h"
#include "mhl/mhl_datei.h"
#include "mhl/mhl_generation.h"
#include "mhl/mhl_lesen.h"
#include "offload/c4.h"
#include "ordner/zertifikat.h"

namespace ovrel {
namespace {

// Whether the generation's entries are exactly the copied files.
bool listet_genau(const std::vector<MhlEintrag>& eintraege, std::span<const Dateieintrag> dokumente) {
  if (eintraege.size() != dokumente.size()) return false;
  std::map<std::string, std::pair<std::uint64_t, std::string>> soll;
  for (const auto& d : dokumente) soll.emplace(d.pfad, std::pair{d.groesse, fmt::format("{:016x}", d.xxh3)});
  for (const auto& e : eintraege) {
    auto it = soll.find(e.path);
    if (it == soll.end() || it->second.first != e.size) return false;
    bool gleich = false;
    for (const auto& [name, wert] : e.hashes)
      if (name == "xxh3") gleich = wert == it->second.second;
    if (!gleich) return false;
    soll.erase(it);
  }
  return soll.empty();
}

// The certificate page ends with its closing tags; a run killed while it was
// written leaves a page without them.
bool zertifikat_ganz(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return text.ends_with("</html>");
}

}  // namespace

std::optional<MhlGeneration> eigene_dokumente(const std::filesystem::path& kartenordner,
                                              std::span<const Dateieintrag> dokumente, Dateisystem& ablage) {
  auto zertifikat = ablage.lesen(kartenordner / zertifikat_name(kartenordner));
  // A certificate cut off by the crash is no document of this run.
  if (!zertifikat || !zertifikat_ganz(*zertifikat)) return std::nullopt;
  // Only the newest: an older generation is an earlier copy's.
  const auto gefunden = mhl_neueste_generation(ablage, kartenordner);
  if (!gefunden) return std::nullopt;
  const auto& neueste = *gefunden;
  auto text = mhl_datei_lesen(ablage, neueste);
  if (!text) return std::nullopt;
  auto eintraege = mhl_eintraege(*text);
  if (!eintraege || !listet_genau(*eintraege, dokumente)) return std::nullopt;
  MhlGeneration g{neueste.filename().string(), c4_id(*text)};
  if (zertifikat->find("ascmhl/" + html_escape(g.dateiname)) == std::string::npos ||
      zertifikat->find(html_escape(g.c4)) == std::string::npos)
    return std::nullopt;
  return g;
}

}  // namespace ovrel
