// Offloads SOURCE into every DEST through the code the card flow uses (walk,
// copy engine, read-back, first ASC MHL generation and chain in each DEST) and
// prints one JSON line with the cost; with --floor also the raw I/O floor of
// the same bytes measured in the same run.
//
//   offload_bench [--algos md5,sha1,...] [--floor] SOURCE DEST...

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench_hilfen.h"
#include "karte/fortschritt.h"
#include "base/ereignisse.h"
#include "platform/geraetename.h"
#include "mhl/mhl_generation.h"
#include "mhl/mhl_xml.h"
#include "offload/ausgerichteter_puffer.h"
#include "offload/datei_pruefsummen.h"
#include "offload/karte_kopieren.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "offload/kopier_engine.h"
#include "platform/dateien.h"
#include "platform/prozess_kosten.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::Stumm;
using bench::sekunden_seit;

// One direct read of a file; false on error.
bool direkt_lesen(Dateisystem& dfs, const fs::path& p) {
  auto datei = dfs.direkt_oeffnen(p);
  if (!datei) return false;
  AusgerichteterPuffer puffer;
  if (!puffer.da()) return false;
  for (;;) {
    auto n = (*datei)->lesen(puffer.fenster());
    if (!n) return false;
    if (*n == 0) return true;
  }
}

// Writes `groesse` bytes to a new file and flushes it; false on error.
bool geflusht_schreiben(Dateisystem& dfs, const fs::path& p, std::uint64_t groesse) {
  if (!dfs.ordner_anlegen(p.parent_path())) return false;
  auto datei = dfs.schreiben_oeffnen(p, Anlegen::Exklusiv);
  if (!datei) return false;
  std::vector<std::byte> block(block_groesse, std::byte{0x5a});
  for (std::uint64_t rest = groesse; rest > 0;) {
    auto n = std::min<std::uint64_t>(rest, block.size());
    if (!(*datei)->schreiben(std::span(block).first(n))) return false;
    rest -= n;
  }
  return static_cast<bool>((*datei)->abschliessen());
}

// Runs `arbeit(i)` for every i < n on a thread of its own; all must succeed.
template <typename F>
bool parallel(std::size_t n, F arbeit) {
  std::vector<char> ok(n, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < n; ++i) threads.emplace_back([&, i] { ok[i] = arbeit(i); });
  for (auto& t : threads) t.join();
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c; });
}

// The raw I/O floor: a direct read of every source file, a flushed write of
// each copy (destinations in parallel, as the engine does), and a direct
// read-back of each copy (in parallel), with the cache dropped before each.
std::optional<double> io_boden(const std::vector<fs::path>& dateien, const fs::path& quelle,
                               const std::vector<fs::path>& ziele) {
  Dateisystem& dfs = system_dateisystem();
  std::vector<fs::path> boeden;
  for (auto& z : ziele) boeden.push_back(fs::path(z.string() + ".floor"));
  double summe = 0;
  caches_leeren();
  auto t = std::chrono::steady_clock::now();
  for (auto& d : dateien)
    if (!direkt_lesen(dfs, d)) return std::nullopt;
  summe += sekunden_seit(t);
  caches_leeren();
  t = std::chrono::steady_clock::now();
  bool ok = parallel(boeden.size(), [&](std::size_t i) {
    for (auto& d : dateien)
      if (!geflusht_schreiben(dfs, boeden[i] / d.lexically_relative(quelle), fs::file_size(d))) return false;
    return true;
  });
  summe += sekunden_seit(t);
  caches_leeren();
  t = std::chrono::steady_clock::now();
  ok = ok && parallel(boeden.size(), [&](std::size_t i) {
    for (auto& d : dateien)
      if (!direkt_lesen(dfs, boeden[i] / d.lexically_relative(quelle))) return false;
    return true;
  });
  summe += sekunden_seit(t);
  for (auto& b : boeden) fs::remove_all(b);
  if (!ok) return std::nullopt;
  return summe;
}

int fehler(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Pruefsumme> algos;
  bool boden = false;
  std::vector<fs::path> pfade;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--floor") {
      boden = true;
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
    return fehler("usage: offload_bench [--algos md5,sha1,...] [--floor] SOURCE DEST...");
  fs::path quelle = pfade[0];
  std::vector<fs::path> ziele(pfade.begin() + 1, pfade.end());
  for (auto& z : ziele) {
    std::error_code ec;
    fs::create_directories(z.parent_path(), ec);
    if (!fs::create_directory(z, ec))
      return fehler(fmt::format("Folder {} already exists – stopped", z.string()));
  }

  bool geleert = caches_leeren();
  Stumm app;
  auto io_vorher = prozess_io();
  auto fortschritt = fortschritt_beginnen(app, "Copying and verifying …", "bench", quelle.string(), "bench", 1,
                                         system_laufwerke());
  Fortschrittsmeldung f = [&fortschritt](std::uint64_t e, std::uint64_t g) { fortschritt_melden(fortschritt, e, g); };
  auto start = std::chrono::steady_clock::now();
  std::vector<fs::path> backups(ziele.begin() + 1, ziele.end());
  auto kopie = karte_kopieren(quelle, ziele[0], backups, algos, {}, false, f);
  if (!kopie) return fehler(kopie.error());
  // As after a card's offload: the first ASC MHL generation and its chain
  // in every destination.
  auto erstellt = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  const std::string host = geraetename();
  for (const auto& ziel : ziele) {
    auto generation = mhl_generation_schreiben(
        ziel, kopie->dateien, erstellt, host, OVREL_VERSION, "transfer",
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
  }
  std::cout << ergebnis.dump() << std::endl;
  return 0;
}
