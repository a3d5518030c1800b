/*
 * Lists card folders' clips and sound files into one path list, probes them in one ExifTool run
 * and cuts the records back per folder by the counts auflisten kept, so listing and probing must
 * keep the same order. A card's records become JSON with names relative to its folder and back;
 * KartenVerzeichnis keeps that text with its checksum under a name hashed from folder and
 * fingerprint, and doesn't store a card whose probe was late or incomplete.
 */
#include "tonsync/karten_medien.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "tonsync/gepruefter_text.h"
#include "tonsync/sync_lauf.h"

namespace ovrel {
namespace {

using nlohmann::json;

// Text whose "art" differs is not taken as a card's record.
constexpr std::string_view art_text = "ovrel sound-sync card";

std::optional<json> probe_json(const DateiProbe& p, const std::filesystem::path& ordner) {
  // For folder "/k", "/k/DCIM/a.mp4" gives "DCIM/a.mp4", which joins back to the same path;
  // "/x/a.mp4" gives "../x/a.mp4", which joins to "/k/../x/a.mp4" and is refused.
  auto relativ = p.pfad.lexically_relative(ordner);
  // Only a name that gives the same path again is kept.
  if (relativ.empty() || (ordner / relativ).native() != p.pfad.native()) return std::nullopt;
  json o;
  o["name"] = relativ.native();
  // An unknown start or day is written as null and read back as none.
  o["start"] = p.start ? json(*p.start) : json(nullptr);
  o["tag"] = p.tag ? json(*p.tag) : json(nullptr);
  o["dauer"] = p.dauer;
  o["bildrate"] = p.bildrate;
  o["kanaele"] = p.kanaele;
  o["abtastrate"] = p.abtastrate;
  return o;
}

// Accepts only relative names without empty, "." or ".." parts, so joining them to the folder
// gives a path below it.
bool name_unter_ordner(const std::filesystem::path& name) {
  if (name.empty() || name.has_root_path()) return false;
  return std::none_of(name.begin(), name.end(), [](const std::filesystem::path& teil) {
    return teil.empty() || teil == "." || teil == "..";
  });
}

// A missing field throws from at() and a non-number throws here; karten_medien_dekodieren turns
// both into none.
double zahl(const json& o, const char* feld) {
  const json& w = o.at(feld);
  if (!w.is_number()) throw std::invalid_argument(feld);
  return w.get<double>();
}

std::uint32_t anzahl(const json& o, const char* feld) {
  const json& w = o.at(feld);
  // Only unsigned integers up to 4294967295 pass; -1, 1.5 or 4294967296 throw.
  if (!w.is_number_unsigned() || w.get<std::uint64_t>() > 0xFFFFFFFFu) throw std::invalid_argument(feld);
  return static_cast<std::uint32_t>(w.get<std::uint64_t>());
}

DateiProbe probe_aus(const json& o, const std::filesystem::path& ordner) {
  DateiProbe p;
  std::filesystem::path name = o.at("name").get<std::string>();
  if (!name_unter_ordner(name)) throw std::invalid_argument("name");
  p.pfad = ordner / name;
  if (const json& s = o.at("start"); !s.is_null()) p.start = zahl(o, "start");
  if (const json& t = o.at("tag"); !t.is_null()) {
    // A non-string throws from get; of the day text only its length is checked.
    p.tag = t.get<std::string>();
    if (p.tag->size() != 10) throw std::invalid_argument("tag");
  }
  p.dauer = zahl(o, "dauer");
  p.bildrate = zahl(o, "bildrate");
  p.kanaele = anzahl(o, "kanaele");
  p.abtastrate = anzahl(o, "abtastrate");
  return p;
}

}  // namespace

namespace {

// Each folder's clips, then its sound files, one after another in one list,
// and how many of each a folder has.
struct Auflistung {
  std::vector<std::filesystem::path> pfade;
  std::vector<std::pair<std::size_t, std::size_t>> anzahlen;
};

Auflistung auflisten(const std::vector<std::filesystem::path>& kartenordner, Dateisystem& fs) {
  Auflistung a;
  for (const auto& ordner : kartenordner) {
    auto videos = bild_dateien_sortiert(ordner, fs);
    auto toene = tondateien_filtern(dateien_sammeln(fs, ordner));
    std::stable_sort(toene.begin(), toene.end(), pfad_kleiner);
    a.anzahlen.emplace_back(videos.size(), toene.size());
    a.pfade.insert(a.pfade.end(), std::make_move_iterator(videos.begin()), std::make_move_iterator(videos.end()));
    a.pfade.insert(a.pfade.end(), std::make_move_iterator(toene.begin()), std::make_move_iterator(toene.end()));
  }
  return a;
}

// The records (none: ExifTool passed its limit) split by folder.
std::vector<KartenMedien> verteilen(Auflistung a, ProbenAntwort antwort) {
  std::vector<DateiProbe> proben;
  // Without records ExifTool passed its limit, and each path gets a record holding only itself.
  const bool rechtzeitig = antwort.proben.has_value();
  if (rechtzeitig)
    proben = std::move(*antwort.proben);
  else
    for (auto& pfad : a.pfade) proben.push_back(DateiProbe{.pfad = std::move(pfad)});
  // The slicing relies on the records matching the listed paths one to one in count and order.
  std::vector<KartenMedien> medien(a.anzahlen.size());
  auto it = std::make_move_iterator(proben.begin());
  std::size_t stelle = 0;
  for (std::size_t i = 0; i < medien.size(); ++i) {
    auto [videos, toene] = a.anzahlen[i];
    medien[i].videos.assign(it, it + static_cast<std::ptrdiff_t>(videos));
    it += static_cast<std::ptrdiff_t>(videos);
    medien[i].toene.assign(it, it + static_cast<std::ptrdiff_t>(toene));
    it += static_cast<std::ptrdiff_t>(toene);
    medien[i].zu_spaet = !rechtzeitig;
    if (rechtzeitig) medien[i].exiftool_fehler = antwort.ohne;
    // `stelle` runs over the whole list, so flags are matched to paths across folders: counts
    // (2,1) and (1,0) with flags false, true, false, true give each card 1 left-out file. Flags
    // past the end count as not left out.
    for (std::size_t k = 0; k < videos + toene; ++k, ++stelle)
      if (stelle < antwort.ausgelassen.size() && antwort.ausgelassen[stelle]) ++medien[i].ausgelassen;
  }
  return medien;
}

}  // namespace

std::vector<KartenMedien> karten_medien_proben(const std::vector<std::filesystem::path>& kartenordner, Dateisystem& fs) {
  Auflistung a = auflisten(kartenordner, fs);
  auto antwort = dateien_proben_antwort(a.pfade, fs);
  return verteilen(std::move(a), std::move(antwort));
}

KartenMedien karten_medien_proben(const std::filesystem::path& kartenordner, Dateisystem& fs,
                                  Werkzeugsperre* werkzeuge) {
  Auflistung a = auflisten({kartenordner}, fs);
  auto antwort = dateien_proben_antwort(a.pfade, fs, werkzeuge);
  // One folder gives one card, so front() exists.
  return std::move(verteilen(std::move(a), std::move(antwort)).front());
}

std::vector<KartenMedien> karten_medien_ungelesen(const std::vector<std::filesystem::path>& kartenordner,
                                                  Dateisystem& fs) {
  // An empty answer has no records, so every card comes back marked zu_spaet with paths only.
  return verteilen(auflisten(kartenordner, fs), ProbenAntwort{});
}

std::optional<std::string> karten_medien_kodieren(const KartenMedien& medien, const std::filesystem::path& kartenordner) {
  // Both arrays are written even when empty, as dekodieren reads them with at().
  json text{{"art", art_text}, {"videos", json::array()}, {"toene", json::array()}};
  for (auto [liste, feld] : {std::pair{&medien.videos, "videos"}, std::pair{&medien.toene, "toene"}})
    for (const auto& p : *liste) {
      auto o = probe_json(p, kartenordner);
      // One file outside the folder drops the whole record.
      if (!o) return std::nullopt;
      text[feld].push_back(std::move(*o));
    }
  try {
    return text.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // a name that isn't valid UTF-8
  }
}

std::optional<KartenMedien> karten_medien_dekodieren(std::string_view text, const std::filesystem::path& kartenordner) {
  auto o = json::parse(text, nullptr, false);
  if (o.is_discarded() || !o.is_object()) return std::nullopt;
  // Any throw from at(), get or probe_aus marks the text as no card's record.
  try {
    if (o.at("art") != art_text) return std::nullopt;
    KartenMedien m;
    for (const auto& p : o.at("videos")) m.videos.push_back(probe_aus(p, kartenordner));
    for (const auto& p : o.at("toene")) m.toene.push_back(probe_aus(p, kartenordner));
    return m;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::filesystem::path KartenVerzeichnis::datei(const std::filesystem::path& kartenordner,
                                               std::string_view fingerprint) const {
  // The NUL between folder and fingerprint keeps ("/a", "bc") and ("/ab", "c") apart; the file
  // name is the 16 hex digits of the XXH3-64.
  std::string schluessel = kartenordner.native();
  schluessel += '\0';
  schluessel += fingerprint;
  return ordner_ / fmt::format("{:016x}.json", XXH3_64bits(schluessel.data(), schluessel.size()));
}

std::optional<KartenMedien> KartenVerzeichnis::laden(const std::filesystem::path& kartenordner,
                                                     std::string_view fingerprint) const {
  if (ordner_.empty()) return std::nullopt;
  auto text = gepruefte_datei_lesen(fs_, datei(kartenordner, fingerprint));
  if (!text) return std::nullopt;
  auto medien = karten_medien_dekodieren(*text, kartenordner);
  // Earlier versions kept what a probe past ExifTool's limit left: files
  // with neither length nor day. A card of only such files is probed again.
  auto ungelesen = [](const DateiProbe& p) { return !(p.dauer > 0) && !p.tag; };
  // A card whose every file lacks both a positive length and a day counts as not stored, so it is
  // probed again; a card of no files is still used.
  if (medien && (!medien->videos.empty() || !medien->toene.empty()) &&
      std::all_of(medien->videos.begin(), medien->videos.end(), ungelesen) &&
      std::all_of(medien->toene.begin(), medien->toene.end(), ungelesen))
    return std::nullopt;
  return medien;
}

void KartenVerzeichnis::ablegen(const std::filesystem::path& kartenordner, std::string_view fingerprint,
                                const KartenMedien& medien) const {
  // A card read late, with an ExifTool failure or with files left out is never stored, so the next
  // run probes it again.
  if (ordner_.empty() || medien.zu_spaet || medien.exiftool_fehler || medien.ausgelassen > 0) return;
  if (auto text = karten_medien_kodieren(medien, kartenordner))
    gepruefte_datei_schreiben(fs_, datei(kartenordner, fingerprint), *text);
}

}  // namespace ovrel
