#include "detect/clips.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "detect/clip_werte.h"
#include "detect/medien_filter.h"
#include "detect/werkzeuge.h"
#include "detect/wave.h"
#include "detect/tmcd.h"

namespace ovrel {
namespace {

std::string relativer_name(const std::filesystem::path& pfad, const std::filesystem::path& karte) {
  auto rel = pfad.lexically_relative(karte);
  if (rel.empty() || *rel.begin() == "..") return pfad.generic_string();
  return rel.generic_string();
}

// The media files in path order, frame sequences folded into their first frame.
std::vector<ClipPosten> posten_finden(const std::filesystem::path& karte, Dateisystem& fs) {
  auto pfade = clip_dateien(karte, fs);
  std::sort(pfade.begin(), pfade.end());
  std::map<std::filesystem::path, std::uint64_t> bilder;
  for (auto& p : pfade)
    if (ist_sequenzbild(p)) ++bilder[p.parent_path()];
  std::set<std::filesystem::path> gelistet;
  std::vector<ClipPosten> posten;
  for (auto& p : pfade)
    if (auto eintrag = bildfolge_zaehlen(bilder, gelistet, p)) posten.push_back(std::move(*eintrag));
  return posten;
}

// ExifTool's object per file, by the "SourceFile" text.
std::map<std::string, nlohmann::json> exif_objekte(const std::vector<ClipPosten>& posten) {
  std::vector<std::filesystem::path> dateien;
  for (auto& p : posten) dateien.push_back(p.pfad);
  auto json = exiftool_json({"-j", "-n", "-api", "LargeFileSupport=1", "-Duration", "-ImageWidth", "-ImageHeight",
                             "-VideoFrameRate", "-CompressorID", "-VideoCodec", "-StartTimecode", "-TimeCode",
                             "-SampleRate", "-BitsPerSample", "-NumChannels"},
                            dateien);
  std::map<std::string, nlohmann::json> objekte;
  if (!json) return objekte;
  for (auto& o : *json) {
    if (!o.is_object()) continue;
    auto quelle = o.find("SourceFile");
    if (quelle != o.end() && quelle->is_string()) objekte.emplace(quelle->get<std::string>(), o);
  }
  return objekte;
}

// Writes the thumbnail of a video clip; true when ffmpeg made the file.
bool vorschau_machen(Dateisystem& fs, const std::filesystem::path& ffmpeg, const std::filesystem::path& clip,
                     double dauer, const std::filesystem::path& ziel) {
  // "file:" keeps a name such as "http:x.mov" or "concat:a|b" from being read as a protocol.
  auto lauf = prozess_ausfuehren({ffmpeg.string(),
                                  {"-loglevel", "error", "-y", "-ss", fmt::format("{:.2f}", 0.1 * dauer), "-i",
                                   "file:" + clip.string(), "-frames:v", "1", "-vf", "scale=240:-2", "-q:v", "5",
                                   "file:" + ziel.string()}});
  return lauf && lauf->exit_code == 0 && fs.existiert(ziel);
}

}  // namespace

std::filesystem::path vorschau_ordner(const std::filesystem::path& datenordner, const std::string& fingerprint) {
  return datenordner / "Vorschau" / fingerprint;
}

std::vector<Clip> clips_lesen(const std::filesystem::path& kartenordner, const std::filesystem::path& vorschau,
                              Dateisystem& fs) {
  std::error_code ec;
  auto karte = std::filesystem::absolute(kartenordner, ec).lexically_normal();
  if (ec) karte = kartenordner;
  auto posten = posten_finden(karte, fs);
  if (posten.empty()) return {};

  auto objekte = exif_objekte(posten);
  std::optional<std::filesystem::path> ffmpeg = fs.ordner_anlegen(vorschau) ? ffmpeg_pfad() : std::nullopt;

  std::vector<Clip> clips;
  for (std::size_t i = 0; i < posten.size(); ++i) {
    const auto& [pfad, bilder] = posten[i];
    static const nlohmann::json keins;
    auto it = objekte.find(pfad.string());
    const nlohmann::json& o = it == objekte.end() ? keins : it->second;

    Clip clip;
    clip.name = relativer_name(pfad, karte);
    clip.dauer = json_zahl(o, "Duration");
    clip.breite = als_anzahl(json_zahl(o, "ImageWidth"));
    clip.hoehe = als_anzahl(json_zahl(o, "ImageHeight"));
    clip.fps = std::round(json_zahl(o, "VideoFrameRate") * 1000.0) / 1000.0;
    clip.codec = codec_name(json_erster_text(o, {"CompressorID", "VideoCodec"}));
    clip.timecode = json_erster_text(o, {"StartTimecode", "TimeCode"});

    if (bilder > 0) {
      clip.name = relativer_name(pfad.parent_path(), karte);
      clip.codec = fmt::format("{} · {} frames", medien_endung(pfad) == "ari" ? "ARRIRAW" : "CinemaDNG", bilder);
      clip.dauer = clip.fps == 0 ? 0 : static_cast<double>(bilder) / clip.fps;
    } else if (ist_tondatei(pfad)) {
      std::string name = pfad.filename().string();
      clip.codec = ton_beschreibung(name.substr(name.rfind('.') + 1), json_zahl(o, "SampleRate"),
                                    json_zahl(o, "BitsPerSample"), json_zahl(o, "NumChannels"));
      if (auto wave = wave_lesen(pfad, fs); wave && wave->sample_rate != 0 && (wave->has_bext || !wave->ixml.empty()))
        clip.timecode = bext_timecode(wave->time_reference, wave->sample_rate);
    } else {
      if (clip.timecode.empty() && clip.dauer > 0)
        if (auto start = tmcd_lesen(pfad)) clip.timecode = start_timecode(*start, clip.fps);
      auto bild = vorschau / fmt::format("{:04}.jpg", i);
      if (ffmpeg && clip.dauer > 0 && vorschau_machen(fs, *ffmpeg, pfad, clip.dauer, bild))
        clip.vorschau = bild.filename().string();
    }
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace ovrel
