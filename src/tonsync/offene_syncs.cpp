/*
 * Turns a pending sync record into JSON text and back, and keeps one checked file per card folder
 * under ordner_, named by a 64-bit XXH3 hash of the folder's native path. merken encodes and
 * writes, vergessen removes, and offen tests whether the file is there. alle reads the folder and
 * keeps only records that decode and whose own card folder hashes back to the file they came from.
 * Decoding rejects text without the matching "art" marker, and a record whose folder paths are
 * relative.
 */
#include "tonsync/offene_syncs.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "offload/kartenlauf.h"
#include "tonsync/gepruefter_text.h"

namespace ovrel {
namespace {

using nlohmann::json;

constexpr std::string_view art_text = "ovrel sound-sync pending";

// A missing or non-string field throws from at or get, and a relative path throws
// invalid_argument. offener_sync_dekodieren catches both and treats the text as no record.
std::filesystem::path absoluter_pfad(const json& o, const char* feld) {
  std::filesystem::path p = o.at(feld).get<std::string>();
  if (!p.is_absolute()) throw std::invalid_argument(feld);
  return p;
}

}  // namespace

std::optional<std::string> offener_sync_kodieren(const OffenerSync& sync) {
  json text{{"art", art_text},
            {"production", sync.production},
            {"schnitt_xml", sync.schnitt_xml},
            {"kartenordner", sync.kartenordner.native()},
            {"kartenlabel", sync.kartenlabel},
            {"ausgabe_ordner", sync.ausgabe_ordner.native()}};
  try {
    return text.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // a text that isn't valid UTF-8
  }
}

std::optional<OffenerSync> offener_sync_dekodieren(std::string_view text) {
  // With allow_exceptions false, malformed text gives a discarded value instead of throwing, so
  // only the field reads below need the try.
  auto o = json::parse(text, nullptr, false);
  if (o.is_discarded() || !o.is_object()) return std::nullopt;
  try {
    // A wrong or non-string marker compares unequal and yields none. A missing key throws
    // out_of_range, which is caught below.
    if (o.at("art") != art_text) return std::nullopt;
    OffenerSync s;
    s.production = o.at("production").get<std::string>();
    s.schnitt_xml = o.at("schnitt_xml").get<bool>();
    s.kartenordner = absoluter_pfad(o, "kartenordner");
    s.kartenlabel = o.at("kartenlabel").get<std::string>();
    s.ausgabe_ordner = absoluter_pfad(o, "ausgabe_ordner");
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::filesystem::path OffeneSyncs::datei(const std::filesystem::path& kartenordner) const {
  const auto& name = kartenordner.native();
  // The key is printed as 16 hex digits with leading zeros, so every name has the same length. Two
  // folders with the same hash share one file, which is why alle hashes each record's folder
  // again.
  return ordner_ / fmt::format("{:016x}.json", XXH3_64bits(name.data(), name.size()));
}

void OffeneSyncs::merken(const OffenerSync& sync) const {
  if (auto text = offener_sync_kodieren(sync)) gepruefte_datei_schreiben(fs_, datei(sync.kartenordner), *text);
}

void OffeneSyncs::vergessen(const std::filesystem::path& kartenordner) const {
  auto pfad = datei(kartenordner);
  // The result of entfernen is dropped. A record that fails to go stays and is taken up again by
  // alle.
  if (fs_.existiert(pfad)) (void)fs_.entfernen(pfad);
}

bool OffeneSyncs::offen(const std::filesystem::path& kartenordner) const { return fs_.existiert(datei(kartenordner)); }

std::vector<OffenerSync> OffeneSyncs::alle() const {
  std::vector<OffenerSync> syncs;
  auto eintraege = fs_.eintraege(ordner_);
  // A folder that can't be listed, including one not yet created, gives an empty list.
  if (!eintraege) return syncs;
  for (const auto& e : *eintraege) {
    // Only regular files ending in ".json" are read; names starting with a dot are left alone.
    if (e.art != std::filesystem::file_type::regular || !e.name.ends_with(".json") || e.name.starts_with(".")) continue;
    auto text = gepruefte_datei_lesen(fs_, ordner_ / e.name);
    // A file that can't be read or fails its check is skipped, not removed, so offen still reports
    // it.
    if (!text) continue;
    // A record under another card's key is not taken.
    if (auto s = offener_sync_dekodieren(*text); s && datei(s->kartenordner) == ordner_ / e.name)
      syncs.push_back(std::move(*s));
  }
  // Listing order is not relied on. Sorting by pfad_kleiner gives the same order on every call.
  std::sort(syncs.begin(), syncs.end(),
            [](const OffenerSync& a, const OffenerSync& b) { return pfad_kleiner(a.kartenordner, b.kartenordner); });
  return syncs;
}

}  // namespace ovrel
