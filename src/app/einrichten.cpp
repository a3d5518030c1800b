#include "app/einrichten.h"


#include "app/projekt_liste.h"
#include "config/store_datei.h"
#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/eingabe_zeigen.h"
#include "base/meldung.h"
#include "base/pfad_text.h"
#include "base/utf8.h"
#include "log/log_datei.h"
#include "log/log_journal.h"
#include "log/ungelesen_hinweis.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

// The line that tells the user a store couldn't be read and what ovrel
// started with instead.
std::string unbrauchbar_hinweis(const std::filesystem::path& datei, const std::string& grund, std::string_view womit,
                                const std::filesystem::path& beiseite) {
  return fmt::format("{} couldn't be read ({}) \u2013 ovrel started with {}; the file is kept as {}", pfad_text(datei),
                     eingabe_zeigen(grund), womit, pfad_text(beiseite));
}

// Why a store couldn't be used, and the name it will be kept as.
struct Unbrauchbar {
  std::string grund;
  std::filesystem::path beiseite;
};

// The record read from `datei` with `lesen`, or `ersatz` when the file is
// missing or can't be used; an unusable file is marked to be kept aside and
// the user told, or, with `warum`, that is left to the caller.
template <class T, class Leser>
T laden(const std::filesystem::path& datei, Dateisystem& ablage, Leser lesen, T ersatz, const char* ersatz_name,
        std::vector<std::string>* hinweise, std::optional<Unbrauchbar>* warum = nullptr) {
  auto unbrauchbar = [&](const std::string& grund) {
    melden(pfad_text(datei) + " can't be used (" + grund + "); starting with " + ersatz_name);
    const std::filesystem::path beiseite = unbrauchbar_vormerken(datei);
    if (warum) *warum = Unbrauchbar{grund, beiseite};
    else if (hinweise) hinweise->push_back(unbrauchbar_hinweis(datei, grund, ersatz_name, beiseite));
    return ersatz;
  };
  auto text = store_lesen(datei, ablage);
  if (!text) return unbrauchbar(text.error());
  if (!*text) return ersatz;
  if (!utf8_gueltig(**text)) return unbrauchbar("not UTF-8 text");
  auto wert = lesen(**text);
  if (!wert) return unbrauchbar(wert.error());
  return std::move(*wert);
}

}  // namespace

std::expected<void, std::string> datenordner_anlegen(const std::filesystem::path& ordner, Dateisystem& ablage) {
  std::filesystem::path eltern = ordner.parent_path();
  if (ordner.has_parent_path() && eltern != ordner)
    if (auto ok = ablage.ordner_anlegen(eltern); !ok) return std::unexpected(pfad_fehler(eltern, ok.error()));
  if (auto ok = ablage.privaten_ordner_anlegen(ordner); !ok) return std::unexpected(pfad_fehler(ordner, ok.error()));
  return {};
}

Registry registry_laden(const std::filesystem::path& datei, Dateisystem& ablage, std::vector<std::string>* hinweise) {
  return laden(datei, ablage, registry_lesen, Registry{}, "an empty camera registry", hinweise);
}

Config config_laden(const std::filesystem::path& datei, Dateisystem& ablage, std::vector<std::string>* hinweise) {
  Config c = laden(datei, ablage, config_lesen, Config{}, "the default settings", hinweise);
  config_reparieren(c);
  return c;
}

