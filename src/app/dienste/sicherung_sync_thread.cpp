#include "app/dienste/sicherung_sync_thread.h"

#include <cstdio>
#include <exception>
#include <condition_variable>
#include <mutex>

#include "base/meldung.h"
#include "karte/ziele_pruefen.h"
#include "ordner/produktionsordner.h"

namespace ovrel {

bool karten_laufen(AppState& app) { return app.karten.sperren()->eine_laeuft(); }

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
  return abgleich_zyklus(produktionsordner(config), sicherungen, melder, app.umgebung,
                         [&app, halt] { return halt.stop_requested() || karten_laufen(app); });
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
