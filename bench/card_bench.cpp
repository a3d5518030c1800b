// Runs the whole card flow on SOURCE (a folder or a mounted card) into MAIN
// and every BACKUP: recognition, folders, copy, documents, card log, clips.
// The data folder is $XDG_DATA_HOME when set, else a temporary folder; the
// project "Bench" is open and confirmed and the device is named "Bench", so
// the card runs straight through. Prints the final `card` message, then the
// same JSON line as offload_bench, with the time from the card's start to
// its first byte copied ("first_byte_seconds"). With CARD_BENCH_TRACE=1
// every change of the tile's state or text goes to standard error with its
// time since the card's start, to see where the time before the copy goes.
// The data folder's settings, registry and card log are loaded as the
// program loads them at its start (a run still marked running becomes
// interrupted), so a second run on the same data folder resumes a card the
// first left interrupted, or finds it saved. With --stop-at F the program's
// end is played once the tile's progress reaches F (0 to 1): the copy stops
// and the card stays interrupted in the card log ({"stopped": true, …}).
// A run that copied nothing (the card waits for a drive, or was saved
// already) measured nothing: it ends with the tile's state and text on
// standard error and the exit status 3, and prints no figure; a card that
// was copied but not verified ends so with the status 1.
//
//   card_bench [--floor] [--stop-at F] SOURCE MAIN [BACKUP...]

#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/einrichten.h"
#include "app/kartenfluss/karten_hooks.h"
#include "app/kartenfluss/karten_thread.h"
#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"
#include "offload/dateilauf.h"
#include "log/log_datei.h"
#include "offload/kartenlauf.h"
#include "platform/prozess_kosten.h"
#include "io_boden.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;

class LetzteKarte : public Ereignisse {
 public:
  LetzteKarte() : spur_(std::getenv("CARD_BENCH_TRACE") && std::string_view(std::getenv("CARD_BENCH_TRACE")) == "1") {}
  void senden(std::string_view name, const nlohmann::json& daten) override {
    if (name != "card") return;
    std::lock_guard l(mutex_);
    letzte = daten;
    if (spur_) spur(daten);
    // The copy's first report comes with its first block.
    if (!erstes_byte && daten.value("state", "") == "copying" && daten.value("progress", 0.0) > 0.0)
      erstes_byte = std::chrono::steady_clock::now();
    if (anhalten_bei && daten.value("state", "") == "copying" && daten.value("progress", 0.0) >= *anhalten_bei)
      halt.request_stop();
  }
  nlohmann::json letzte;
  std::optional<std::chrono::steady_clock::time_point> erstes_byte;
  // The program ends once the copy's progress reaches `anhalten_bei`.
  std::optional<double> anhalten_bei;
  std::stop_source halt;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

 private:
  void spur(const nlohmann::json& daten) {
    std::string jetzt = daten.value("state", "") + " | " + daten.value("message", "");
    if (jetzt == zuletzt_) return;
    zuletzt_ = jetzt;
    std::cerr << fmt::format("{:8.3f} s  {}\n",
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), jetzt);
  }
  bool spur_;
  std::string zuletzt_;
  std::mutex mutex_;
};

int fehler(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

fs::path datenordner() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "ovrel-bench";
  std::string muster = (fs::temp_directory_path() / "ovrel-card-bench-XXXXXX").string();
  if (!mkdtemp(muster.data())) return {};
  return muster;
}

}  // namespace

