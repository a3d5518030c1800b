#include "berichte/kartenlog_clips.h"

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/html_escape.h"
#include "base/pfad_segment.h"
#include "berichte/bericht_daten.h"
#include "berichte/bild_einbetten.h"
#include "berichte/dauer_text.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

std::string_view anzeigename(std::string_view name) {
  std::size_t schnitt = name.rfind('/');
  return schnitt == std::string_view::npos ? name : name.substr(schnitt + 1);
}

// A single plain name: not empty, no folder separator, not "." or "..".
bool einfacher_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The picture as a file beside the page: a hard link to the thumbnail where
// the file system allows, else a copy. An empty box when neither works.
// `ordner_da` tells whether the entry's folder was made already.
std::string vorschau_verweis(const Entry& e, const std::string& vorschau, const Vorschauen& v, bool& ordner_da) {
  const std::string_view leer = "<div class=noimg></div>";
  if (!einfacher_name(e.fingerprint) || !einfacher_name(vorschau)) return std::string(leer);
  Dateisystem& fs = v.ablage ? *v.ablage : system_dateisystem();
  const std::filesystem::path ordner = v.dateien / e.fingerprint;
  if (!ordner_da) {
    if (!fs.ordner_anlegen(ordner)) return std::string(leer);
    ordner_da = true;
  }
  const std::filesystem::path quelle = v.ordner / e.fingerprint / vorschau;
  const std::filesystem::path ziel = ordner / vorschau;
  // A name already there is this entry's same picture, named by two clips.
  if (auto ok = fs.verknuepfen(quelle, ziel); !ok && ok.error() != std::errc::file_exists) {
    if (ok.error() == std::errc::no_such_file_or_directory) return std::string(leer);
    auto bytes = fs.lesen(quelle);
    if (!bytes || !fs.neu_schreiben(ziel, *bytes)) return std::string(leer);
  }
  // A background rather than an <img>: a browser fetches it only once the
  // card is drawn, while every <img> of a page costs it a little on each
  // step of building the page, lazy or not, which grows with the square of
  // the pictures. The address is percent-encoded, so it needs no quotes.
  std::string aus = "<div class=bild style=\"background-image:url(";
  pfad_segment_anhaengen(aus, v.verweis);
  aus += '/';
  pfad_segment_anhaengen(aus, e.fingerprint);
  aus += '/';
  pfad_segment_anhaengen(aus, vorschau);
  aus += ")\"></div>";
  return aus;
}

void clip_schreiben(const Entry& e, const Clip& c, const Vorschauen& v, bool& ordner_da, Senke& aus) {
  std::string bild = !c.vorschau         ? std::string("<div class=noimg></div>")
                     : v.dateien.empty() ? vorschau_element(v.ordner / e.fingerprint / *c.vorschau)
                                         : vorschau_verweis(e, *c.vorschau, v, ordner_da);
  std::string dauer = c.dauer > 0 ? dauer_text(c.dauer) : std::string("\u2013");
  aus.schreiben(fmt::format("<div class=clip>{}<div><b>{}</b><span class=d>{}</span><span>{}</span></div></div>",
                            bild, html_escape_kurz(anzeigename(c.name)), dauer, clip_details(c)));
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
    if (!aus.empty()) aus += " \u00b7 ";
    aus += html_escape_kurz(teil);
  }
  return aus;
}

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
  bool erste = true;
  for (const Entry* e : reihe) {
    if (e->clips.empty()) continue;
    if (erste) aus.schreiben("<h2>Clips</h2>");
    erste = false;
    aus.schreiben(fmt::format(
        "<section class=card><h3>{}{} <span>{} \u00b7 {} \u00b7 {}</span></h3><div class=clips>",
        html_escape_kurz(e->kameramann), e->card_no ? " \u00b7 Card " + kartennummer_text(e->card_no, 2) : std::string(),
        anzahl_text(e->clips.size(), "clip"), dauer_text(clips_dauer(*e)),
        html_escape_kurz(e->device)));
    bool ordner_da = false;
    for (const Clip& c : e->clips) clip_schreiben(*e, c, vorschauen, ordner_da, aus);
    aus.schreiben("</div></section>");
  }
}

std::string clips_abschnitt(const std::vector<const Entry*>& reihe, const std::filesystem::path& vorschau_ordner) {
  TextSenke aus;
  clips_schreiben(reihe, Vorschauen{vorschau_ordner, {}, {}}, aus);
  return aus.nehmen();
}

}  // namespace ovrel
