/*
 * Builds one DateiProbe per path from a single ExifTool JSON answer, matching each path to the
 * object whose SourceFile is its absolute path. Gaps are then filled from the file itself: a
 * timecode track is read for a picture file that ExifTool gave no start, and the WAVE header is
 * read for a sound file, its values overriding ExifTool's where present. dateien_proben_antwort
 * runs ExifTool and returns no records when it came too late; otherwise it marks each path its
 * answer left out. The two simpler entry points are built on it, and dateien_proben falls back to
 * records made from the files alone.
 */
#include "tonsync/datei_probe.h"

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "detect/clip_werte.h"
#include "detect/medien_filter.h"
#include "detect/tmcd.h"
#include "detect/wave.h"
#include "detect/werkzeuge.h"
#include "offload/kartenlauf.h"
#include "schnitt/audiodatei.h"
#include "schnitt/timecode.h"

namespace ovrel {
namespace {

// Gives none for a non-object, which includes the null object used when ExifTool has no entry for
// a file, and for a missing or non-string field.
std::optional<std::string> text_feld(const nlohmann::json& o, const char* feld) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(feld);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> timecode_feld(const nlohmann::json& o, const char* feld, double rate) {
  auto text = text_feld(o, feld);
  return text ? timecode_sekunden(*text, rate) : std::nullopt;
}

// Needs at least ten characters after trimming, and refuses a cut through a multibyte UTF-8
// character, shown by a continuation byte at position 10. "2024:05:17 10:11:12" gives
// "2024-05-17". Only position 4 is checked for the separator.
std::optional<std::string> tag_aus_text(std::string_view text) {
  text = leerraum_trimmen(text);
  if (text.size() < 10 || (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80))
    return std::nullopt;
  std::string tag(text.substr(0, 10));
  std::replace(tag.begin(), tag.end(), ':', '-');
  if (tag[4] != '-' || tag.starts_with("0000")) return std::nullopt;
  return tag;
}

// Keys must equal ExifTool's SourceFile, so relative paths are made absolute. If that fails,
// absolute returns an empty path and the lookup finds nothing.
std::string exif_schluessel(const std::filesystem::path& pfad) {
  if (pfad.is_absolute()) return pfad.string();
  std::error_code ec;
  return std::filesystem::absolute(pfad, ec).string();
}

// bext start, duration from the data size, day, channels and rate of a WAVE file.
void wave_ergaenzen(DateiProbe& p, Dateisystem& fs) {
  auto wave = wave_lesen(p.pfad, fs);
  if (!wave) return;
  // A zero sample rate leaves start, duration and rate as ExifTool had them, and avoids dividing
  // by zero.
  if (std::uint32_t s = wave->sample_rate; s != 0) {
    // Only a bext time reference tells the time of day; iXML alone says nothing about it.
    if (wave->has_bext) p.start = static_cast<double>(wave->time_reference) / s;
    if (wave->block_align != 0) {
      // With 48000 Hz, block_align 6 and data_size 2,880,000, this gives 480,000 frames, which is
      // 10 s.
      double dauer = static_cast<double>(wave->data_size) / wave->block_align / s;
      if (dauer > 0) p.dauer = dauer;
    }
    p.abtastrate = s;
  }
  // The origination date is taken only at exactly ten characters, and it then replaces ExifTool's
  // day without further checks.
  if (wave->origination_date.size() == 10) p.tag = wave->origination_date;
  if (wave->channels != 0) p.kanaele = wave->channels;
}

}  // namespace

std::optional<std::string> tag_aus_exif(const nlohmann::json& exif) {
  for (const char* feld : {"DateTimeOriginal", "CreateDate", "MediaCreateDate"})
    if (auto text = text_feld(exif, feld))
      if (auto tag = tag_aus_text(*text)) return tag;
  return std::nullopt;
}

DateiProbe datei_probe(const std::filesystem::path& pfad, const nlohmann::json& exif, Dateisystem& fs) {
  DateiProbe p;
  p.pfad = pfad;
  // The frame rate is read first because both timecode fields are converted to seconds with it.
  p.bildrate = json_zahl(exif, "VideoFrameRate");
  p.start = timecode_feld(exif, "StartTimecode", p.bildrate);
  if (!p.start) p.start = timecode_feld(exif, "TimeCode", p.bildrate);
  p.dauer = json_zahl(exif, "Duration");
  p.tag = tag_aus_exif(exif);
  auto kanaele = json_zahl_wert(exif, "AudioChannels");
  if (!kanaele) kanaele = json_zahl_wert(exif, "NumChannels");
  p.kanaele = als_anzahl(kanaele.value_or(0));
  auto rate = json_zahl_wert(exif, "AudioSampleRate");
  if (!rate) rate = json_zahl_wert(exif, "SampleRate");
  p.abtastrate = als_anzahl(rate.value_or(0));

  bool ton = ist_audiodatei(pfad.string());
  // The timecode track is read only for a file that is not a sound file and has no ExifTool start.
  // A sound file's start comes from bext instead, which wins over ExifTool when present.
  if (!p.start && !ton) p.start = tmcd_lesen(pfad);
  if (ton) wave_ergaenzen(p, fs);
  return p;
}

std::vector<std::filesystem::path> bild_dateien_sortiert(const std::filesystem::path& ordner, Dateisystem& fs) {
  auto dateien = bild_dateien(ordner, fs);
  // stable_sort keeps the listing's order among paths that pfad_kleiner counts as equal.
  std::stable_sort(dateien.begin(), dateien.end(), pfad_kleiner);
  return dateien;
}

namespace {

const std::vector<std::string>& probe_optionen() {
  // A "#" after a tag asks ExifTool for numeric values, and "-j" asks for one JSON object per
  // file.
  static const std::vector<std::string> optionen = {
      "-j", "-api", "LargeFileSupport=1", "-Duration#", "-VideoFrameRate#", "-AudioChannels#", "-NumChannels#",
      "-SampleRate#", "-AudioSampleRate#", "-StartTimecode", "-TimeCode", "-CreateDate", "-MediaCreateDate",
      "-DateTimeOriginal"};
  return optionen;
}

std::vector<DateiProbe> proben_aus(const std::vector<std::filesystem::path>& pfade, const nlohmann::json* json,
                                   Dateisystem& fs, std::vector<bool>* ausgelassen = nullptr) {
  std::map<std::string, const nlohmann::json*> objekte;
  // For a duplicate SourceFile, emplace keeps the first object.
  if (json)
    for (const auto& o : *json)
      if (auto quelle = text_feld(o, "SourceFile")) objekte.emplace(*quelle, &o);

  // A path without an entry is probed against this null object, so its record comes from the file
  // alone.
  static const nlohmann::json keins;
  std::vector<DateiProbe> proben;
  proben.reserve(pfade.size());
  for (const auto& pfad : pfade) {
    auto it = objekte.find(exif_schluessel(pfad));
    // True only when ExifTool answered and its answer lacked the path; without an answer every
    // entry is false.
    if (ausgelassen) ausgelassen->push_back(json && it == objekte.end());
    proben.push_back(datei_probe(pfad, it == objekte.end() ? keins : *it->second, fs));
  }
  return proben;
}

}  // namespace

std::vector<DateiProbe> dateien_proben(const std::vector<std::filesystem::path>& pfade, Dateisystem& fs) {
  if (auto proben = dateien_proben_rechtzeitig(pfade, fs)) return std::move(*proben);
  return proben_aus(pfade, nullptr, fs);
}

std::optional<std::vector<DateiProbe>> dateien_proben_rechtzeitig(const std::vector<std::filesystem::path>& pfade,
                                                                  Dateisystem& fs) {
  return dateien_proben_antwort(pfade, fs).proben;
}

ProbenAntwort dateien_proben_antwort(const std::vector<std::filesystem::path>& pfade, Dateisystem& fs,
                                     Werkzeugsperre* werkzeuge) {
  ProbenAntwort a;
  if (pfade.empty()) {
    a.proben.emplace();
    return a;
  }
  // Without the caller's Werkzeugsperre a fresh local one is used, so no earlier hang is known to
  // this call.
  Werkzeugsperre eigene;
  auto json = exiftool_antwort(probe_optionen(), pfade, werkzeuge ? *werkzeuge : eigene);
  // A run that came too late yields no records at all. Any other failure still gives records from
  // the files, with its reason in `ohne`.
  if (!json && json.error() == ExifOhneAntwort::zu_spaet) {
    a.ohne = ExifOhneAntwort::zu_spaet;
    return a;
  }
  if (!json) a.ohne = json.error();
  a.proben = proben_aus(pfade, json ? &*json : nullptr, fs, &a.ausgelassen);
  return a;
}

}  // namespace ovrel
