#include "app/befehle/berichte.h"

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "base/pfad_text.h"
#include "berichte/bericht_senke.h"
#include "berichte/csv_export.h"
#include "berichte/eintraege_sortieren.h"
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

std::expected<void, std::string> kartenlog_ablegen(AppState& app) {
  Dateisystem& fs = app.umgebung.fs();
  const std::filesystem::path pfad = app.datenordner / "Card log.html";
  const std::filesystem::path dateien = app.datenordner / std::string(kartenlog_dateien);
  BerichtDaten daten = bericht_daten(app);
  Vorschauen vorschauen{app.datenordner / "Vorschau", {}, {}};
  // The last page's pictures go with it; a link there is removed, not followed.
  std::error_code weg;
  std::filesystem::remove_all(dateien, weg);
  if (vorschauen_zu_gross(eintraege_sortieren(daten.entries), vorschauen.ordner)) {
    vorschauen.dateien = dateien;
    vorschauen.verweis = kartenlog_dateien;
  }
  // Written to a temporary file beside the page and renamed over it, so the
  // last page stays whole until the new one is.
  const std::filesystem::path temp = temp_neben(fs, pfad);
  auto datei = fs.schreiben_oeffnen(temp, Anlegen::Exklusiv);
  if (!datei) return std::unexpected(pfad_fehler(pfad, datei.error()));
  DateiSenke aus(**datei);
  kartenlog_schreiben(daten, vorschauen, app.umgebung.jetzt(), aus);
  auto ok = aus.abschliessen();
  if (ok) ok = fs.ersetzen(temp, pfad);
  if (!ok) {
    (void)fs.entfernen(temp);
    return std::unexpected(pfad_fehler(pfad, ok.error()));
  }
  (void)fs.ordner_sichern(app.datenordner);
  return {};
}

std::expected<void, std::string> open_report(AppState& app, const Oeffner& oeffnen) {
  if (auto ok = kartenlog_ablegen(app); !ok) return ok;
  return oeffnen((app.datenordner / "Card log.html").string());
}

std::expected<void, std::string> open_report(AppState& app) { return open_report(app, zeigen); }

std::expected<void, std::string> pdf_bericht(std::string_view) { return std::unexpected(std::string(pdf_nicht_verfuegbar)); }

std::expected<void, std::string> export_befehl(AppState& app, std::string_view kind, const std::string& target) {
  BerichtDaten daten = bericht_daten(app);
  if (kind == "xlsx") return xlsx_schreiben(daten, target, app.umgebung.jetzt(), app.umgebung.fs());
  if (kind == "csv") return export_schreiben(app.umgebung.fs(), target, csv_text(daten));
  return std::unexpected(std::string("Unknown format"));
}

void befehle_berichte(Befehlstabelle& t) {
  t.eintragen_asynchron("open_report", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(open_report(*u.app));
  });
  t.eintragen_asynchron("pdf_bericht", [](const Befehlsumfeld&, const Argumente& a) -> BefehlsErgebnis {
    auto target = a.text("target");
    if (!target) return std::unexpected(target.error());
    return null_oder_fehler(pdf_bericht(*target));
  });
  t.eintragen_asynchron("export", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto kind = a.text("kind");
    if (!kind) return std::unexpected(kind.error());
    auto target = a.text("target");
    if (!target) return std::unexpected(target.error());
    return null_oder_fehler(export_befehl(*u.app, *kind, *target));
  });
}

}  // namespace ovrel
