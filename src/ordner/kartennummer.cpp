/*
 * Works out card numbers per production and name. It reads the numbers already used as card folder
 * names on every destination and in the card log, and hands out the next one through a counter map
 * keyed by production and name. When a card's start fails, its number can be taken back. Numbers
 * given back are held per card in a second map, so a retry of that card gets the same number while
 * new cards skip past them.
 */
#include "ordner/kartennummer.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "config/registry.h"
#include "base/utf8.h"

namespace ovrel {

std::optional<std::uint32_t> nummer_lesen(std::string_view text) {
  std::string_view t = leerraum_trimmen(text);
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    wert = wert * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps wert below 2^32 before the next multiply, so the 64-bit
    // value cannot wrap: "4294967296" gives none, and "+007" gives 7.
    if (wert > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(wert);
}

std::optional<std::uint32_t> eintrag_nummer(std::string_view name, const KartenMuster& muster) {
  if (!utf8_gueltig(name)) return std::nullopt;
  // The length test keeps the middle non-empty: with prefix "C" and suffix "_x", "C12_x" gives 12.
  // A middle holding other characters falls through to the fixed prefixes.
  if (name.size() > muster.praefix.size() + muster.suffix.size() && name.starts_with(muster.praefix) &&
      name.ends_with(muster.suffix)) {
    std::string_view mitte =
        name.substr(muster.praefix.size(), name.size() - muster.praefix.size() - muster.suffix.size());
    if (std::ranges::all_of(mitte, [](char c) { return c >= '0' && c <= '9'; })) return nummer_lesen(mitte);
  }
  // These fall-backs go through nummer_lesen, so "Card +3" and "Card 3 " also count as 3.
  if (name.starts_with("Card ")) return nummer_lesen(name.substr(5));
  if (name.starts_with("Karte ")) return nummer_lesen(name.substr(6));
  return std::nullopt;
}

std::uint32_t ordner_nummer_finden(Dateisystem& fs, std::string_view vorlage, const OrdnerWerte& werte,
                                   const std::filesystem::path& produktionsordner) {
  auto ebenen = vorlage_ebenen(vorlage);
  if (ebenen.empty()) return 0;
  std::filesystem::path ordner = produktionsordner;
  // Every level but the last names a folder on the way. The last level is the card folder's own
  // shape, matched against the entries found there.
  for (std::size_t i = 0; i + 1 < ebenen.size(); ++i) ordner /= ebene_fuellen(ebenen[i], werte, "00");
  KartenMuster muster = ebene_muster(ebenen.back(), werte);

  auto eintraege = fs.eintraege(ordner);
  if (!eintraege) return 0;
  std::uint32_t hoechste = 0;
  for (const Ordnereintrag& e : *eintraege)
    if (auto n = eintrag_nummer(e.name, muster)) hoechste = std::max(hoechste, *n);
  return hoechste;
}

std::optional<std::uint32_t> kartennummer_suchen(Dateisystem& fs,
                                                 const std::vector<std::filesystem::path>& produktionsordner,
                                                 std::string_view vorlage, const OrdnerWerte& werte,
                                                 const std::vector<Entry>& entries, std::string_view production,
                                                 std::string_view name) {
  std::optional<std::uint32_t> hoechste;
  for (const auto& ordner : produktionsordner) {
    // Each folder turns the result into a value even when it finds nothing, so none remains only
    // with no folders and no matching entries. Folders giving 3 and 5 and a log entry with 7 give
    // 7.
    hoechste = std::max(hoechste.value_or(0), ordner_nummer_finden(fs, vorlage, werte, ordner));
  }
  for (const auto& e : entries) {
    if (e.production == production && e.kameramann == name) hoechste = std::max(hoechste.value_or(0), e.card_no);
  }
  return hoechste;
}

std::uint32_t kartennummer_vergeben(Zaehler& counters, std::string_view production, std::string_view name,
                                    std::uint32_t hoechste) {
  // operator[] starts a missing counter at 0. A counter of 4 with hoechste 6 gives 7 and leaves
  // the counter at 7.
  std::uint32_t& zaehler = counters[zaehler_schluessel(production, name)];
  std::uint32_t basis = std::max(zaehler, hoechste);
  std::uint32_t n = basis == std::numeric_limits<std::uint32_t>::max() ? basis : basis + 1;
  zaehler = n;
  return n;
}

void kartennummer_merken(Zaehler& counters, std::string_view production, std::string_view name,
                         std::uint32_t nummer) {
  std::uint32_t& zaehler = counters[zaehler_schluessel(production, name)];
  zaehler = std::max(zaehler, nummer);
}

std::optional<std::uint32_t> zaehlerstand(const Zaehler& counters, std::string_view production,
                                          std::string_view name) {
  if (auto it = counters.find(zaehler_schluessel(production, name)); it != counters.end()) return it->second;
  return std::nullopt;
}

bool kartennummer_zuruecknehmen(Zaehler& counters, std::string_view production, std::string_view name,
                                std::uint32_t nummer, std::optional<std::uint32_t> vorher) {
  auto it = counters.find(zaehler_schluessel(production, name));
  // Nothing changes when the counter is missing, has moved on from nummer, or vorher would not
  // lower it.
  if (it == counters.end() || it->second != nummer || (vorher && *vorher >= nummer)) return false;
  if (vorher)
    it->second = *vorher;
  else
    counters.erase(it);
  return true;
}

std::uint32_t kartennummer_vergeben(Zaehler& counters, Zurueckgegeben& zurueck, std::string_view production,
                                    std::string_view name, std::uint32_t hoechste, std::string_view karte) {
  const std::string schluessel = zaehler_schluessel(production, name);
  auto gehalten = zurueck.find(schluessel);
  if (gehalten != zurueck.end()) {
    // The inner map is ordered by number, so the first match is this card's lowest held number.
    for (auto it = gehalten->second.begin(); it != gehalten->second.end(); ++it) {
      if (it->second.karte != karte) continue;
      const std::uint32_t n = it->first;
      gehalten->second.erase(it);
      if (gehalten->second.empty()) zurueck.erase(gehalten);
      kartennummer_merken(counters, production, name, n);
      return n;
    }
    // Numbers held for other cards count as in use, so a new number goes past the highest of them.
    if (!gehalten->second.empty()) hoechste = std::max(hoechste, gehalten->second.rbegin()->first);
  }
  return kartennummer_vergeben(counters, production, name, hoechste);
}

bool fuer_andere_gehalten(const Zurueckgegeben& zurueck, std::string_view production, std::string_view name,
                          std::uint32_t nummer, std::string_view karte) {
  auto gehalten = zurueck.find(zaehler_schluessel(production, name));
  if (gehalten == zurueck.end()) return false;
  auto it = gehalten->second.find(nummer);
  return it != gehalten->second.end() && it->second.karte != karte;
}

bool kartennummer_zuruecknehmen(Zaehler& counters, Zurueckgegeben& zurueck, std::string_view production,
                                std::string_view name, std::uint32_t nummer, std::optional<std::uint32_t> vorher,
                                std::string_view karte) {
  const std::string schluessel = zaehler_schluessel(production, name);
  auto& gehalten = zurueck[schluessel];
  gehalten.insert_or_assign(nummer, NummerZurueck{std::string(karte), vorher});
  // The counter goes back over each number given back it stands at: every
  // number handed out after those is given back too.
  bool geaendert = false;
  // Each step lowers or removes the counter, so the loop ends. Example: X got 5 (vorher 4) and Y
  // got 6 (vorher 5). If X fails first, 5 is held but the counter at 6 stays. When Y then fails, 6
  // goes back to 5 and, since 5 is held, on to 4.
  for (auto it = counters.find(schluessel); it != counters.end();) {
    auto zurueck_hier = gehalten.find(it->second);
    if (zurueck_hier == gehalten.end()) break;
    if (!kartennummer_zuruecknehmen(counters, production, name, it->second, zurueck_hier->second.vorher)) break;
    geaendert = true;
    // The entry is found again because the previous call may have erased it.
    it = counters.find(schluessel);
  }
  return geaendert;
}

}  // namespace ovrel
