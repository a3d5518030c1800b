#include "app/dienste/sicherung_sync_thread.h"

#include <cstdio>
#include <exception>
#include <condition_variable>
#include <mutex>

#include "app/dienste/abgleich_stand.h"
#include "base/meldung.h"
#include "karte/ziele_pruefen.h"
#include "ordner/produktionsordner.h"

namespace ovrel {

bool karten_laufen(AppState& app) { return app.karten.sperren()->eine_laeuft(); }

namespace {

// Takes in the cycle's `sync` events with the destinations they are about
// (abgleich_merken) and hands on, to the page as to the phone, the state
// they make: an outcome about destinations changed meanwhile, or reached
// while a destination turned unwritable, is not said as it came.
class ZieleNennen : public Ereignisse {
 public:
  ZieleNennen(AppState& app, Ereignisse& innen, nlohmann::json ziele)
      : app_(app), innen_(innen), ziele_(std::move(ziele)) {}
  void senden(std::string_view name, const nlohmann::json& daten) override {
    if (name != "sync" || !daten.is_object()) return innen_.senden(name, daten);
    nlohmann::json mit = daten;
    mit["destinations"] = ziele_;
    // Hidden now (the project closed, the switch off): the page has nothing to show.
    if (nlohmann::json sicht = abgleich_merken(app_, mit); sicht.is_object()) innen_.senden(name, sicht);
  }

 private:
  AppState& app_;
  Ereignisse& innen_;
  nlohmann::json ziele_;
};

}  // namespace

std::optional<nlohmann::json> abgleich_runde(AppState& app, const AbgleichMelder& melder, std::stop_token halt) {
  const Laufwerke& lw = app.umgebung.lw();
  Config config = app.config.kopie();
  auto sicherungen = sicherungsordner(config);
  // A cycle that is skipped sends the page nothing (its snapshot says why);
  // the phone, which sees no snapshot, is told the state as the window has it.
  if (sicherungen.empty() || !config.sync) {
    (void)abgleich_sicht_jetzt(app, std::nullopt);
    return std::nullopt;
  }
  // A destination that can't take a copy (unplugged, another drive, read-only)
  // pauses the sync: nothing is compared, so nothing is called in sync.
  if (auto problem = ziele_fehler(config, lw, app.umgebung.fs())) {
    (void)abgleich_sicht_jetzt(app, problem);
    return std::nullopt;
  }
  if (karten_laufen(app)) {
    (void)abgleich_sicht_jetzt(app, std::nullopt);
    return std::nullopt;
  }
  // The page and the phone say "in sync" only for the destinations a cycle
  // compared; both hear of the cycle through the one state (abgleich_stand.h).
  ZieleNennen ereignisse(app, melder.ereignisse, abgleich_ziele(config));
  const AbgleichMelder genannt{ereignisse, melder.mitteilen, [](std::string_view, std::uint64_t) {}, melder.gemeldet};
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
