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

std::string clip_block(const Entry& e, const Clip& c, const std::filesystem::path& vorschau_ordner) {
  std::string bild = c.vorschau ? vorschau_element(vorschau_ordner / e.fingerprint / *c.vorschau)
                                : std::string("<div class=noimg></div>");
  std::string dauer = c.dauer > 0 ? dauer_text(c.dauer) : std::string("\u2013");
  return fmt::format("<div class=clip>{}<div><b>{}</b><span class=d>{}</span><span>{}</span></div></div>", bild,
                     html_escape_kurz(anzeigename(c.name)), dauer, clip_details(c));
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

std::string clips_abschnitt(const std::vector<const Entry*>& reihe, const std::filesystem::path& vorschau_ordner) {
  std::string aus;
  for (const Entry* e : reihe) {
    if (e->clips.empty()) continue;
    aus += fmt::format(
        "<section class=card><h3>{} \u00b7 Card {:02} <span>{} clips \u00b7 {} \u00b7 {}</span></h3><div class=clips>",
        html_escape_kurz(e->kameramann), e->card_no, e->clips.size(), dauer_text(clips_dauer(*e)),
        html_escape_kurz(e->device));
    for (const Clip& c : e->clips) aus += clip_block(*e, c, vorschau_ordner);
    aus += "</div></section>";
  }
  if (aus.empty()) return {};
  return "<h2>Clips</h2>" + aus;
}

}  // namespace ovrel
