/*
 * Writes the report as an xlsx workbook with libxlsxwriter, into a temporary file beside the
 * target. The "Card log" and "Clips" sheets each go through a Blatt, which keeps the first failing
 * write. The workbook is closed in every case, and only a clean run is copied to the target by
 * export_kopieren. The temporary file is removed afterwards whatever the outcome. Constant-memory
 * mode requires each sheet to be written row by row from the top.
 */
#include "berichte/xlsx_export.h"

#include <memory>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "base/pfad_text.h"
#include "berichte/dauer_text.h"
#include "berichte/eintraege_sortieren.h"
#include "berichte/export_datei.h"
#include "berichte/export_zeile.h"
#include "log/log_datei.h"
#include "log/jetzt_text.h"
#include "log/kartenstand.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

// Column widths in character units: column i of a sheet gets entry i, starting at column A.
constexpr double kartenlog_breiten[] = {18, 7, 30, 22, 9, 11, 10, 34, 34, 18, 18, 26};
constexpr double clips_breiten[] = {18, 7, 40, 10, 12, 8, 16, 14, 28};

// Pointers into formats owned by the workbook; they are usable only until workbook_close.
struct Formate {
  lxw_format* titel;
  lxw_format* kopf;
  lxw_format* ok;
  lxw_format* warn;  // verified, with a warning
  lxw_format* err;
  lxw_format* zahl;
};

// These are the page style sheet's colours. The heading reverses the page's th, with dark text on
// a solid green fill.
Formate formate_anlegen(lxw_workbook* buch) {
  Formate f{};
  f.titel = workbook_add_format(buch);
  format_set_bold(f.titel);
  format_set_font_size(f.titel, 16);
  f.kopf = workbook_add_format(buch);
  format_set_bold(f.kopf);
  format_set_font_color(f.kopf, 0x0B0F0D);
  format_set_pattern(f.kopf, LXW_PATTERN_SOLID);
  format_set_bg_color(f.kopf, 0x39FF88);
  f.ok = workbook_add_format(buch);
  format_set_bold(f.ok);
  format_set_font_color(f.ok, 0x1A8F4C);
  f.warn = workbook_add_format(buch);
  format_set_bold(f.warn);
  format_set_font_color(f.warn, 0xB7791F);
  f.err = workbook_add_format(buch);
  format_set_bold(f.err);
  format_set_font_color(f.err, 0xC0392B);
  f.zahl = workbook_add_format(buch);
  format_set_align(f.zahl, LXW_ALIGN_RIGHT);
  return f;
}

// Collects the first failing write of a sheet; an empty text leaves its cell empty.
class Blatt {
 public:
  explicit Blatt(lxw_worksheet* blatt) : blatt_(blatt) {}
  void text(lxw_row_t zeile, lxw_col_t spalte, const std::string& text, lxw_format* format = nullptr) {
    // An empty text writes nothing and records no error.
    if (!text.empty()) merken(worksheet_write_string(blatt_, zeile, spalte, text.c_str(), format));
  }
  void zahl(lxw_row_t zeile, lxw_col_t spalte, double wert, lxw_format* format) {
    merken(worksheet_write_number(blatt_, zeile, spalte, wert, format));
  }
  template <std::size_t N>
  void breiten(const double (&breiten)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      merken(worksheet_set_column(blatt_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), breiten[i], nullptr));
  }
  lxw_error fehler() const { return fehler_; }

 private:
  // Only the first error is kept; later ones are ignored, so the cause reported is the earliest
  // failure.
  void merken(lxw_error e) {
    if (fehler_ == LXW_NO_ERROR) fehler_ = e;
  }
  lxw_worksheet* blatt_;
  lxw_error fehler_ = LXW_NO_ERROR;
};

