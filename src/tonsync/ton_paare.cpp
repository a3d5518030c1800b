/*
 * Keeps, for each sound file, the clips synced to it. Stored pairs are merged with a run's
 * matches, rebuilt from card-log notes when no usable record exists, encoded as JSON, and stored
 * as a checked file named by XXH3 of the sound's path. An empty folder turns laden and ablegen
 * into no-ops.
 */
#include "tonsync/ton_paare.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "offload/kartenlauf.h"
#include "tonsync/gepruefter_text.h"
#include "tonsync/sync_lauf.h"

namespace ovrel {
namespace {

using nlohmann::json;

constexpr std::string_view art_text = "ovrel sound-sync pairs";

// Whether the note (items joined by ", ") holds `eintrag` as one of its items.
bool notiz_nennt(std::string_view notiz, std::string_view eintrag) {
  // Each occurrence is tested at both ends for ", " or the note's edge, so "A.wav · timecode"
  // isn't found inside "BA.wav · timecode". Advancing ab by one lets the next search start inside
  // a rejected occurrence.
  for (std::size_t ab = 0; (ab = notiz.find(eintrag, ab)) != std::string_view::npos; ++ab) {
    bool vorn = ab == 0 || notiz.substr(0, ab).ends_with(", ");
    bool hinten = ab + eintrag.size() == notiz.size() || notiz.substr(ab + eintrag.size()).starts_with(", ");
    if (vorn && hinten) return true;
  }
  return false;
}

}  // namespace

std::vector<TonPaar> paare_vereinen(std::vector<TonPaar> gespeichert, const std::filesystem::path& ton,
                                    const std::vector<SyncTreffer>& treffer) {
  // Stored pairs for any clip the run matched are dropped, whichever sound file it matched. A clip
  // now synced elsewhere leaves this list, and only matches to this sound are added back.
  std::erase_if(gespeichert, [&](const TonPaar& p) {
    return std::any_of(treffer.begin(), treffer.end(), [&](const SyncTreffer& t) { return t.clip.pfad == p.clip; });
  });
  for (const auto& t : treffer)
    if (t.ton.pfad == ton) gespeichert.push_back(TonPaar{t.clip.pfad, t.art});
  // The stable sort keeps stored pairs before newly added ones with the same path, and unique then
  // keeps the first of each clip.
  std::stable_sort(gespeichert.begin(), gespeichert.end(),
                   [](const TonPaar& a, const TonPaar& b) { return pfad_kleiner(a.clip, b.clip); });
  gespeichert.erase(std::unique(gespeichert.begin(), gespeichert.end(),
                                [](const TonPaar& a, const TonPaar& b) { return a.clip == b.clip; }),
                    gespeichert.end());
  return gespeichert;
}

std::vector<TonPaar> paare_aus_notizen(const std::filesystem::path& ton, const std::vector<Entry>& eintraege,
                                       std::string_view production) {
  // If the sound's path appears in several entries, the last one's note is used.
  std::string ton_notiz;
  for (const auto& e : eintraege)
    if (e.production == production)
      for (const auto& c : e.clips)
        if (std::filesystem::path(e.dest_a) / c.name == ton) ton_notiz = c.sync;
  std::vector<TonPaar> paare;
  // With no note on the sound file, no pair can be confirmed from both sides.
  if (ton_notiz.empty()) return paare;
  for (const auto& e : eintraege) {
    if (e.production != production) continue;
    for (const auto& c : e.clips) {
      if (c.sync.empty()) continue;
      auto clip = std::filesystem::path(e.dest_a) / c.name;
      if (clip == ton) continue;
      // Both methods are tried. The clip's note must name "{sound name} · {method}" and the
      // sound's note "{clip name} · {method}" with the same method. Both calls name a side of
      // paar, so each returns a value.
      for (auto art : {Abgleichart::timecode, Abgleichart::waveform}) {
        const SyncTreffer paar{.clip = {.pfad = clip}, .ton = {.pfad = ton}, .art = art};
        if (notiz_nennt(c.sync, *sync_beschreibung(clip, paar)) &&
            notiz_nennt(ton_notiz, *sync_beschreibung(ton, paar)))
          paare.push_back(TonPaar{clip, art});
      }
    }
  }
  std::stable_sort(paare.begin(), paare.end(),
                   [](const TonPaar& a, const TonPaar& b) { return pfad_kleiner(a.clip, b.clip); });
  return paare;
}

std::optional<std::string> ton_paare_kodieren(const std::filesystem::path& ton, const std::vector<TonPaar>& paare) {
  json text{{"art", art_text}, {"ton", ton.native()}, {"clips", json::array()}};
  for (const auto& p : paare) text["clips"].push_back({{"clip", p.clip.native()}, {"art", art_wort(p.art)}});
  try {
    return text.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // a path that isn't valid UTF-8
  }
}

std::optional<std::vector<TonPaar>> ton_paare_dekodieren(std::string_view text, const std::filesystem::path& ton) {
  auto o = json::parse(text, nullptr, false);
  if (o.is_discarded() || !o.is_object()) return std::nullopt;
  try {
    // A record of another sound file, such as one whose path hashes to the same key, is rejected
    // by comparing the stored path.
    if (o.at("art") != art_text || o.at("ton").get<std::string>() != ton.native()) return std::nullopt;
    std::vector<TonPaar> paare;
    for (const auto& p : o.at("clips")) {
      auto art = p.at("art").get<std::string>();
      // One unknown method or relative path rejects the whole record, not just that pair.
      if (art != art_wort(Abgleichart::timecode) && art != art_wort(Abgleichart::waveform)) return std::nullopt;
      std::filesystem::path clip = p.at("clip").get<std::string>();
      if (!clip.is_absolute()) return std::nullopt;
      paare.push_back(TonPaar{std::move(clip), art == "timecode" ? Abgleichart::timecode : Abgleichart::waveform});
    }
    return paare;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::filesystem::path PaarVerzeichnis::datei(const std::filesystem::path& ton) const {
  // Same key scheme as OffeneSyncs: 16 hex digits of XXH3 over the path's native bytes.
  return ordner_ / fmt::format("{:016x}.json", XXH3_64bits(ton.native().data(), ton.native().size()));
}

std::optional<std::vector<TonPaar>> PaarVerzeichnis::laden(const std::filesystem::path& ton) const {
  if (ordner_.empty()) return std::nullopt;
  auto text = gepruefte_datei_lesen(fs_, datei(ton));
  if (!text) return std::nullopt;
  return ton_paare_dekodieren(*text, ton);
}

void PaarVerzeichnis::ablegen(const std::filesystem::path& ton, const std::vector<TonPaar>& paare) const {
  if (ordner_.empty()) return;
  if (auto text = ton_paare_kodieren(ton, paare)) gepruefte_datei_schreiben(fs_, datei(ton), *text);
}

}  // namespace ovrel
