/*
 * Writes the clips part of the card-log page into a Senke: one section per card that has clips,
 * and one block per clip with a thumbnail, name, duration and details. Each thumbnail is either
 * embedded as a data URL or placed beside the page by a BilderAblage and referenced there;
 * `vorschauen_zu_gross` lets a caller choose between the two by total size.
 */
#include "berichte/kartenlog_clips.h"

#include <fmt/format.h>

#include <optional>

#include "base/anzahl_text.h"
#include "base/html_escape.h"
#include "base/xml_zeichen.h"
#include "base/pfad_segment.h"
#include "berichte/bericht_daten.h"
#include "berichte/bilder_ablage.h"
#include "berichte/bild_einbetten.h"
#include "berichte/dauer_text.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

// Only the part after the last '/' is shown, so "A001/C002.mov" shows "C002.mov".
std::string_view anzeigename(std::string_view name) {
  std::size_t schnitt = name.rfind('/');
  return schnitt == std::string_view::npos ? name : name.substr(schnitt + 1);
}

// The picture as a file beside the page, in `bilder`. An empty box when it
// can't stand there.
std::string vorschau_verweis(const Entry& e, const std::string& vorschau, const Vorschauen& v, BilderAblage& bilder) {
  // When `ablegen` fails, no reference is written to a file that may not be there.
  if (!bilder.ablegen(e.fingerprint, vorschau)) return "<div class=noimg></div>";
  // A background rather than an <img>: a browser fetches it only once the
  // card is drawn, while every <img> of a page costs it a little on each
  // step of building the page, lazy or not, which grows with the square of
  // the pictures. The address is percent-encoded, so it needs no quotes.
  std::string aus = "<div class=bild style=\"background-image:url(";
  // Each of the three segments is encoded separately, and '/' is added between them by hand.
  pfad_segment_anhaengen(aus, v.verweis);
  aus += '/';
  pfad_segment_anhaengen(aus, e.fingerprint);
  aus += '/';
  pfad_segment_anhaengen(aus, vorschau);
  aus += ")\"></div>";
  return aus;
}

void clip_schreiben(const Entry& e, const Clip& c, const Vorschauen& v, BilderAblage* bilder, Senke& aus) {
  // No thumbnail gives an empty box; without a store the picture is embedded from
  // {ordner}/{fingerprint}/{vorschau}; with one it is placed as a file and referenced.
  std::string bild = !c.vorschau ? std::string("<div class=noimg></div>")
                     : !bilder   ? vorschau_element(v.ordner / e.fingerprint / *c.vorschau)
                                 : vorschau_verweis(e, *c.vorschau, v, *bilder);
  // A duration of zero or less, or NaN, shows an en dash.
  std::string dauer = c.dauer > 0 ? dauer_text(c.dauer) : std::string("\u2013");
  aus.schreiben(fmt::format("<div class=clip>{}<div><b>{}</b><span class=d>{}</span><span>{}</span></div></div>",
                            bild, html_anzeigetext(anzeigename(c.name)), dauer, clip_details(c)));
}

}  // namespace

std::string clip_details(const Clip& c) {
  const std::string teile[] = {
      c.breite != 0 ? fmt::format("{}\u00d7{}", c.breite, c.hoehe) : std::string(),
      c.fps > 0 ? fps_text(c.fps) + " fps" : std::string(),
      c.codec,
      c.timecode,
      c.sync.empty() ? std::string() : "\u266a synced with " + c.sync,
  };
  std::string aus;
  for (const std::string& teil : teile) {
    if (teil.empty()) continue;
    // Parts are joined by " · " and empty parts are skipped, so "1920×1080 · ProRes" results when
    // fps and timecode are missing.
    if (!aus.empty()) aus += " \u00b7 ";
    aus += html_anzeigetext(teil);
  }
  return aus;
}

// Names that are not plain names are skipped and unreadable files add nothing; the sum stops as
// soon as it passes `grenze`, so a large page is not checked to the end.
bool vorschauen_zu_gross(Dateisystem& fs, const std::vector<const Entry*>& reihe, const std::filesystem::path& ordner,
                         std::uint64_t grenze) {
  std::uint64_t summe = 0;
  for (const Entry* e : reihe)
    for (const Clip& c : e->clips) {
      if (!c.vorschau || !einfacher_name(e->fingerprint) || !einfacher_name(*c.vorschau)) continue;
      if (auto st = fs.ziel_status(ordner / e->fingerprint / *c.vorschau)) summe += st->groesse;
      if (summe > grenze) return true;
    }
  return false;
}

void clips_schreiben(const std::vector<const Entry*>& reihe, const Vorschauen& vorschauen, Senke& aus) {
  // A store made here lives only while this call runs.
  std::optional<BilderAblage> eigene;
  BilderAblage* bilder = vorschauen.bilder;
  // A store of its own is made only when the caller gave none and asked for files beside the page;
  // with `dateien` empty, `bilder` stays null and every picture is embedded.
  if (!bilder && !vorschauen.dateien.empty())
    bilder = &eigene.emplace(vorschauen.ablage ? *vorschauen.ablage : system_dateisystem(), vorschauen.ordner,
                             vorschauen.dateien);
  bool erste = true;
  for (const Entry* e : reihe) {
    if (e->clips.empty()) continue;
    // The heading comes only before the first entry that has clips, so a page without clips gets
    // nothing.
    if (erste) aus.schreiben("<h2>Clips</h2>");
    erste = false;
    aus.schreiben(fmt::format(
        "<section class=card><h3>{}{} <span>{} \u00b7 {} \u00b7 {}</span></h3><div class=clips>",
        html_anzeigetext(e->kameramann), e->card_no ? " \u00b7 Card " + kartennummer_text(e->card_no, 2) : std::string(),
        anzahl_text(e->clips.size(), "clip"), dauer_text(clips_dauer(*e)),
        html_anzeigetext(e->device)));
    for (const Clip& c : e->clips) clip_schreiben(*e, c, vorschauen, bilder, aus);
    aus.schreiben("</div></section>");
  }
}

std::string clips_abschnitt(const std::vector<const Entry*>& reihe, const std::filesystem::path& vorschau_ordner) {
  TextSenke aus;
  // Empty `dateien` and no store, so each thumbnail is embedded.
  clips_schreiben(reihe, Vorschauen{vorschau_ordner, {}, {}}, aus);
  return aus.nehmen();
}

}  // namespace ovrel
