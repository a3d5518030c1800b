/*
 * Turns an entry into the twelve export texts and gives the headings matching them; the first
 * heading depends on the naming setting.
 */
#include "berichte/export_zeile.h"

#include <fmt/format.h>

#include "base/groesse_text.h"
#include "berichte/bericht_daten.h"
#include "berichte/dauer_text.h"
#include "log/log_datei.h"

namespace ovrel {

ExportZeile export_kopf(Benennung benennung) {
  return {std::string(erste_spalte(benennung)), "Card", "Device", "Folder", "Files", "Size", "Runtime",
          "Main drive", "Backup", "Start", "End", "Status"};
}

ExportZeile export_zeile(const Entry& e) {
  std::string sicherungen;
  for (const std::string& ziel : sicherungen_von(e)) {
    // Backup targets are joined as "A | B | C"; with none the field stays empty.
    if (!sicherungen.empty()) sicherungen += " | ";
    sicherungen += ziel;
  }
  return {e.kameramann,
          kartennummer_text(e.card_no),
          e.device,
          e.folder,
          std::to_string(e.files),
          groesse_text(e.bytes),
          e.clips.empty() ? std::string() : dauer_text(clips_dauer(e)),
          e.dest_a,
          std::move(sicherungen),
          e.started,
          e.finished,
          ergebnis_text(e)};
}

std::string export_feld_optional(const Clip& c) {
  // For example 1920×1080; only the width is tested, so a known width with a zero height gives
  // "1920×0".
  return c.breite != 0 ? fmt::format("{}\u00d7{}", c.breite, c.hoehe) : std::string();
}

}  // namespace ovrel
