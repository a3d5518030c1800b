/*
 * Builds the card-log page as HTML. It sorts the entries into report order once, then builds one
 * text holding the head with inline styles, the header with wordmark and customer logo, the facts,
 * the operators, the note, the drives and the table. That text goes to the sink before
 * clips_schreiben writes the clip section itself; the footer follows. kartenlog_seite runs the
 * same writing into a TextSenke and returns its text.
 */
#include "berichte/kartenlog_seite.h"

#include <fmt/format.h>

#include "base/groesse_text.h"
#include "base/html_escape.h"
#include "base/utf8.h"
#include "base/xml_zeichen.h"
#include "berichte/bild_einbetten.h"
#include "berichte/dauer_text.h"
#include "berichte/eintraege_sortieren.h"
#include "berichte/kartenlog_clips.h"
#include "berichte/kartenlog_fakten.h"
#include "berichte/kartenlog_stil.h"
#include "log/jetzt_text.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "ordner/logo.h"

namespace ovrel {
namespace {

// A note that is empty or only whitespace gives an empty text. Escaping comes before the line
// feeds become "<br>", so the inserted tags stay markup.
std::string notiz_block(std::string_view notiz) {
  std::string_view getrimmt = leerraum_trimmen(notiz);
  if (getrimmt.empty()) return {};
  return "<div class=notiz><b>Notes</b><br>" + zeichen_ersetzen(html_escape_kurz(getrimmt), '\n', "<br>") +
         "</div>";
}

// Backup drives are joined by "<br>"; "no backup" stands when nothing was joined.
std::string ziele_zeile(const BerichtDaten& daten) {
  std::string haupt = html_anzeigetext(daten.haupt_laufwerk), sicherung;
  for (const std::string& ziel : daten.sicherungs_laufwerke) {
    if (!sicherung.empty()) sicherung += "<br>";
    sicherung += html_anzeigetext(ziel);
  }
  if (sicherung.empty()) sicherung = "no backup";
  return fmt::format("<p><b>Main drive:</b> {}<br><b>Backup:</b> {}</p>", haupt, sicherung);
}

// The status class follows the same three-way choice as the workbook's status cell. Runtime is
// left empty for an entry without clips rather than showing a zero duration.
std::string tabellenzeile(const Entry& e) {
  // A card a drive check found changed is red, as its tile is.
  bool ok = kartenstand(e).ganz_kopiert();
  return fmt::format(
      "<tr><td>{}</td><td class=n>{}</td><td>{}</td><td>{}</td><td class=n>{}</td><td class=n>{}</td>"
      "<td class=n>{}</td><td>{}</td><td class={}>{}</td></tr>",
      html_anzeigetext(e.kameramann), kartennummer_text(e.card_no), html_anzeigetext(e.device), html_anzeigetext(e.folder), e.files,
      groesse_text(e.bytes), e.clips.empty() ? std::string() : dauer_text(clips_dauer(e)),
      html_escape_kurz(e.finished), !ok ? "err" : kartenstand(e).ohne_hinweis() ? "ok" : "warn", html_escape_kurz(ergebnis_text(e)));
}

// Adds class=logo to every "<svg " opening tag so the .logo size rule applies. The search then
// resumes at fund + 5, just past the five matched characters, so the same tag is not found again.
std::string wortmarke() {
  std::string svg(logo_svg);
  std::string aus;
  std::size_t pos = 0;
  for (std::size_t fund; (fund = svg.find("<svg ", pos)) != std::string::npos; pos = fund + 5) {
    aus.append(svg, pos, fund - pos);
    aus += "<svg class=logo ";
  }
  // The text after the last match, or the whole SVG when there is none.
  aus.append(svg, pos);
  return aus;
}

}  // namespace

void kartenlog_schreiben(const BerichtDaten& daten, const Vorschauen& vorschauen,
                         std::chrono::system_clock::time_point jetzt, Senke& aus) {
  // This one order is shared by the facts, operators, table, clip section and footer.
  const std::vector<const Entry*> reihe = eintraege_sortieren(daten.entries);
  // Escaped once, then used in both the title and the h1.
  const std::string production = html_anzeigetext(daten.production);

  std::string seite = "<!doctype html><html lang=en><head><meta charset=utf-8>\n<title>Card log \u2013 ";
  seite += production;
  seite += "</title>\n<style>\n";
  // Each style rule goes on its own line, indented two spaces.
  for (std::string_view zeile : kartenlog_stil) {
    seite += "  ";
    seite += zeile;
    seite += '\n';
  }
  seite +=
      "</style></head><body>\n<div class=hint>Save as PDF: <b>Ctrl+P</b> \u2192 destination \u201cSave as PDF\u201d "
      "\u2192 \u201cSave\u201d.</div>\n";
  seite += fmt::format("<header>{}<div><h1>Card log \u00b7 {}</h1>\n<div class=sub>Created {} with ovrel</div></div>{}"
                       "</header>\n",
                       wortmarke(), production, zeit_text(jetzt, "%Y-%m-%d, %H:%M"), logo_element(daten.kunden_logo));
  seite += fakten_block(reihe);
  seite += '\n';
  seite += kameraleute_zeile(reihe);
  seite += '\n';
  seite += notiz_block(daten.notiz);
  seite += '\n';
  seite += ziele_zeile(daten);
  seite += '\n';
  seite += fmt::format(
      "<table><thead><tr><th>{}</th><th class=n>Card</th><th>Device</th><th>Folder</th>\n"
      "<th class=n>Files</th><th class=n>Size</th><th class=n>Runtime</th><th>Saved</th><th>Status</th></tr>"
      "</thead>\n<tbody>",
      erste_spalte(daten.benennung));
  for (const Entry* e : reihe) seite += tabellenzeile(*e);
  seite += "</tbody></table>\n";
  // Handed on before the clip section, which clips_schreiben writes straight to the sink; `seite`
  // is then reused for the footer.
  aus.schreiben(seite);
  clips_schreiben(reihe, vorschauen, aus);
  seite = "\n<footer>" + schluss_text(reihe) + "</footer>\n</body></html>";
  aus.schreiben(seite);
}

std::string kartenlog_seite(const BerichtDaten& daten, const std::filesystem::path& vorschau_ordner,
                            std::chrono::system_clock::time_point jetzt) {
  TextSenke aus;
  // Only the preview folder is set; the other two members stay empty.
  kartenlog_schreiben(daten, Vorschauen{vorschau_ordner, {}, {}}, jetzt, aus);
  return aus.nehmen();
}

}  // namespace ovrel
