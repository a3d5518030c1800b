#include "app/dienste/sicherung_sync_thread.h"

#include <cstdio>
#include <exception>
#include <condition_variable>
#include <mutex>

#include "base/meldung.h"
#include "base/xml_zeichen.h"
#include "karte/ziele_pruefen.h"
#include "ordner/produktionsordner.h"

namespace ovrel {

bool karten_laufen(AppState& app) { return app.karten.sperren()->eine_laeuft(); }

nlohmann::json abgleich_ziele(const Config& config) {
  nlohmann::json backups = nlohmann::json::array();
  for (const auto& b : config.backups) backups.push_back(utf8_ersetzt(b.native()));
  return {{"production", utf8_ersetzt(config.production)},
          {"dest_a", utf8_ersetzt(config.dest_a.native())},
          {"backups", std::move(backups)}};
}

namespace {

// Hands the cycle's `sync` events on with the destinations they are about.
class ZieleNennen : public Ereignisse {
 public:
  ZieleNennen(Ereignisse& innen, nlohmann::json ziele) : innen_(innen), ziele_(std::move(ziele)) {}
  void senden(std::string_view name, const nlohmann::json& daten) override {
    if (name != "sync" || !daten.is_object()) return innen_.senden(name, daten);
    nlohmann::json mit = daten;
    mit["destinations"] = ziele_;
    innen_.senden(name, mit);
  }

 private:
  Ereignisse& innen_;
  nlohmann::json ziele_;
};

}  // namespace

std::optional<nlohmann::json> abgleich_runde(AppState& app, const AbgleichMelder& melder, std::stop_token halt) {
  const Laufwerke& lw = app.umgebung.lw();
  Config config = app.config.kopie();
  auto sicherungen = sicherungsordner(config);
  // A cycle that is skipped sends the page nothing; the phone, which sees no
  // snapshot, learns why the backups are not being synced.
  if (sicherungen.empty() || !config.sync) {
    melder.abgleich_melden("off", 0);
    return std::nullopt;
  }
  if (ziele_pruefen(config, lw, app.umgebung.fs())) {
    melder.abgleich_melden("error", 1);
    return std::nullopt;
  }
  if (karten_laufen(app)) {
    melder.abgleich_melden("running", 0);
    return std::nullopt;
  }
  // The page says "Backup in sync" only for the destinations a cycle compared.
  ZieleNennen ereignisse(melder.ereignisse, abgleich_ziele(config));
  const AbgleichMelder genannt{ereignisse, melder.mitteilen, melder.abgleich_melden, melder.gemeldet};
  nlohmann::json daten = abgleich_zyklus(produktionsordner(config), sicherungen, genannt, app.umgebung,
                                         [&app, halt] { return halt.stop_requested() || karten_laufen(app); });
  if (daten.is_object()) daten["destinations"] = abgleich_ziele(config);
  return daten;
}

void abgleich_thread(std::shared_ptr<AppState> app, AbgleichMelder melder, std::stop_token halt,
                     std::chrono::milliseconds intervall) {
  std::mutex sperre;
  std::condition_variable_any wecker;
  for (;;) {
    {
      std::unique_lock lock(sperre);
      if (wecker.wait_for(lock, halt, intervall, [] { return false; }) || halt.stop_requested()) return;
    }
    try {
      abgleich_runde(*app, melder, halt);
    } catch (const std::exception& e) {
      melden(std::string("backup sync cycle failed: ") + e.what());
    } catch (...) {
      melden("backup sync cycle failed");
    }
  }
}

}  // namespace ovrel
