#include "app/befehle/berichte.h"

#include <mutex>
#include <optional>

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "base/pfad_text.h"
#include "berichte/bericht_senke.h"
#include "berichte/bilder_ablage.h"
#include "berichte/csv_export.h"
#include "berichte/eintraege_sortieren.h"
#include "berichte/export_datei.h"
#include "berichte/kartenlog_seite.h"
#include "berichte/xlsx_export.h"
#include "detect/laufwerke.h"
#include "log/log_datei.h"
#include "platform/dateien.h"
#include "platform/seitenspeicher.h"
#include "platform/zeigen.h"

namespace ovrel {

namespace {

// The drive a destination lies on, named as the page names it: the mount point
// of a drive of its own, else (the system disk, a drive not connected) the
// destination as chosen.
std::string laufwerk_von(const std::filesystem::path& ziel, const Laufwerke& lw) {
  if (ziel.empty()) return {};
  if (!lw.auf_systemvolume(ziel))
    if (auto wurzel = volume_pfad(ziel, lw)) return *wurzel;
  return pfad_text(ziel);
}

}  // namespace

BerichtDaten bericht_daten(AppState& app) {
  BerichtDaten daten;
  std::filesystem::path haupt;
  std::vector<std::filesystem::path> sicherungen;
  {
    auto config = app.config.sperren();
    daten.production = config->production;
    daten.benennung = config->benennung;
    daten.kunden_logo = config->bericht_logo;
    daten.notiz = config->bericht_notiz;
    haupt = config->dest_a;
    sicherungen = config->backups;
  }
  // The drives are asked with no lock held.
  const Laufwerke& lw = app.umgebung.lw();
  daten.haupt_laufwerk = laufwerk_von(haupt, lw);
  for (const auto& ziel : sicherungen)
    if (!ziel.empty()) daten.sicherungs_laufwerke.push_back(laufwerk_von(ziel, lw));
  // The entries are taken under the log lock and copied after it: a card's
  // save or the page's snapshot doesn't wait for a long production's copy.
  const std::vector<std::shared_ptr<const Entry>> alle = app.entries.sperren()->geteilt();
  daten.entries = eintraege_der_produktion(alle, daten.production);
  return daten;
}

namespace {

// What an earlier run cut short left beside the page: its temporary page, or
// a temporary picture folder as runs once wrote them (temp_neben's names).
void reste_entfernen(Dateisystem& fs, const std::filesystem::path& datenordner) {
  auto eintraege = fs.eintraege(datenordner);
  if (!eintraege) return;
  const std::string reste[] = {"." + std::string(kartenlog_dateien) + ".ovrel-tmp", ".Card log.html.ovrel-tmp"};
  for (const Ordnereintrag& e : *eintraege)
    for (const std::string& rest : reste)
      if (e.name.starts_with(rest)) (void)baum_entfernen(fs, datenordner / e.name);
}

}  // namespace

std::expected<void, std::string> kartenlog_ablegen(AppState& app, std::uint64_t einbetten_hoechstens) {
  // One page at a time: the temporary names beside it are this run's own.
  static std::mutex eine_seite;
  std::lock_guard sperre(eine_seite);
  Dateisystem& fs = app.umgebung.fs();
  const std::filesystem::path pfad = app.datenordner / "Card log.html";
  const std::filesystem::path dateien = app.datenordner / std::string(kartenlog_dateien);
  reste_entfernen(fs, app.datenordner);
  BerichtDaten daten = bericht_daten(app);
  Vorschauen vorschauen{app.datenordner / "Vorschau", {}, {}, &fs};

  // The pictures go beside the page into the last page's folder, which
  // keeps every picture that is still right; the last page shows the same
  // clips' pictures meanwhile. The page is written under a temporary name
  // and renamed over the last one.
  std::optional<BilderAblage> bilder;
  if (vorschauen_zu_gross(fs, eintraege_sortieren(daten.entries), vorschauen.ordner, einbetten_hoechstens)) {
    if (auto ok = fs.ordner_anlegen(dateien); !ok) return std::unexpected(pfad_fehler(dateien, ok.error()));
    vorschauen.dateien = dateien;
    vorschauen.verweis = kartenlog_dateien;
    vorschauen.bilder = &bilder.emplace(fs, vorschauen.ordner, dateien);
  }
  const std::filesystem::path temp = temp_neben(fs, pfad);
  auto ok = [&]() -> std::expected<void, std::error_code> {
    auto datei = fs.schreiben_oeffnen(temp, Anlegen::Exklusiv);
    if (!datei) return std::unexpected(datei.error());
    DateiSenke aus(**datei);
    kartenlog_schreiben(daten, vorschauen, app.umgebung.jetzt(), aus);
    return aus.abschliessen();
  }();
  if (ok) ok = fs.ersetzen(temp, pfad);
  if (!ok) {
    (void)fs.entfernen(temp);
    return std::unexpected(pfad_fehler(pfad, ok.error()));
  }
  (void)fs.ordner_sichern(app.datenordner);
  // Only now that the new page stands do the pictures it no longer shows
  // go; a link there is removed, not followed.
  if (bilder) bilder->aufraeumen();
  else if (fs.existiert(dateien)) (void)baum_entfernen(fs, dateien);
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

namespace {

// A report or an export of a large production passes hundreds of MiB through
// the allocator's pool of its task's thread, which would keep them for good:
// once the work and its copies are gone, they go back to the system.
BefehlsErgebnis abgeben(BefehlsErgebnis ergebnis) {
  freien_speicher_abgeben();
  return ergebnis;
}

}  // namespace

void befehle_berichte(Befehlstabelle& t) {
  t.eintragen_asynchron("open_report", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return abgeben(null_oder_fehler(open_report(*u.app)));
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
    return abgeben(null_oder_fehler(export_befehl(*u.app, *kind, *target)));
  });
}

}  // namespace ovrel
