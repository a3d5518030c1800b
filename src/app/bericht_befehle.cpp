/*
 * Carries out the report commands on a snapshot of the settings and the current production's
 * card-log entries. This covers writing the HTML card log into the data folder and opening it, and
 * the xlsx and CSV exports. The PDF report answers with pdf_nicht_verfuegbar for any target.
 */
#include "app/bericht_befehle.h"

#include "base/pfad_text.h"
#include "berichte/csv_export.h"
#include "berichte/export_datei.h"
#include "berichte/kartenlog_seite.h"
#include "berichte/xlsx_export.h"
#include "log/log_datei.h"
#include "platform/dateien.h"
#include "platform/zeigen.h"

namespace ovrel {

BerichtDaten bericht_daten(AppState& app) {
  BerichtDaten daten;
  {
    auto config = app.config.sperren();
    daten.production = config->production;
    daten.benennung = config->benennung;
    daten.kunden_logo = config->bericht_logo;
    daten.notiz = config->bericht_notiz;
  }
  daten.entries = eintraege_der_produktion(*app.entries.sperren(), daten.production);
  return daten;
}

std::string kartenlog_html(AppState& app) {
  const auto jetzt = app.umgebung.jetzt();
  return kartenlog_seite(bericht_daten(app), app.datenordner / "Vorschau", jetzt);
}

std::expected<void, std::string> open_report(AppState& app, const Oeffner& oeffnen) {
  const std::filesystem::path pfad = app.datenordner / "Card log.html";
  // When the write fails, the error names the path and nothing is opened.
  if (auto ok = app.umgebung.fs().schreiben(pfad, kartenlog_html(app)); !ok) {
    return std::unexpected(pfad_fehler(pfad, ok.error()));
  }
  return oeffnen(pfad.string());
}

std::expected<void, std::string> open_report(AppState& app) { return open_report(app, zeigen); }

std::expected<void, std::string> pdf_bericht(std::string_view) { return std::unexpected(std::string(pdf_nicht_verfuegbar)); }

std::expected<void, std::string> export_befehl(AppState& app, std::string_view kind, const std::string& target) {
  // The data is gathered before the kind is checked, so an unknown kind still takes both locks.
  BerichtDaten daten = bericht_daten(app);
  if (kind == "xlsx") return xlsx_schreiben(daten, target, app.umgebung.jetzt(), app.umgebung.fs());
  if (kind == "csv") return export_schreiben(app.umgebung.fs(), target, csv_text(daten));
  return std::unexpected(std::string("Unknown format"));
}

}  // namespace ovrel
