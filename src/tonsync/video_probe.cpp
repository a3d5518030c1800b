/*
 * Reads clip facts from one ExifTool JSON run: frame rate, duration, start timecode, picture size
 * and audio channel count. Times are converted into frame counts. video_proben_rechtzeitig runs
 * ExifTool with numeric output over all clips and parses each object through video_probe_lesen,
 * dropping objects that lack a required field. The start comes from StartTimecode, then TimeCode,
 * then the file's timecode track.
 */
#include "tonsync/video_probe.h"

#include <tuple>

#include "detect/clip_werte.h"
#include "detect/tmcd.h"
#include "detect/werkzeuge.h"
#include "schnitt/bildrate.h"
#include "schnitt/timecode.h"

namespace ovrel {
namespace {

// The pointer points into o and stays valid only while o lives; an absent member gives null.
const nlohmann::json* feld(const nlohmann::json& o, const char* name) {
  auto it = o.find(name);
  return it == o.end() ? nullptr : &*it;
}

// A non-string value gives none, so the caller tries its next source.
std::optional<double> timecode_feld(const nlohmann::json& o, const char* name, double rate) {
  auto* f = feld(o, name);
  if (!f || !f->is_string()) return std::nullopt;
  return timecode_sekunden(f->get_ref<const std::string&>(), rate);
}

// An absent or non-numeric member gives the fallback `sonst`.
std::uint32_t anzahl_oder(const nlohmann::json& o, const char* name, std::uint32_t sonst) {
  auto* f = feld(o, name);
  return f && f->is_number() ? als_anzahl(f->get<double>()) : sonst;
}

}  // namespace

std::optional<VideoProbe> video_probe_lesen(const nlohmann::json& o) {
  if (!o.is_object()) return std::nullopt;
  auto* dauer = feld(o, "Duration");
  auto* rate = feld(o, "VideoFrameRate");
  auto* quelle = feld(o, "SourceFile");
  if (!dauer || !dauer->is_number() || !rate || !rate->is_number() || !quelle || !quelle->is_string())
    return std::nullopt;

  VideoProbe v;
  v.pfad = quelle->get<std::string>();
  double bildrate = rate->get<double>();
  // The frame duration is stored as the fraction zaehler / nenner returned by zeitbasis.
  std::tie(v.zaehler, v.nenner) = zeitbasis(bildrate);
  auto start = timecode_feld(o, "StartTimecode", bildrate);
  if (!start) start = timecode_feld(o, "TimeCode", bildrate);
  // Only when neither tag holds a readable timecode is the file itself opened for its timecode
  // track.
  if (!start) start = tmcd_lesen(v.pfad);
  // The start in seconds is multiplied by ganze_rate(bildrate) and rounded by frames_runden;
  // without any timecode, v.start stays 0.
  if (start) v.start = frames_runden(static_cast<double>(ganze_rate(bildrate)) * *start);
  // Seconds divided by the frame duration: 10 s at zaehler 1, nenner 25 gives 250 frames.
  v.dauer = frames_runden(dauer->get<double>() * static_cast<double>(v.nenner) / static_cast<double>(v.zaehler));
  // When a tag is absent, the size defaults to 1920×1080 and the channel count to 0.
  v.breite = anzahl_oder(o, "ImageWidth", 1920);
  v.hoehe = anzahl_oder(o, "ImageHeight", 1080);
  v.kanaele = anzahl_oder(o, "AudioChannels", 0);
  return v;
}

std::optional<std::vector<VideoProbe>> video_proben_rechtzeitig(const std::vector<std::filesystem::path>& clips) {
  std::vector<VideoProbe> proben;
  // An empty list returns at once without starting ExifTool.
  if (clips.empty()) return proben;
  auto json = exiftool_antwort({"-j", "-n", "-Duration", "-VideoFrameRate", "-ImageWidth", "-ImageHeight",
                                "-AudioChannels", "-StartTimecode#", "-TimeCode#"},
                               clips);
  if (!json) {
    // Only the time limit gives none; any other ExifTool failure gives an empty list, which
    // callers cannot tell apart from no readable clips.
    if (json.error() == ExifOhneAntwort::zu_spaet) return std::nullopt;
    return proben;
  }
  for (const auto& o : *json)
    if (auto v = video_probe_lesen(o)) proben.push_back(std::move(*v));
  return proben;
}

std::vector<VideoProbe> video_proben(const std::vector<std::filesystem::path>& clips) {
  // This form also folds the time-limit case into an empty list.
  return video_proben_rechtzeitig(clips).value_or(std::vector<VideoProbe>{});
}

}  // namespace ovrel