lxw_error kartenlog_blatt(lxw_workbook* buch, const Formate& f, const BerichtDaten& daten,
                          const std::vector<const Entry*>& reihe, std::chrono::system_clock::time_point jetzt) {
  // Rows: 0 title, 1 creation time, 2 empty, 3 headings, entries from row 4.
  lxw_worksheet* ws = workbook_add_worksheet(buch, "Card log");
  Blatt blatt(ws);
  blatt.text(0, 0, "ovrel \u00b7 Card log \u00b7 " + daten.production, f.titel);
  blatt.text(1, 0, "Created " + zeit_text(jetzt, "%Y-%m-%d %H:%M"));
  ExportZeile kopf = export_kopf(daten.benennung);
  for (std::size_t s = 0; s < kopf.size(); ++s) blatt.text(3, static_cast<lxw_col_t>(s), kopf[s], f.kopf);
  lxw_row_t zeile = 4;
  for (const Entry* e : reihe) {
    ExportZeile texte = export_zeile(*e);
    for (std::size_t s = 0; s < texte.size(); ++s) {
      auto spalte = static_cast<lxw_col_t>(s);
      // Columns 1 and 4 are written as numbers, from the entry rather than from export_zeile's
      // text; a card number of 0 leaves its cell empty. Column 11, the status, is coloured err, ok
      // or warn like the page's status cell.
      if (s == 1) {
        if (e->card_no != 0) blatt.zahl(zeile, spalte, e->card_no, f.zahl);
      } else if (s == 4) {
        blatt.zahl(zeile, spalte, static_cast<double>(e->files), f.zahl);
      } else if (s == 11) {
        // A card a drive check found changed is red, as its tile is.
        const bool verifiziert = kartenstand(*e).ganz_kopiert();
        blatt.text(zeile, spalte, texte[s], !verifiziert ? f.err : kartenstand(*e).ohne_hinweis() ? f.ok : f.warn);
      } else {
        blatt.text(zeile, spalte, texte[s]);
      }
    }
    ++zeile;
  }
  // Keeps rows 0–3, from the title through the headings, in view while scrolling.
  worksheet_freeze_panes(ws, 4, 0);
  blatt.breiten(kartenlog_breiten);
  return blatt.fehler();
}

lxw_error clips_blatt(lxw_workbook* buch, const Formate& f, const BerichtDaten& daten,
                      const std::vector<const Entry*>& reihe) {
  lxw_worksheet* ws = workbook_add_worksheet(buch, "Clips");
  Blatt blatt(ws);
  // The first heading depends on the naming setting, as on the page.
  const std::string kopf[] = {std::string(erste_spalte(daten.benennung)),
                              "Card", "Clip", "Duration", "Resolution", "fps", "Codec", "Timecode", "Synced with"};
  for (std::size_t s = 0; s < std::size(kopf); ++s) blatt.text(0, static_cast<lxw_col_t>(s), kopf[s], f.kopf);
  lxw_row_t zeile = 1;
  for (const Entry* e : reihe) {
    for (const Clip& c : e->clips) {
      blatt.text(zeile, 0, e->kameramann);
      if (e->card_no != 0) blatt.zahl(zeile, 1, e->card_no, f.zahl);
      blatt.text(zeile, 2, c.name);
      // Duration is text, right-aligned like the numbers.
      blatt.text(zeile, 3, dauer_text(c.dauer), f.zahl);
      blatt.text(zeile, 4, export_feld_optional(c));
      // A frame rate of 0 or less leaves the cell empty.
      if (c.fps > 0) blatt.zahl(zeile, 5, c.fps, f.zahl);
      blatt.text(zeile, 6, c.codec);
      blatt.text(zeile, 7, c.timecode);
      blatt.text(zeile, 8, c.sync);
      ++zeile;
    }
  }
  // Keeps the heading row in view.
  worksheet_freeze_panes(ws, 1, 0);
  blatt.breiten(clips_breiten);
  return blatt.fehler();
}

}  // namespace

std::expected<void, std::string> xlsx_schreiben(const BerichtDaten& daten, const std::filesystem::path& ziel,
                                                std::chrono::system_clock::time_point jetzt, Dateisystem& ablage) {
  const std::filesystem::path temp = temp_neben(ablage, ziel);
  // Rows go to the file as they are written, so a long Clips sheet never
  // stands whole in memory; both sheets are written top to bottom.
  lxw_workbook_options optionen{};
  optionen.constant_memory = LXW_TRUE;
  // Returns null when the file can't be created; nothing has been written then.
  lxw_workbook* buch = workbook_new_opt(temp.c_str(), &optionen);
  if (!buch) return std::unexpected(fmt::format("{}: the workbook could not be created", ziel.string()));
  const Formate formate = formate_anlegen(buch);
  const std::vector<const Entry*> reihe = eintraege_sortieren(daten.entries);
  lxw_error fehler = kartenlog_blatt(buch, formate, daten, reihe, jetzt);
  // The Clips sheet is written even when the first sheet failed; the first sheet's error takes
  // precedence.
  if (lxw_error e = clips_blatt(buch, formate, daten, reihe); fehler == LXW_NO_ERROR) fehler = e;
  // Always closed, which frees the workbook; its error counts only when none came earlier.
  lxw_error schliessen = workbook_close(buch);
  if (fehler == LXW_NO_ERROR) fehler = schliessen;
  // The target is touched only after a clean write; otherwise the message names the target with
  // libxlsxwriter's text for the error.
  auto ok = fehler == LXW_NO_ERROR ? export_kopieren(ablage, temp, ziel)
                                   : std::unexpected(pfad_fehler(ziel, lxw_strerror(fehler)));
  // The temporary file is removed on success and on failure alike; a failed removal is ignored.
  if (ablage.existiert(temp)) (void)ablage.entfernen(temp);
  return ok;
}

}  // namespace ovrel