int main(int argc, char** argv) {
  bool boden = false;
  std::optional<double> anhalten_bei;
  std::vector<fs::path> pfade;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--floor") boden = true;
    else if (arg == "--stop-at" && i + 1 < argc) anhalten_bei = std::stod(argv[++i]);
    else pfade.emplace_back(arg);
  }
  if (pfade.size() < 2) return fehler("usage: card_bench [--floor] [--stop-at F] SOURCE MAIN [BACKUP...]");
  const fs::path quelle = fs::absolute(pfade[0]);
  const fs::path daten = datenordner();
  if (daten.empty()) return fehler("no data folder");
  std::error_code ec;
  fs::create_directories(daten, ec);

  // As the program starts: what an earlier run left in the data folder is read.
  std::shared_ptr<AppState> geladen = stores_laden(daten, system_umgebung(), [](Config&) {});
  AppState& app = *geladen;
  Config c = app.config.kopie();
  c.production = "Bench";
  c.dest_a = pfade[1];
  c.backups.assign(pfade.begin() + 2, pfade.end());
  app.config.setzen(c);
  app.projekt_offen.setzen(true);
  app.bestaetigt.setzen(true);

  const auto wurzeln = laufwerke_auflisten(system_laufwerke());
  const bool laufwerk = std::find(wurzeln.begin(), wurzeln.end(), quelle) != wurzeln.end();
  Kartenquelle art = laufwerk ? Kartenquelle::Laufwerk
                     : karte_erkennen(quelle, system_dateisystem()) ? Kartenquelle::KartenOrdner
                                              : Kartenquelle::Ordner;
  KartenHooks hooks = karten_hooks_standard(system_umgebung());
  auto erkennen = hooks.kamera_erkennen;
  hooks.kamera_erkennen = [&app, erkennen](const fs::path& q, Werkzeugsperre& w) {
    auto k = erkennen(q, w);
    app.registry.sperren()->operators.insert_or_assign(k.key, "Bench");
    return k;
  };
  app.karten.sperren()->beginnen(quelle, art);

  bool geleert = caches_leeren();
  LetzteKarte ereignisse;
  ereignisse.anhalten_bei = anhalten_bei;
  auto io_vorher = prozess_io();
  auto start = std::chrono::steady_clock::now();
  ereignisse.start = start;
  karten_thread(app, ereignisse, quelle, hooks, ereignisse.halt.get_token());
  double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto io_nachher = prozess_io();
  // Every save of the card log is on the disk before the next run reads it.
  log_alle_abwarten(std::chrono::seconds(60));

  std::cout << ereignisse.letzte.dump() << std::endl;
  const std::string tafel = ereignisse.letzte.is_object()
                                ? fmt::format("{}: {}", ereignisse.letzte.value("state", "no state"),
                                              ereignisse.letzte.value("message", ""))
                                : std::string("without a tile");
  if (!ereignisse.erstes_byte) {
    std::cerr << "nothing was copied \u2013 the card ended " << tafel << "\n";
    return 3;
  }
  auto eintraege = app.entries.kopie();
  if (ereignisse.halt.stop_requested()) {
    nlohmann::ordered_json gestoppt;
    gestoppt["stopped"] = true;
    gestoppt["progress"] = ereignisse.letzte.value("progress", 0.0);
    gestoppt["seconds"] = sekunden;
    std::cout << gestoppt.dump() << std::endl;
    return 0;
  }
  if (eintraege.empty() || eintraege.back().status.art != Kartenstatus::Art::Verifiziert)
    return fehler("the card was not verified \u2013 it ended " + tafel);
  const Entry& e = eintraege.back();
  nlohmann::ordered_json ergebnis;
  ergebnis["bytes"] = e.bytes;
  ergebnis["files"] = e.files;
  ergebnis["seconds"] = sekunden;
  if (ereignisse.erstes_byte)
    ergebnis["first_byte_seconds"] = std::chrono::duration<double>(*ereignisse.erstes_byte - start).count();
  ergebnis["mb_per_s"] = sekunden > 0 ? static_cast<double>(e.bytes) / 1e6 / sekunden : 0.0;
  ergebnis["peak_rss_mib"] = static_cast<double>(spitzen_speicher()) / (1024.0 * 1024.0);
  ergebnis["read_bytes"] = io_nachher.read_bytes - io_vorher.read_bytes;
  ergebnis["write_bytes"] = io_nachher.write_bytes - io_vorher.write_bytes;
  if (!geleert) std::cerr << "note: the file cache could not be dropped\n";
  if (boden) {
    std::vector<fs::path> ziele{pfade[1] / "Bench-floor"};
    for (std::size_t i = 2; i < pfade.size(); ++i) ziele.push_back(pfade[i] / "Bench-floor");
    auto boden_sekunden = bench::io_boden(dateien_sammeln(system_dateisystem(), quelle), quelle, ziele);
    for (const auto& z : ziele) fs::remove_all(z, ec);
    if (!boden_sekunden) return fehler("the raw I/O floor could not be measured");
    ergebnis["floor_seconds"] = *boden_sekunden;
    ergebnis["ratio"] = sekunden / *boden_sekunden;
  }
  std::cout << ergebnis.dump() << std::endl;
  return 0;
}
