#include "berichte/kartenlog_clips.h"

#include <fmt/format.h>

#include "base/html_escape.h"
#include "berichte/bericht_daten.h"
#include "berichte/bild_einbetten.h"
#include "berichte/dauer_text.h"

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

// `name` for a relative address: every byte but letters, digits and -._~ as %XX.
void adresse_anhaengen(std::string& aus, std::string_view name) {
  constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      aus += static_cast<char>(c);
    } else {
      aus += '%';
      aus += hex[c >> 4];
      aus += hex[c & 15];
    }
  }
}

// The picture as a file beside the page: a hard link to the thumbnail where
// the file system allows, else a copy. An empty box when that fails.
std::string vorschau_verweis(const Entry& e, const std::string& vorschau, const Vorschauen& v) {
  const std::string_view leer = "<div class=noimg></div>";
  if (!einfacher_name(e.fingerprint) || !einfacher_name(vorschau)) return std::string(leer);
  std::filesystem::path quelle = v.ordner / e.fingerprint / vorschau;
  std::filesystem::path ordner = v.dateien / e.fingerprint;
  std::filesystem::path ziel = ordner / vorschau;
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  if (!std::filesystem::exists(ziel, fehler)) {
    std::filesystem::create_hard_link(quelle, ziel, fehler);
    if (fehler) std::filesystem::copy_file(quelle, ziel, fehler);
    if (fehler) return std::string(leer);
  }
  std::string aus = "<img src=\"";
  adresse_anhaengen(aus, v.verweis);
  aus += '/';
  adresse_anhaengen(aus, e.fingerprint);
  aus += '/';
  adresse_anhaengen(aus, vorschau);
  aus += "\" alt=\"\" loading=lazy>";
  return aus;
}

void clip_schreiben(const Entry& e, const Clip& c, const Vorschauen& v, Senke& aus) {
  std::string bild = !c.vorschau         ? std::string("<div class=noimg></div>")
                     : v.dateien.empty() ? vorschau_element(v.ordner / e.fingerprint / *c.vorschau)
                                         : vorschau_verweis(e, *c.vorschau, v);
  std::string dauer = c.dauer > 0 ? dauer_text(c.dauer) : std::string("\u2013");
  aus.schreiben(fmt::format("<div class=clip>{}<div><b>{}</b><span class=d>{}</span><span>{}</span></div></div>",
                            bild, html_escape_kurz(anzeigename(c.name)), dauer, clip_details(c)));
}

}  // namespace

std::string clip_details(const Clip& c) {
  const std::string teile[] = {
      c.breite != 0 ? fmt::format("{}\u00d7{}", c.breite, c.hoehe) : std::string(),
      c.fps > 0 ? fmt::format("{} fps", c.fps) : std::string(),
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

bool vorschauen_zu_gross(const std::vector<const Entry*>& reihe, const std::filesystem::path& ordner,
                         std::uint64_t grenze) {
  std::uint64_t summe = 0;
  for (const Entry* e : reihe)
    for (const Clip& c : e->clips) {
      if (!c.vorschau || !einfacher_name(e->fingerprint) || !einfacher_name(*c.vorschau)) continue;
      std::error_code fehler;
      std::uint64_t groesse = std::filesystem::file_size(ordner / e->fingerprint / *c.vorschau, fehler);
      if (!fehler) summe += groesse;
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
        "<section class=card><h3>{} \u00b7 Card {:02} <span>{} clips \u00b7 {} \u00b7 {}</span></h3><div class=clips>",
        html_escape_kurz(e->kameramann), e->card_no, e->clips.size(), dauer_text(clips_dauer(*e)),
        html_escape_kurz(e->device)));
    for (const Clip& c : e->clips) clip_schreiben(*e, c, vorschauen, aus);
    aus.schreiben("</div></section>");
  }
}

std::string clips_abschnitt(const std::vector<const Entry*>& reihe, const std::filesystem::path& vorschau_ordner) {
  TextSenke aus;
  clips_schreiben(reihe, Vorschauen{vorschau_ordner, {}, {}}, aus);
  return aus.nehmen();
}

}  // namespace ovrel
