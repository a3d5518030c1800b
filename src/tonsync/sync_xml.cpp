/*
 * Builds an xmeml document from matched clip and sound pairs. For each match whose clip was
 * probed, lage turns the sound's offset into timeline positions. Video and sound file elements go
 * through datei_element together with the ids already written. Each pair gets its own sequence,
 * and every pair is also laid end to end in one further sequence. sync_xml_schreiben probes the
 * clips, derives the file name, checks the text and stores it.
 */
#include "tonsync/sync_xml.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/xml_zeichen.h"
#include "base/utf8.h"
#include "schnitt/bildrate.h"
#include "schnitt/datei_url.h"
#include "schnitt/timecode.h"
#include "schnitt/xml_ablegen.h"
#include "schnitt/xml_dateiname.h"
#include "schnitt/xml_pruefen.h"
#include "schnitt/xml_bausteine.h"

namespace ovrel {
namespace {

std::string dateiname(const std::filesystem::path& p) { return utf8_ersetzt(p.filename().native()); }

// Where the sound lies on the pair's timeline, in the video's frames.
struct Lage {
  std::uint64_t start = 0;  // first frame of the sound item
  // start and laenge count video frames; in and dauer are scaled by tb instead.
  std::uint64_t laenge = 0;
  std::uint64_t in = 0;     // in point inside the sound file
  std::uint64_t dauer = 0;  // whole sound file
};

// versatz is the sound's start minus the clip's, in seconds, and fd is one frame's duration. At 25
// fps (fd 0.04) with an offset of 0.1 s, start = ceil(2.5) = 3 and kopf = 0.12 − 0.1 = 0.02 s of
// sound skipped. A negative offset starts the item at frame 0 and skips −off seconds of sound.
Lage lage(const SyncTreffer& t, const VideoProbe& v, double tb, double sr) {
  double fd = static_cast<double>(v.zaehler) / static_cast<double>(v.nenner);
  double off = t.versatz, kopf = 0;
  Lage l;
  if (off >= 0) {
    // The 1e-9 stops an offset of exactly whole frames from going up one frame through a rounding
    // error in the division.
    l.start = frames_runden(std::ceil(off / fd - 1e-9));
    kopf = static_cast<double>(l.start) * fd - off;
  } else {
    kopf = -off;
  }
  std::uint64_t rest = v.dauer > l.start ? v.dauer - l.start : 0;
  // Whole frames of sound after the skipped head, capped by the frames left in the video. A 10 s
  // sound with kopf 0.02 gives floor(249.5) = 249 frames. A 200-frame video starting the item at
  // frame 3 has 197 left, so laenge is 197.
  l.laenge = std::min(frames_runden(std::floor((t.ton.dauer - kopf) / fd)), rest);
  // kopf is first rounded to whole samples at sr and only then scaled by tb, so the in point falls
  // on a sample.
  double h = static_cast<double>(frames_runden(kopf * sr));
  l.in = frames_runden(h / sr * tb);
  l.dauer = frames_runden(t.ton.dauer * tb);
  return l;
}

std::string video_datei(const std::string& id, const SyncTreffer& t, const VideoProbe& v, double fps) {
  return fmt::format(
      "<file id=\"{}\"><name>{}</name><pathurl>{}</pathurl>{}<duration>{}</duration>{}<media><video>"
      "<samplecharacteristics><width>{}</width><height>{}</height></samplecharacteristics></video><audio>"
      "<channelcount>2</channelcount></audio></media></file>",
      id, xml_anzeigetext(dateiname(t.clip.pfad)), pfad_url(t.clip.pfad), rate_element(fps), v.dauer,
      timecode_element(v.start, fps), v.breite, v.hoehe);
}

std::string ton_datei(const std::string& id, const SyncTreffer& t, const Lage& l, double fps, double tb,
                      std::uint32_t sr) {
  std::string timecode;
  // The sound gets a timecode element only when its start is known: start seconds × tb.
  if (t.ton.start) timecode = timecode_element(frames_runden(tb * *t.ton.start), fps);
  return fmt::format(
      "<file id=\"{}\"><name>{}</name><pathurl>{}</pathurl>{}<duration>{}</duration>{}<media><audio>"
      "<samplecharacteristics><samplerate>{}</samplerate></samplecharacteristics><channelcount>{}</channelcount>"
      "</audio></media></file>",
      id, xml_anzeigetext(dateiname(t.ton.pfad)), pfad_url(t.ton.pfad), rate_element(fps), l.dauer, timecode, sr,
      std::max<std::uint32_t>(t.ton.kanaele, 1));
}

std::string referenz(const std::string& id) { return fmt::format("<file id=\"{}\"/>", id); }

}  // namespace

std::string sync_xml_text(std::string_view production, std::string_view sync_name,
                          const std::vector<SyncTreffer>& treffer, const std::vector<VideoProbe>& videos) {
  std::vector<std::string> geschrieben;
  // Position of the next pair in the all-pairs sequence. Each placed pair moves it on by its
  // video's duration.
  std::uint64_t s = 0;
  std::string paare, alle_video;
  std::vector<std::string> alle_audio;
  // Used for the all-pairs sequence when no pair is placed; otherwise the first placed pair's size
  // and rate replace them.
  std::uint32_t breite = 1920, hoehe = 1080;
  double format_rate = 25;
  bool format_gesetzt = false;

  for (std::size_t k = 0; k < treffer.size(); ++k) {
    const auto& t = treffer[k];
    auto v = std::find_if(videos.begin(), videos.end(), [&](const VideoProbe& p) { return p.pfad == t.clip.pfad; });
    if (v == videos.end()) continue;
    // fps is nenner/zaehler, the inverse of the frame duration that lage uses.
    double fps = static_cast<double>(v->nenner) / static_cast<double>(v->zaehler);
    auto tb = static_cast<double>(timebase_fuer(fps));
    // An unknown sample rate (0) is taken as 48000.
    std::uint32_t sr = t.ton.abtastrate == 0 ? 48000 : t.ton.abtastrate;
    Lage l = lage(t, *v, tb, sr);
    // A sound that covers no whole frame of the clip gives no sequence and does not advance s.
    if (l.laenge == 0) continue;

    // j is the first match with the same sound file, so matches that share a sound refer to one
    // id, "tfile-{j}". The loop stops at k at the latest, because treffer[k] matches itself.
    std::size_t j = 0;
    while (treffer[j].ton.pfad != t.ton.pfad) ++j;
    SyncPaar paar{.video_name = dateiname(t.clip.pfad), .video_rate = fps, .video_dauer = v->dauer, .nummer = k,
                  .video_datei_id = fmt::format("vfile-{}", k),
                  .ton_kanaele = std::clamp<std::uint32_t>(t.ton.kanaele, 1, 8),
                  .ton_datei_id = fmt::format("tfile-{}", j), .ton_name = dateiname(t.ton.pfad),
                  .ton_versatz = l.start, .ton_laenge = l.laenge, .ton_in = l.in, .ton_dauer = l.dauer};

    std::string vtext = datei_element(geschrieben, paar.video_datei_id, video_datei(paar.video_datei_id, t, *v, fps));
    std::string ttext = datei_element(geschrieben, paar.ton_datei_id, ton_datei(paar.ton_datei_id, t, l, fps, tb, sr));
    // The pair's own sequence places it at 0 with full file elements. The all-pairs sequence below
    // places it at s with bare references to the same ids.
    auto einzeln = clipitems_paar(paar, 0, vtext, ttext, 's');
    std::string rate = rate_element(fps);
    paare += fmt::format(
        "<sequence id=\"sync-{}\"><name>{} + {}</name><duration>{}</duration>{}<media><video><format>"
        "<samplecharacteristics>{}<width>{}</width><height>{}</height></samplecharacteristics></format><track>{}"
        "</track></video><audio>{}</audio></media></sequence>\n",
        k, xml_anzeigetext(paar.video_name), xml_anzeigetext(paar.ton_name), v->dauer, rate, rate, v->breite, v->hoehe,
        einzeln.video, spur_verbinden(einzeln.audio));

    auto alle = clipitems_paar(paar, s, referenz(paar.video_datei_id), referenz(paar.ton_datei_id), 'a');
    alle_video += alle.video;
    // Audio tracks are joined by index. Pairs with 3 and 5 tracks give 5 tracks, and the last two
    // hold only the second pair's items.
    if (alle_audio.size() < alle.audio.size()) alle_audio.resize(alle.audio.size());
    for (std::size_t i = 0; i < alle.audio.size(); ++i) alle_audio[i] += alle.audio[i];
    s += v->dauer;

    if (!format_gesetzt) {
      format_gesetzt = true;
      breite = v->breite;
      hoehe = v->hoehe;
      format_rate = fps;
    }
  }

  std::string name = xml_anzeigetext(sync_name);
  std::string rate = rate_element(format_rate);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n";
  // Only the production name is trimmed of surrounding space; sync_name is used as given.
  text += fmt::format("<bin><name>{}</name><children>\n", xml_anzeigetext(leerraum_trimmen(production)));
  text += fmt::format("<bin><name>{}</name><children>\n", name);
  text += paare;
  text += fmt::format(
      "<sequence id=\"sync-alle\"><name>{} \u2013 all synced clips</name><duration>{}</duration>{}<media><video>"
      "<format><samplecharacteristics>{}<width>{}</width><height>{}</height></samplecharacteristics></format>"
      "<track>\n{}</track></video><audio>{}</audio></media></sequence>\n",
      name, s, rate, rate, breite, hoehe, alle_video, spur_verbinden(alle_audio));
  text += "</children></bin>\n</children></bin>\n</xmeml>\n";
  return text;
}

std::expected<SyncXml, SyncXmlFehler> sync_xml_schreiben(std::string_view production, std::string_view sync_name,
                                                         const std::vector<SyncTreffer>& treffer,
                                                         const std::filesystem::path& ausgabe_ordner,
                                                         Dateisystem& ablage) {
  std::vector<std::filesystem::path> clips;
  for (const auto& t : treffer) clips.push_back(t.clip.pfad);
  // All matched clips are probed in one call. No result means the time ran out, so the error is
  // marked zu_spaet.
  auto videos = video_proben_rechtzeitig(clips);
  if (!videos)
    return std::unexpected(SyncXmlFehler{fmt::format("{} could not be read in time", anzahl_text(clips.size(), "clip")),
                                         true});
  if (videos->empty()) return std::unexpected(SyncXmlFehler{"no readable clips"});
  // The card label at its end (" Card 01") stays whole when a long name is shortened.
  std::size_t karte = sync_name.rfind(" Card ");
  if (karte == std::string_view::npos) karte = sync_name.size();
  std::string dateiname = xml_dateiname(production, sync_name.substr(0, karte), sync_name.substr(karte));
  const std::string text = sync_xml_text(production, sync_name, treffer, *videos);
  // The text is checked before anything is written. An error leaves the output folder untouched.
  if (auto fehler = xml_fehler(text)) return std::unexpected(SyncXmlFehler{*fehler});
  auto pfad = xml_ablegen(ablage, ausgabe_ordner, dateiname, text);
  if (!pfad) return std::unexpected(SyncXmlFehler{pfad.error()});
  SyncXml xml{std::move(*pfad), {}};
  // One entry per match whose clip the probe returned, in match order. This includes clips dropped
  // for covering no frame.
  for (const auto& t : treffer)
    if (std::any_of(videos->begin(), videos->end(), [&](const VideoProbe& v) { return v.pfad == t.clip.pfad; }))
      xml.gelesen.push_back(t.clip.pfad);
  return xml;
}

}  // namespace ovrel
