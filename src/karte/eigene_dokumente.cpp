/*
 * Recognises and cleans up documents that a crashed run of the same copy left in a card folder.
 * eigene_dokumente accepts them only when three checks pass: the certificate is whole, the newest
 * MHL generation lists exactly the copied files with matching sizes and XXH3 hashes, and the
 * certificate names that generation's file and C4 id. zerrissene_dokumente_entfernen first clears
 * the temporary remains of new records. It then deletes a cut-off certificate and any checksum
 * list that is a strict prefix of the list this copy would write. Names used by copied card files
 * are skipped throughout.
 */
#include "karte/eigene_dokumente.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/html_escape.h"
#include "mhl/mhl_datei.h"
#include "mhl/mhl_generation.h"
#include "mhl/mhl_lesen.h"
#include "mhl/mhl_xml.h"
#include "offload/c4.h"
#include "karte/pruefsummen_listen.h"
#include "ordner/zertifikat.h"

namespace ovrel {
namespace {

// Whether the generation's entries are exactly the copied files.
bool listet_genau(const std::vector<MhlEintrag>& eintraege, std::span<const Dateieintrag> dokumente) {
  // Each matched entry is erased from `soll`, so an entry that repeats a path fails at its second
  // lookup. With equal counts, an empty `soll` at the end means a one-to-one match.
  if (eintraege.size() != dokumente.size()) return false;
  std::map<std::string, std::pair<std::uint64_t, std::string>> soll;
  // The expected hash is the 64-bit XXH3 as 16 zero-padded lower-case hex digits (0xab becomes
  // "00000000000000ab"), compared as text.
  for (const auto& d : dokumente) soll.emplace(d.pfad, std::pair{d.groesse, fmt::format("{:016x}", d.xxh3)});
  for (const auto& e : eintraege) {
    auto it = soll.find(e.path);
    if (it == soll.end() || it->second.first != e.size) return false;
    bool gleich = false;
    // When several "xxh3" values are present, the last one decides; an entry with none fails.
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
  // Trailing newlines, carriage returns and blanks are stripped first, so "…</html>\r\n" counts as
  // whole.
  return text.ends_with("</html>");
}

// The page's first bytes, as `zertifikat_html` writes them.
constexpr std::string_view zertifikat_anfang = "<!doctype html><html lang=en><head>";

// A name one of the card's copied files uses marks a card file, never a document to remove.
bool ist_kartendatei(std::span<const Dateieintrag> dokumente, std::string_view name) {
  return std::ranges::any_of(dokumente, [&](const Dateieintrag& d) { return d.pfad == name; });
}

// Whether `text`, read from a certificate's place, is this program's page cut off.
bool zertifikat_zerrissen(std::string_view text) {
  // An empty file counts as torn.
  if (text.empty()) return true;
  // Only as many leading bytes as the text has are compared. A page cut inside its opening, such
  // as the 10 bytes "<!doctype ", therefore still counts as this program's. Text that starts
  // differently is left alone.
  const std::string_view anfang = zertifikat_anfang.substr(0, std::min(text.size(), zertifikat_anfang.size()));
  return text.starts_with(anfang) && !zertifikat_ganz(text);
}

}  // namespace

void zerrissene_dokumente_entfernen(const std::filesystem::path& kartenordner,
                                    std::span<const Dateieintrag> dokumente, Dateisystem& ablage) {
  // Temporary remains go first, before the certificate and the lists are judged.
  neu_temp_reste_entfernen(ablage, kartenordner);
  // A candidate must be a regular file and must not share its name with a copied card file.
  auto regulaer = [&](const std::string& name) {
    auto st = ablage.status(kartenordner / name);
    return st && st->art == std::filesystem::file_type::regular && !ist_kartendatei(dokumente, name);
  };
  const std::string zertifikat = zertifikat_name(kartenordner);
  // A failed removal is ignored.
  if (regulaer(zertifikat))
    if (auto text = ablage.lesen(kartenordner / zertifikat); text && zertifikat_zerrissen(*text))
      (void)ablage.entfernen(kartenordner / zertifikat);
  const std::string ordnername = mhl_ordnername(kartenordner);
  for (Pruefsumme p : alle_pruefsummen) {
    const std::string name = fmt::format("{}.{}", ordnername, pruefsummen_endung(p));
    if (!regulaer(name)) continue;
    // An identical list stays, and so does content that is not a prefix. An empty file is a prefix
    // of any non-empty expected list, so it is removed.
    auto soll = pruefsummen_liste(dokumente, p, ordnername);
    auto text = ablage.lesen(kartenordner / name);
    if (soll && text && *text != *soll && soll->starts_with(*text)) (void)ablage.entfernen(kartenordner / name);
  }
}

std::optional<MhlGeneration> eigene_dokumente(const std::filesystem::path& kartenordner,
                                              std::span<const Dateieintrag> dokumente, Dateisystem& ablage) {
  // A missing or unreadable certificate gives none.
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
  // The C4 id is computed over the MHL text exactly as read.
  MhlGeneration g{neueste.filename().string(), c4_id(*text)};
  // Both the generation's file name under "ascmhl/" and its C4 id must appear in the certificate
  // in HTML-escaped form. Otherwise the documents count as another copy's.
  if (zertifikat->find("ascmhl/" + html_escape(g.dateiname)) == std::string::npos ||
      zertifikat->find(html_escape(g.c4)) == std::string::npos)
    return std::nullopt;
  return g;
}

}  // namespace ovrel
