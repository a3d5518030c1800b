/*
 * Renders and writes the offload certificate, a standalone HTML page with inline style and logo.
 * zertifikat_html takes the card's Entry and ZertifikatDaten and builds a status line, a
 * definition list, a table of every file with its checksums and a footer. The wording depends on
 * how many copies exist (main drive plus backups) and how many were read back through a cache.
 * zertifikat_schreiben then creates the page exclusively in the card folder under the name from
 * zertifikat_name.
 */
#include "ordner/zertifikat.h"

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/html_escape.h"
#include "base/pfad_text.h"
#include "log/log_datei.h"
#include "base/groesse_text.h"
#include "ordner/exklusiv_schreiben.h"
#include "ordner/logo.h"
#include "ordner/pruefsummen_html.h"
#include "ordner/vorlage.h"

namespace ovrel {
namespace {

// The constant opens <style> but does not close it; zertifikat_html appends "</style>" right after
// it. print-color-adjust keeps the dark header and table head when printed, and the print rule
// hides the save-as-PDF hint.
constexpr std::string_view stil =
    "<style>\n"
    "  @page { size: A4; margin: 14mm; }\n"
    "  * { box-sizing: border-box; }\n"
    "  body { font: 11px/1.45 -apple-system, \"Helvetica Neue\", Arial, sans-serif; color: #111; margin: 0; "
    "padding: 28px; }\n"
    "  header { display: flex; align-items: center; gap: 20px; background: #0B0F0D; color: #E8F5EC; padding: 14px "
    "18px; border-radius: 10px; border-bottom: 3px solid #39FF88; -webkit-print-color-adjust: exact; "
    "print-color-adjust: exact; }\n"
    "  .logo { width: 93px; height: 44px; }\n"
    "  h1 { font-size: 20px; margin: 0; }\n"
    "  .sub { color: #9FB0A6; }\n"
    "  dl { display: grid; grid-template-columns: 150px 1fr; gap: 4px 16px; margin: 18px 0; }\n"
    "  dt { color: #666; } dd { margin: 0; word-break: break-all; }\n"
    "  .ok { color: #1A8F4C; font-weight: 600; }\n"
    "  table { width: 100%; border-collapse: collapse; }\n"
    "  th { text-align: left; background: #0B0F0D; color: #39FF88; padding: 6px 8px; -webkit-print-color-adjust: "
    "exact; print-color-adjust: exact; }\n"
    "  td { padding: 4px 8px; border-bottom: 1px solid #e3e3e3; word-break: break-all; }\n"
    "  .n { text-align: right; white-space: nowrap; }\n"
    "  .h { font-family: ui-monospace, Menlo, monospace; white-space: nowrap; }\n"
    "  .s { font-size: 8.5px; color: #555; }\n"
    "  footer { margin-top: 18px; color: #777; font-size: 10px; }\n"
    "  .hint { background: #fffbe6; border: 1px solid #f0e2a0; padding: 8px 12px; margin-bottom: 16px; "
    "border-radius: 6px; }\n"
    "  @media print { .hint { display: none; } body { padding: 0; } }\n";

// Only the first "<svg " gets class=logo, so the .logo size rule applies to it; without that tag
// the SVG is returned unchanged.
std::string logo_mit_klasse() {
  std::string svg(logo_svg);
  if (auto pos = svg.find("<svg "); pos != std::string::npos) svg.replace(pos, 5, "<svg class=logo ");
  return svg;
}

// Display names of the first record's added digests, joined by `trenner`.
std::string verfahren_namen(const std::vector<Dateieintrag>& dokumente, std::string_view trenner) {
  // The names come from the first record alone. An empty file list gives an empty string, which
  // zertifikat_html reads as XXH3 only.
  std::string aus;
  if (dokumente.empty()) return aus;
  for (const auto& [art, wert] : dokumente.front().pruefwerte) {
    if (!aus.empty()) aus += trenner;
    aus += pruefsumme_anzeigename(art);
  }
  return aus;
}

// The label and value go in unescaped; callers escape any value that comes from data.
std::string zeile(std::string_view label, std::string_view wert) {
  return fmt::format("  <dt>{}</dt><dd>{}</dd>\n", label, wert);
}

// Each part is HTML-escaped before joining, because drive names come from outside the page.
std::string verbinden(const std::vector<std::string>& teile) {
  std::string aus;
  for (const auto& t : teile) {
    if (!aus.empty()) aus += ", ";
    aus += html_escape(t);
  }
  return aus;
}

// What the status row says of the copies: all verified by checksum, or how
// many were and how many were only read back through a cache.
std::string kopien_text(std::size_t kopien, std::size_t ungeprueft) {
  const std::string alle = anzahl_text(kopien, "copy", "copies");
  if (ungeprueft == 0) return alle + " verified by checksum";
  // Using ">=" also covers a count above `kopien`. For example, 3 copies with 1 unverified give
  // the last form, counting 2 verified and 1 not.
  if (ungeprueft >= kopien) return alle + ", none verified on the medium";
  return fmt::format("{} verified by checksum, {} not verified on the medium",
                     anzahl_text(kopien - ungeprueft, "copy", "copies"), ungeprueft);
}

// How the copies were read back, after the algorithms' names.
std::string rueck_text(std::size_t kopien, const std::vector<std::string>& ungeprueft) {
  if (ungeprueft.empty()) return "every copy read back from disk";
  // With several listed drives but not all of them, "those" is used, and the drive names are
  // joined by verbinden.
  if (ungeprueft.size() >= kopien) return "every copy read back through a cache, not from disk";
  return fmt::format("every copy read back from disk but {} on {}, read back through a cache",
                     ungeprueft.size() == 1 ? "the one" : "those", verbinden(ungeprueft));
}

// Why a copy is read back through a cache, and what makes it verifiable.
constexpr std::string_view cache_grund =
    " A drive mounted through a FUSE driver (exFAT through exfat-fuse, NTFS through ntfs-3g) reads its copies back "
    "through the device's cache, which can be emptied only with rights to the drive's device; the kernel's own "
    "driver for the drive, or rights to its device (the group disk), make its copies verifiable.";

// The footer's first sentences: what was done for every copy, and why a copy
// read back through a cache was.
std::string gemacht_text(std::size_t kopien, const std::vector<std::string>& ungeprueft) {
  // There are four cases: none through a cache, all, exactly one, or several. Only the last three
  // append cache_grund.
  if (ungeprueft.empty())
    return "Every file was copied from the card to all listed drives, read back from each drive and compared with "
           "the card by checksum.";
  if (ungeprueft.size() >= kopien)
    return fmt::format("Every file was copied from the card to all listed drives, read back through a cache, not from "
                       "the drives themselves, and compared with the card by checksum: no copy is verified on its "
                       "medium.{}",
                       cache_grund);
  if (ungeprueft.size() == 1)
    return fmt::format("Every file was copied from the card to all listed drives, read back and compared with the "
                       "card by checksum; the copy on {} was read back through a cache, not from the drive itself, "
                       "and is not verified on its medium.{}",
                       verbinden(ungeprueft), cache_grund);
  return fmt::format("Every file was copied from the card to all listed drives, read back and compared with the card "
                     "by checksum; the copies on {} were read back through a cache, not from the drives themselves, "
                     "and are not verified on their medium.{}",
                     verbinden(ungeprueft), cache_grund);
}

}  // namespace

std::string zertifikat_html(const Entry& e, const ZertifikatDaten& d) {
  const std::string name = html_escape(e.kameramann);
  const std::string karte = kartennummer_text(e.card_no);
  const std::string produktion = html_escape(e.production);
  const auto sicherungen = sicherungen_von(e);
  // There is one copy on the main drive plus one per backup, so two backups give 3 copies.
  const std::size_t kopien = sicherungen.size() + 1;
  std::string sicherung_text;
  for (const auto& s : sicherungen) {
    if (!sicherung_text.empty()) sicherung_text += "<br>";
    sicherung_text += html_escape(s);
  }
  // With no backups, the Backup row reads "no backup" instead of an empty cell.
  if (sicherungen.empty()) sicherung_text = "no backup";
  const std::string namen = verfahren_namen(d.dokumente, ", ");
  const std::string rueck = rueck_text(kopien, d.nicht_auf_medium);
  // XXH3 is always named first, and any added digests follow with "and".
  const std::string methode =
      namen.empty() ? "XXH3 (64-bit), " + rueck : fmt::format("XXH3 (64-bit) and {}, {}", namen, rueck);
  // The table's checksum column header lists the same algorithms, joined by " / " this time.
  const std::string kopf = namen.empty() ? std::string("XXH3") : "XXH3 / " + verfahren_namen(d.dokumente, " / ");

  std::string html;
  html += "<!doctype html><html lang=en><head><meta charset=utf-8>\n";
  html += fmt::format("<title>Offload Certificate – {} Card {}</title>\n", name, karte);
  html += stil;
  html += "</style></head><body>\n";
  html += "<div class=hint>Save as PDF: <b>Ctrl+P</b> → destination “Save as PDF” → “Save”.</div>\n";
  html += fmt::format(
      "<header>{}<div><h1>Offload Certificate</h1><div class=sub>{} · {} · Card {}</div></div></header>\n",
      logo_mit_klasse(), produktion, name, karte);
  html += "<dl>\n";
  // The status gets class ok only when the entry has no warning and no copy was read through a
  // cache.
  html += fmt::format("  <dt>Status</dt><dd{}>{} · {}</dd>\n",
                      e.warnung.empty() && d.nicht_auf_medium.empty() ? " class=ok" : "",
                      html_escape(ergebnis_text(e)), kopien_text(kopien, d.nicht_auf_medium.size()));
  html += zeile("Production", produktion);
  html += zeile(d.benennung == Benennung::Camera ? "Camera" : "Operator", name);
  html += zeile("Device", html_escape(e.device));
  html += zeile("Started", html_escape(e.started));
  html += zeile("Finished", html_escape(e.finished));
  html += zeile("Files", fmt::format("{} · {}", e.files, groesse_text(e.bytes)));
  html += zeile("Main drive", html_escape(e.dest_a));
  html += zeile("Backup", sicherung_text);
  html += zeile("Checksum", methode);
  // The generation file is named under the ascmhl folder, with the file name escaped.
  html += zeile("ASC MHL", "ascmhl/" + html_escape(d.mhl_datei));
  html += fmt::format("  <dt>MHL C4 ID</dt><dd class=h>{}</dd>\n", html_escape(d.mhl_c4));
  html += "</dl>\n";
  html += fmt::format("<table><thead><tr><th>File</th><th class=n>Size</th><th>{}</th></tr></thead><tbody>", kopf);
  for (const auto& r : d.dokumente) {
    // A file the ASC MHL can't hold is verified all the same; its row says so.
    const char* vermerk = d.nicht_in_mhl.contains(r.pfad) ? "<br><span class=s>not in the ASC MHL</span>" : "";
    // The XXH3 value prints as 16 zero-padded lowercase hex digits, followed by the added digests'
    // HTML.
    html += fmt::format("<tr><td>{}{}</td><td class=n>{}</td><td class=h>{:016x}{}</td></tr>", html_escape(r.pfad),
                        vermerk, groesse_text(r.groesse), r.xxh3, pruefsummen_html(r.pruefwerte));
  }
  html += "</tbody></table>\n";
  // The manifest lists every file's checksum only where it could take every name.
  const std::string manifest =
      d.nicht_in_mhl.empty()
          ? std::string("The ASC MHL manifest in the card folder lists the same checksums in the industry-standard "
                        "format")
          : fmt::format("The ASC MHL manifest in the card folder lists the same checksums in the industry-standard "
                        "format for every file but {}, whose name it can't hold (marked above)",
                        anzahl_text(d.nicht_in_mhl.size(), "file"));
  html += fmt::format("<footer>Created by ovrel {}. {} {}; its C4 ID above identifies that manifest.</footer>\n",
                      html_escape(d.version), gemacht_text(kopien, d.nicht_auf_medium), manifest);
  html += "</body></html>";
  return html;
}

std::string zertifikat_name(const std::filesystem::path& kartenordner) {
  // A path ending in a separator has no filename, so its parent is used: "/a/Card 01/" gives "Card
  // 01".
  auto ordner = kartenordner.has_filename() ? kartenordner : kartenordner.parent_path();
  return ordner.filename().string() + " certificate.html";
}

std::expected<std::filesystem::path, std::string> zertifikat_schreiben(const std::filesystem::path& kartenordner,
                                                                      std::string_view html, Dateisystem& ablage) {
  auto pfad = kartenordner / zertifikat_name(kartenordner);
  // The write is exclusive, so an existing certificate of that name makes this fail rather than be
  // replaced.
  if (auto ok = exklusiv_schreiben(ablage, pfad, html); !ok)
    return std::unexpected(fmt::format("Couldn't write the offload certificate to {}: {}",
                                       pfad_text(kartenordner), ok.error()));
  return pfad;
}

}  // namespace ovrel
