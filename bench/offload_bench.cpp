// Offloads SOURCE into every DEST through the code the card flow uses (walk,
// copy engine, read-back, first ASC MHL generation and chain in each DEST) and
// prints one JSON line with the cost; with --floor also the raw I/O floor of
// the same bytes measured in the same run, with --read-floor only a direct
// read of the card (the floor when the destinations are faster than the card).
//
//   offload_bench [--algos md5,sha1,...] [--floor | --read-floor] SOURCE DEST...

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench_hilfen.h"
#include "io_boden.h"
#include "karte/fortschritt.h"
#include "base/ereignisse.h"
#include "platform/geraetename.h"
#include "mhl/mhl_generation.h"
#include "mhl/mhl_xml.h"
#include "offload/ausgerichteter_puffer.h"
#include "offload/c4.h"
#include "offload/datei_pruefsummen.h"
#include "offload/dateilauf.h"
#include "offload/hasher.h"
#include "offload/karte_kopieren.h"
#include "offload/kartenlauf.h"
#include "platform/dateien.h"
#include "platform/prozess_kosten.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::Stumm;
using bench::sekunden_seit;
using bench::io_boden;
using bench::lese_boden;

int fehler(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Pruefsumme> algos;
  bool boden = false;
  bool leseboden = false;
  std::vector<fs::path> pfade;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--floor") {
      boden = true;
    } else if (arg == "--read-floor") {
      leseboden = true;
    } else if (arg == "--algos" && i + 1 < argc) {
      std::string liste = argv[++i];
      for (std::size_t pos = 0; pos <= liste.size();) {
        auto ende = liste.find(',', pos);
        if (ende == std::string::npos) ende = liste.size();
        auto name = liste.substr(pos, ende - pos);
        if (!name.empty()) {
          auto p = pruefsumme_kennung(name);
          if (!p) return fehler(p.error());
          algos.push_back(*p);
        }
        pos = ende + 1;
      }
    } else {
      pfade.emplace_back(arg);
    }
  }
  if (pfade.size() < 2)
    return fehler("usage: offload_bench [--algos md5,sha1,...] [--floor | --read-floor] SOURCE DEST...");
  fs::path quelle = pfade[0];
  std::vector<fs::path> ziele(pfade.begin() + 1, pfade.end());
  for (auto& z : ziele) {
    std::error_code ec;
    fs::create_directories(z.parent_path(), ec);
    if (!fs::create_directory(z, ec))
      return fehler(fmt::format("Folder {} already exists – stopped", z.string()));
  }

  // What a process pays once, before its first card, is paid before the
  // clock starts, as in an app that has copied a card already: the crypto
  // library's first load (configuration, providers, the digests' methods).
  (void)c4_id({});
  (void)hasher_anlegen(algos);

  bool geleert = caches_leeren();
  Stumm app;
  auto io_vorher = prozess_io();
  auto fortschritt = fortschritt_beginnen(app, "Copying and verifying …",
                                         kartenkopf("bench", quelle.string(), "bench", 1, system_laufwerke()));
  Fortschrittsmeldung f = [&fortschritt](std::uint64_t e, std::uint64_t g) { fortschritt_melden(fortschritt, e, g); };
  auto start = std::chrono::steady_clock::now();
  std::vector<fs::path> backups(ziele.begin() + 1, ziele.end());
  auto kopie = karte_kopieren(quelle, ziele[0], backups, algos, {}, false, f, system_dateisystem());
  if (!kopie) return fehler(kopie.error());
  // As after a card's offload: the first ASC MHL generation and its chain
  // in every destination.
  auto erstellt = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  const std::string host = geraetename();
  for (const auto& ziel : ziele) {
    auto generation = mhl_generation_schreiben(
        system_dateisystem(), ziel, kopie->dateien, erstellt, host, OVREL_VERSION, "transfer",
        [](const Dateieintrag& d) { return mhl_aktion({}, d); });
    if (!generation) return fehler(generation.error());
  }
  double sekunden = sekunden_seit(start);
  auto io_nachher = prozess_io();

  nlohmann::ordered_json ergebnis;
  ergebnis["bytes"] = kopie->bytes;
  ergebnis["files"] = kopie->anzahl;
  ergebnis["seconds"] = sekunden;
  ergebnis["mb_per_s"] = sekunden > 0 ? static_cast<double>(kopie->bytes) / 1e6 / sekunden : 0.0;
  ergebnis["peak_rss_mib"] = static_cast<double>(spitzen_speicher()) / (1024.0 * 1024.0);
  ergebnis["read_bytes"] = io_nachher.read_bytes - io_vorher.read_bytes;
  ergebnis["write_bytes"] = io_nachher.write_bytes - io_vorher.write_bytes;
  if (!geleert) std::cerr << "note: the file cache could not be dropped\n";
  if (boden) {
    auto boden_sekunden = io_boden(dateien_sammeln(system_dateisystem(), quelle), quelle, ziele);
    if (!boden_sekunden) return fehler("the raw I/O floor could not be measured");
    ergebnis["floor_seconds"] = *boden_sekunden;
    ergebnis["ratio"] = sekunden / *boden_sekunden;
  } else if (leseboden) {
    auto lese_sekunden = lese_boden(dateien_sammeln(system_dateisystem(), quelle));
    if (!lese_sekunden) return fehler("the card's direct read could not be measured");
    ergebnis["read_floor_seconds"] = *lese_sekunden;
    ergebnis["read_ratio"] = sekunden / *lese_sekunden;
  }
  std::cout << ergebnis.dump() << std::endl;
  return 0;
}
