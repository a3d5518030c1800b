// Runs the whole card flow on SOURCE (a folder or a mounted card) into MAIN
// and every BACKUP: recognition, folders, copy, documents, card log, clips.
// The data folder is $XDG_DATA_HOME when set, else a temporary folder; the
// project "Bench" is open and confirmed and the device is named "Bench", so
// the card runs straight through. Prints the final `card` message, then the
// same JSON line as offload_bench, with the time from the card's start to
// its first byte copied ("first_byte_seconds"). With CARD_BENCH_TRACE=1
// every change of the tile's state or text goes to standard error with its
// time since the card's start, to see where the time before the copy goes.
//
//   card_bench [--floor] SOURCE MAIN [BACKUP...]

#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/kartenfluss/karten_hooks.h"
#include "app/kartenfluss/karten_thread.h"
#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"
#include "offload/dateilauf.h"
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
  }
  nlohmann::json letzte;
  std::optional<std::chrono::steady_clock::time_point> erstes_byte;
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
  std::vector<fs::path> pfade;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--floor") boden = true;
    else pfade.emplace_back(arg);
  }
  if (pfade.size() < 2) return fehler("usage: card_bench [--floor] SOURCE MAIN [BACKUP...]");
  const fs::path quelle = fs::absolute(pfade[0]);
  const fs::path daten = datenordner();
  if (daten.empty()) return fehler("no data folder");
  std::error_code ec;
  fs::create_directories(daten, ec);

  AppState app(daten, system_umgebung());
  Config c;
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
  auto io_vorher = prozess_io();
  auto start = std::chrono::steady_clock::now();
  ereignisse.start = start;
  karten_thread(app, ereignisse, quelle, hooks);
  double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto io_nachher = prozess_io();

  std::cout << ereignisse.letzte.dump() << std::endl;
  auto eintraege = app.entries.kopie();
  if (eintraege.empty() || eintraege.back().status.art != Kartenstatus::Art::Verifiziert)
    return fehler("the card was not verified");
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
