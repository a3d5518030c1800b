#include "karte/mhl_vergleich.h"

#include <fmt/format.h>

#include <map>

#include "karte/karten_identitaet.h"
#include "karte/karten_mhl.h"
#include "offload/c4.h"
#include "offload/kartenlauf.h"
#include "offload/kopier_engine.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

std::string praefix_von(const fs::path& relativ) { return relativ.empty() ? std::string() : mhl_pfad(relativ) + "/"; }

bool hash_passt(const Dateieintrag& r, const std::string& name, const std::string& wert) {
  if (name == "xxh3") return hex16(r.xxh3) == wert;
  auto art = pruefsumme_kennung(name);
  if (!art) return false;
  for (const auto& [a, text] : r.pruefwerte)
    if (a == *art && text == wert) return true;
  return false;
}

}  // namespace

std::expected<void, std::string> gelistete_dateien_kopieren(const fs::path& quelle, const fs::path& haupt,
                                                            const std::vector<fs::path>& backups,
                                                            std::span<const Pruefsumme> algorithmen,
                                                            const std::vector<fs::path>& relative_ordner,
                                                            bool fortsetzen, Kartenkopie& kopie,
                                                            Dateisystem& ablage) {
  std::set<std::string> vorhanden;
  for (const auto& r : kopie.dateien) vorhanden.insert(r.pfad);
  for (const auto& relativ : relative_ordner) {
    const std::string praefix = praefix_von(relativ);
    for (const auto& gelistet : mhl_gelistet(relativ.empty() ? quelle : quelle / relativ, ablage).dateien) {
      const std::string pfad = praefix + gelistet;
      auto st = ablage.status(quelle / pfad);
      if (vorhanden.contains(pfad) || !st || st->art != fs::file_type::regular) continue;
      std::vector<fs::path> ziele{haupt / pfad};
      for (const auto& b : backups) ziele.push_back(b / pfad);
      std::uint64_t erledigt = 0;
      auto still = [](std::uint64_t, std::uint64_t) {};
      auto kopiert = kopier_engine(ziele, fortsetzen, algorithmen, quelle / pfad, erledigt, still, 0, ablage);
      if (!kopiert) return std::unexpected(kopiert.error());
      std::atomic<std::uint64_t> zaehler{0};
      auto ergebnisse = kopien_pruefen(ziele, algorithmen, zaehler, still, 0, 0, ablage);
      for (std::size_t i = 0; i < ziele.size(); ++i) {
        if (!ergebnisse[i]) return std::unexpected(fmt::format("{}: {}", ziele[i].string(), ergebnisse[i].error()));
        if (ergebnisse[i]->xxh3 != kopiert->xxh3 || ergebnisse[i]->pruefwerte != kopiert->pruefwerte)
          return std::unexpected(fmt::format("Checksum mismatch: {}", ziele[i].string()));
      }
      UtcZeit geaendert =
          std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(st->geaendert));
      kopie.dateien.push_back({pfad, kopiert->bytes, geaendert, kopiert->xxh3, kopiert->pruefwerte});
      kopie.anzahl += 1;
      kopie.bytes += kopiert->bytes;
      vorhanden.insert(pfad);
    }
  }
  return {};
}

std::expected<std::uint64_t, std::string> mit_eigener_mhl_vergleichen(const fs::path& quelle,
                                                                      const std::vector<fs::path>& relative_ordner,
                                                                      std::span<const Dateieintrag> records,
                                                                      const MhlLeser& leser) {
  std::map<std::string, const Dateieintrag*> nach_pfad;
  for (const auto& r : records) nach_pfad.emplace(r.pfad, &r);
  std::uint64_t extra = 0;
  for (const auto& relativ : relative_ordner) {
    auto manifest = leser(relativ.empty() ? quelle : quelle / relativ);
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
      for (const auto& [name, wert] : eintrag.hashes) hash = hash || hash_passt(*r->second, name, wert);
      if (!gleich || !hash) probleme.push_back(fmt::format("differs: {}{}", praefix, eintrag.path));
    }
    if (!probleme.empty()) {
      std::string text = "Source doesn't match its ASC MHL \u2013 ";
      for (std::size_t i = 0; i < probleme.size() && i < 3; ++i) text += (i ? ", " : "") + probleme[i];
      if (probleme.size() > 3) text += fmt::format(" (+{} more)", probleme.size() - 3);
      return std::unexpected(text);
    }
    for (const auto& r : records) {
      if (!r.pfad.starts_with(praefix)) continue;
      std::string rest = r.pfad.substr(praefix.size());
      if (rest.starts_with("ascmhl/") || gelistet.contains(rest)) continue;
      ++extra;
    }
  }
  return extra;
}

}  // namespace ovrel
