// Card numbers: the highest number already in use for a name (card folders on
// the destinations, with the "Card " and "Karte " fall-backs, and the card
// log), the next number, and the registry counters that remember them.
//
// No function takes a lock: the caller holds the card log's lock around
// `kartennummer_suchen` and the registry's lock around the counter functions.
// The searches only read the disk; whatever cannot be read counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/registry.h"
#include "log/entry.h"
#include "ordner/vorlage.h"
#include "platform/dateien.h"

namespace ovrel {

using Zaehler = std::map<std::string, std::uint32_t>;
using Zurueckgegeben = std::map<std::string, std::map<std::uint32_t, NummerZurueck>>;

// A card-number text: white space trimmed, one optional "+", then decimal
// digits that fit in 32 bits unsigned; anything else gives none.
std::optional<std::uint32_t> nummer_lesen(std::string_view text);

// The number that a folder entry of this name carries for the card folder
// shape `muster`: prefix, digits, suffix; else "Card {n}" or "Karte {n}".
std::optional<std::uint32_t> eintrag_nummer(std::string_view name, const KartenMuster& muster);

// The highest card number among the entries of the folder that would hold the
// card's folder in `produktionsordner`; 0 when there is none or the folder
// cannot be listed.
std::uint32_t ordner_nummer_finden(Dateisystem& fs, std::string_view vorlage, const OrdnerWerte& werte,
                                   const std::filesystem::path& produktionsordner);

// The highest number in use for `name` in `production`: over every production
// folder and every card-log entry of that production and name. None only when
// there is no production folder and no such entry.
std::optional<std::uint32_t> kartennummer_suchen(Dateisystem& fs,
                                                 const std::vector<std::filesystem::path>& produktionsordner,
                                                 std::string_view vorlage, const OrdnerWerte& werte,
                                                 const std::vector<Entry>& entries, std::string_view production,
                                                 std::string_view name);

// One more than the larger of the counter and `hoechste`; the counter is set
// to it. Stays at the largest 32-bit number instead of wrapping to 0.
std::uint32_t kartennummer_vergeben(Zaehler& counters, std::string_view production, std::string_view name,
                                    std::uint32_t hoechste);

// The number for the card `karte`: the lowest one a failed start of it gave
// back, or else one more than the larger of the counter, `hoechste` and the
// numbers held for other cards. The counter is raised to it; a number given
// back is no longer held once taken.
std::uint32_t kartennummer_vergeben(Zaehler& counters, Zurueckgegeben& zurueck, std::string_view production,
                                    std::string_view name, std::uint32_t hoechste, std::string_view karte);

// Whether `nummer` is held for a card other than `karte`.
bool fuer_andere_gehalten(const Zurueckgegeben& zurueck, std::string_view production, std::string_view name,
                          std::uint32_t nummer, std::string_view karte);

// Raises the counter to `nummer` when that is larger.
void kartennummer_merken(Zaehler& counters, std::string_view production, std::string_view name,
                         std::uint32_t nummer);

// The counter as it stands: its value, none when there is none yet.
std::optional<std::uint32_t> zaehlerstand(const Zaehler& counters, std::string_view production,
                                          std::string_view name);

// Takes back `nummer`, handed out to a card whose start failed before it
// left anything behind: the counter goes back to `vorher` (none: it goes)
// while it still stands at `nummer`. A number another card took since stays.
// True when the counter changed.
bool kartennummer_zuruecknehmen(Zaehler& counters, std::string_view production, std::string_view name,
                                std::uint32_t nummer, std::optional<std::uint32_t> vorher);

// The same for several cards whose starts fail side by side: `nummer` is
// held for the card `karte` (its Retry takes it again), and the counter goes
// back over every number given back it stands at, in whatever order the
// starts failed. True when the counter changed.
bool kartennummer_zuruecknehmen(Zaehler& counters, Zurueckgegeben& zurueck, std::string_view production,
                                std::string_view name, std::uint32_t nummer, std::optional<std::uint32_t> vorher,
                                std::string_view karte);

}  // namespace ovrel
