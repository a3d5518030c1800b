/*
 * Checks a folder source against its own ASC MHL manifests. gelistete_dateien collects the file
 * paths every generation of each card folder lists, made relative to the source.
 * mit_eigener_mhl_vergleichen matches each manifest entry against the copied records by path, size
 * and hash, and counts the records no manifest lists.
 */
#include "karte/mhl_vergleich.h"

#include <fmt/format.h>

#include <map>

#include "karte/karten_identitaet.h"
#include "karte/karten_mhl.h"
#include "offload/c4.h"
#include "offload/kartenlauf.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// The empty relative path gives an empty prefix; "A/B" gives "A/B/", so prefixed manifest paths
// become source-relative.
std::string praefix_von(const fs::path& relativ) { return relativ.empty() ? std::string() : mhl_pfad(relativ) + "/"; }

bool hash_passt(const Dateieintrag& r, const std::string& name, const std::string& wert) {
  // xxh3 is compared as the record's 16-digit hex text; any other name goes through pruefwerte,
  // and an unknown name never matches.
  if (name == "xxh3") return hex16(r.xxh3) == wert;
  auto art = pruefsumme_kennung(name);
  if (!art) return false;
  for (const auto& [a, text] : r.pruefwerte)
    if (a == *art && text == wert) return true;
  return false;
}

}  // namespace

std::vector<fs::path> gelistete_dateien(const fs::path& quelle, const std::vector<fs::path>& relative_ordner,
                                        Dateisystem& ablage) {
  std::vector<fs::path> pfade;
  for (const auto& relativ : relative_ordner) {
    const std::string praefix = praefix_von(relativ);
    for (const auto& gelistet : mhl_gelistet(relativ.empty() ? quelle : quelle / relativ, ablage).dateien)
      pfade.push_back(fs::path(praefix + gelistet));
  }
  return pfade;
}

std::expected<std::uint64_t, std::string> mit_eigener_mhl_vergleichen(const fs::path& quelle,
                                                                      const std::vector<fs::path>& relative_ordner,
                                                                      std::span<const Dateieintrag> records,
                                                                      const MhlLeser& leser) {
  std::map<std::string, const Dateieintrag*> nach_pfad;
  // emplace keeps the first record when two share a path.
  for (const auto& r : records) nach_pfad.emplace(r.pfad, &r);
  std::uint64_t extra = 0;
  for (const auto& relativ : relative_ordner) {
    auto manifest = leser(relativ.empty() ? quelle : quelle / relativ);
    // Unlike mhl_verfahren, an unreadable manifest fails the whole comparison.
    if (!manifest) return std::unexpected(fmt::format("Existing ASC MHL unreadable: {}", manifest.error()));
    const std::string praefix = praefix_von(relativ);
    std::vector<std::string> probleme;
    std::set<std::string> gelistet;
    for (const auto& eintrag : *manifest) {
      gelistet.insert(eintrag.path);
      auto r = nach_pfad.find(praefix + eintrag.path);
      if (r == nach_pfad.end()) {
        probleme.push_back(fmt::format("missing: {}{}", praefix, eintrag.path));
        continue;
      }
      bool gleich = r->second->groesse == eintrag.size;
      bool hash = false;
      // One matching hash among those listed is enough, but the size must match too; an entry
      // listing no hash always counts as differing.
      for (const auto& [name, wert] : eintrag.hashes) hash = hash || hash_passt(*r->second, name, wert);
      if (!gleich || !hash) probleme.push_back(fmt::format("differs: {}{}", praefix, eintrag.path));
    }
    if (!probleme.empty()) {
      std::string text = "Source doesn't match its ASC MHL \u2013 ";
      // At most three problems are named; with five, three are shown followed by " (+2 more)".
      for (std::size_t i = 0; i < probleme.size() && i < 3; ++i) text += (i ? ", " : "") + probleme[i];
      if (probleme.size() > 3) text += fmt::format(" (+{} more)", probleme.size() - 3);
      return std::unexpected(text);
    }
    for (const auto& r : records) {
      if (!r.pfad.starts_with(praefix)) continue;
      std::string rest = r.pfad.substr(praefix.size());
      // Files inside that card folder's own "ascmhl" folder are never counted as extra.
      if (rest.starts_with("ascmhl/") || gelistet.contains(rest)) continue;
      ++extra;
    }
  }
  return extra;
}

}  // namespace ovrel
