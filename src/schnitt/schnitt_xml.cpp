/*
 * Builds one xmeml document for a card's clips and stores it. Each readable clip has a non-zero
 * duration and is not a sound file. Each one is numbered from 1 and yields a bin clip that carries
 * its full file element, plus a sequence clipitem that refers back to that file by id and follows
 * the previous clip. Both texts grow in one pass. Then the header, three nested bins (production,
 * name, card), the clips and the sequence are joined. `schnitt_xml_schreiben` counts, builds,
 * checks and writes the text in that order.
 */
#include "schnitt/schnitt_xml.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/xml_zeichen.h"
#include "base/utf8.h"
#include "schnitt/audiodatei.h"
#include "schnitt/bildrate.h"
#include "schnitt/datei_url.h"
#include "schnitt/timecode.h"
#include "schnitt/xml_ablegen.h"
#include "schnitt/xml_dateiname.h"
#include "schnitt/xml_pruefen.h"

namespace ovrel {
namespace {

std::string anzeigename(const std::string& name) {
  auto strich = name.rfind('/');
  // Shows only the last '/' component of a clip's relative name.
  return xml_anzeigetext(strich == std::string::npos ? name : name.substr(strich + 1));
}

std::string datei_text(std::size_t n, const std::string& anzeige, const std::filesystem::path& pfad, const Clip& c,
                       std::uint64_t d) {
  std::string timecode;
  if (auto t = timecode_sekunden(c.timecode, c.fps))
    timecode = timecode_element(frames_runden(static_cast<double>(timebase_fuer(c.fps)) * *t), c.fps);
  return fmt::format(
      "<file id=\"file-{}\"><name>{}</name><pathurl>{}</pathurl>{}<duration>{}</duration>{}<media><video>"
      "<samplecharacteristics><width>{}</width><height>{}</height></samplecharacteristics></video><audio>"
      "<channelcount>2</channelcount></audio></media></file>",
      n, anzeige, pfad_url(pfad), rate_element(c.fps), d, timecode, c.breite, c.hoehe);
}

}  // namespace

bool ist_lesbarer_clip(const Clip& clip) { return clip.dauer > 0 && !ist_audiodatei(clip.name); }

std::string schnitt_xml_text(std::string_view production, std::string_view name, std::uint32_t card_no,
                             const std::filesystem::path& kartenordner, const std::vector<Clip>& clips) {
  // Card 3 of "Day" gives "Day Card 03".
  std::string karte = fmt::format("{} Card {:02}", name, card_no);
  std::string clip_texte, folge;
  const Clip* erster = nullptr;
  std::uint64_t s = 0;
  std::size_t n = 0;
  for (const auto& c : clips) {
    if (!ist_lesbarer_clip(c)) continue;
    if (!erster) erster = &c;
    ++n;
    std::string anzeige = anzeigename(c.name);
    std::string rate = rate_element(c.fps);
    // Counts frames at the whole timebase: 10 s at 29.97 fps is 30 × 10 = 300. The result is at
    // least 1, so no clip is empty.
    std::uint64_t d = std::max<std::uint64_t>(frames_runden(static_cast<double>(timebase_fuer(c.fps)) * c.dauer), 1);
    clip_texte += fmt::format(
        "<clip id=\"clip-{0}\"><name>{1}</name><duration>{2}</duration>{3}<media><video><track>"
        "<clipitem id=\"clipitem-{0}\"><name>{1}</name><duration>{2}</duration>{3}<start>0</start><end>{2}</end>"
        "<in>0</in><out>{2}</out>{4}</clipitem></track></video></media></clip>\n",
        n, anzeige, d, rate, datei_text(n, anzeige, kartenordner / c.name, c, d));
    // Clips sit back to back on the timeline: clips of 300 and 250 frames take 0–300 and 300–550.
    folge += fmt::format(
        "<clipitem id=\"seqitem-{0}\"><name>{1}</name><duration>{2}</duration>{3}<start>{4}</start><end>{5}</end>"
        "<in>0</in><out>{2}</out><file id=\"file-{0}\"/></clipitem>\n",
        n, anzeige, d, rate, s, s + d);
    s += d;
  }
  // With nothing readable the result is an empty text, since the sequence needs a first clip for
  // its format.
  if (!erster) return {};

  std::string erste_rate = rate_element(erster->fps);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n";
  text += fmt::format("<bin><name>{}</name><children>\n", xml_anzeigetext(leerraum_trimmen(production)));
  text += fmt::format("<bin><name>{}</name><children>\n", xml_anzeigetext(name));
  text += fmt::format("<bin><name>{}</name><children>\n", xml_anzeigetext(karte));
  text += clip_texte;
  // The sequence's duration is the sum of all clip durations; its rate and frame size come only
  // from the first readable clip.
  text += fmt::format(
      "<sequence id=\"sequence-1\"><name>{} \u2013 all clips</name><duration>{}</duration>{}<media><video><format>"
      "<samplecharacteristics>{}<width>{}</width><height>{}</height></samplecharacteristics></format><track>\n",
      xml_anzeigetext(karte), s, erste_rate, erste_rate, erster->breite, erster->hoehe);
  text += folge;
  text += "</track></video></media></sequence>\n";
  text += "</children></bin>\n</children></bin>\n</children></bin>\n</xmeml>\n";
  return text;
}

std::expected<SchnittXml, std::string> schnitt_xml_schreiben(std::string_view production, std::string_view name,
                                                             std::uint32_t card_no,
                                                             const std::filesystem::path& kartenordner,
                                                             const std::vector<Clip>& clips,
                                                             const std::filesystem::path& ausgabe_ordner,
                                                             Dateisystem& ablage) {
  // Counts before building so that an empty card fails with its own message, and the count is
  // returned with the path.
  auto anzahl = static_cast<std::size_t>(std::count_if(clips.begin(), clips.end(), ist_lesbarer_clip));
  if (anzahl == 0) return std::unexpected("no readable clips on this card");
  std::string dateiname = xml_dateiname(production, name, fmt::format(" Card {:02}", card_no));
  const std::string text = schnitt_xml_text(production, name, card_no, kartenordner, clips);
  // Checks the text before anything is written; an error text from `xml_fehler` ends the call with
  // nothing stored.
  if (auto fehler = xml_fehler(text)) return std::unexpected(*fehler);
  auto pfad = xml_ablegen(ablage, ausgabe_ordner, dateiname, text);
  if (!pfad) return std::unexpected(pfad.error());
  return SchnittXml{std::move(*pfad), anzahl};
}

}  // namespace ovrel