std::vector<Entry> eintraege_laden(const std::filesystem::path& datei, Dateisystem& ablage,
                                   std::vector<std::string>* hinweise) {
  // A large log is read in pieces; anything unusual is read as a whole text,
  // which gives the answer and its error.
  // An entry keeps what it can read of itself: only a file that isn't JSON
  // (or not a card log's) is set aside whole.
  Log log;
  std::optional<Unbrauchbar> unbrauchbar;
  std::vector<Ungelesen> ungelesen;
  if (auto stueckweise = log_stueckweise_lesen(datei, ablage, &ungelesen))
    log.entries = std::move(*stueckweise);
  else
    log = laden(
        datei, ablage, [&ungelesen](std::string_view text) { return log_lesen(text, nullptr, &ungelesen); }, Log{},
        "an empty card log", hinweise, &unbrauchbar);
  if (unbrauchbar) ungelesen.clear();
  if (!ungelesen.empty()) {
    // The file as it is now is kept at once, before the line names it; the
    // next save leaves out what couldn't be read.
    auto original = original_jetzt_behalten(datei, ablage);
    if (!original) melden(original.error());
    std::string hinweis = ungelesen_hinweis(datei, ungelesen, original ? *original : original_vormerken(datei));
    melden(hinweis);
    if (hinweise) hinweise->push_back(std::move(hinweis));
  }
  // The changes written since the last save, beside the file; of a log.json
  // that couldn't be used, they are what is left, its running cards among them.
  auto hinweis = log_journal_anwenden(datei, log.entries, ablage, unbrauchbar.has_value());
  if (unbrauchbar && hinweise) {
    const std::string womit = log.entries.empty()
                                  ? std::string("an empty card log")
                                  : "the " + anzahl_text(log.entries.size(), "card") + " its journal holds";
    hinweise->push_back(unbrauchbar_hinweis(datei, unbrauchbar->grund, womit, unbrauchbar->beiseite));
  }
  if (hinweis && hinweise) hinweise->push_back(std::move(*hinweis));
  for (Entry& e : log.entries)
    if (e.status.art == Kartenstatus::Art::Laeuft) e.status = Kartenstatus::fehler(std::string(unterbrochen_meldung));
  return std::move(log.entries);
}

namespace {

std::shared_ptr<AppState> stores_laden_mit(const std::filesystem::path& datenordner, const Umgebung& umgebung,
                                           const ProjektUebernehmen& projekt_uebernehmen, bool log_jetzt) {
  auto app = std::make_shared<AppState>(datenordner, umgebung);
  store_reste_entfernen({app->registry_pfad(), app->config_pfad(), app->log_pfad(), log_journal_pfad(app->log_pfad())},
                        umgebung.fs());
  std::vector<std::string> hinweise;
  app->registry.setzen(registry_laden(app->registry_pfad(), umgebung.fs(), &hinweise));
  Config config = config_laden(app->config_pfad(), umgebung.fs(), &hinweise);
  if (projekt_uebernehmen) projekt_uebernehmen(config);  // the project-list operations hook in here
  app->config.setzen(std::move(config));
  app->beiseite_gelegt.setzen(std::move(hinweise));
  if (log_jetzt) log_nachladen(*app);
  else app->entries.zurueckhalten();
  return app;
}

}  // namespace

std::shared_ptr<AppState> stores_laden(const std::filesystem::path& datenordner, const Umgebung& umgebung,
                                       const ProjektUebernehmen& projekt_uebernehmen) {
  return stores_laden_mit(datenordner, umgebung, projekt_uebernehmen, true);
}

std::shared_ptr<AppState> stores_laden(const std::filesystem::path& datenordner, const Umgebung& umgebung) {
  return stores_laden(datenordner, umgebung, [](Config& c) { projekt_uebernehmen(c); });
}

std::shared_ptr<AppState> stores_laden_log_spaeter(const std::filesystem::path& datenordner,
                                                   const Umgebung& umgebung) {
  return stores_laden_mit(datenordner, umgebung, [](Config& c) { projekt_uebernehmen(c); }, false);
}

void log_nachladen(AppState& app) {
  std::vector<std::string> hinweise;
  std::vector<Entry> entries = eintraege_laden(app.log_pfad(), app.umgebung.fs(), &hinweise);
  if (!hinweise.empty()) {
    auto gelegt = app.beiseite_gelegt.sperren();
    gelegt->insert(gelegt->end(), hinweise.begin(), hinweise.end());
  }
  app.entries.liefern(std::move(entries));
}

std::expected<std::shared_ptr<AppState>, std::string> einrichten(const std::filesystem::path& datenordner,
                                                                 const Umgebung& umgebung,
                                                                 const ProjektUebernehmen& projekt_uebernehmen) {
  if (auto ok = datenordner_anlegen(datenordner, umgebung.fs()); !ok) return std::unexpected(ok.error());
  return stores_laden(datenordner, umgebung, projekt_uebernehmen);
}

std::expected<std::shared_ptr<AppState>, std::string> einrichten(const std::filesystem::path& datenordner,
                                                                 const Umgebung& umgebung) {
  if (auto ok = datenordner_anlegen(datenordner, umgebung.fs()); !ok) return std::unexpected(ok.error());
  return stores_laden(datenordner, umgebung);
}

}  // namespace ovrel
