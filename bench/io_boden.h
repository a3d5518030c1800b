// The raw I/O floor of an offload, shared by the benchmarks: a direct read
// of every source file, a flushed write of each copy (destinations in
// parallel, as the engine does), and a direct read-back of each copy, with
// the file cache dropped before each.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "bench_hilfen.h"
#include "offload/ausgerichteter_puffer.h"
#include "offload/blockvorrat.h"
#include "offload/vorleser.h"
#include "platform/dateien.h"
#include "platform/prozess_kosten.h"

namespace ovrel::bench {

namespace fs = std::filesystem;

// A direct read of `dateien` in order as the copy engine reads a card: each
// request sized to what is left of its file, `lesetiefe` requests in flight
// across files and within a large one; false on error.
inline bool direkt_lesen(Dateisystem& dfs, const std::vector<fs::path>& dateien) {
  try {
    auto vorrat = Blockvorrat::anlegen(lesetiefe + 4);
    Vorleser vorleser(dfs, vorrat, Blockvorrat::anlegen(1));
    for (auto& d : dateien) vorleser.vormerken(d, fs::file_size(d));
    for (auto& d : dateien) {
      Vorleser::Geoeffnet geoeffnet;
      if (!vorleser.lesen(d, [&] { return dfs.direkt_oeffnen(d); }, [](std::shared_ptr<Block>) { return true; },
                          geoeffnet))
        return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Writes `groesse` bytes to a new file and flushes it; false on error.
inline bool geflusht_schreiben(Dateisystem& dfs, const fs::path& p, std::uint64_t groesse) {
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
inline bool parallel(std::size_t n, F arbeit) {
  std::vector<char> ok(n, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < n; ++i) threads.emplace_back([&, i] { ok[i] = arbeit(i); });
  for (auto& t : threads) t.join();
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c; });
}

// A direct read of every source file with the cache dropped before: what
// the card alone costs.
inline std::optional<double> lese_boden(const std::vector<fs::path>& dateien) {
  Dateisystem& dfs = system_dateisystem();
  caches_leeren();
  auto t = std::chrono::steady_clock::now();
  if (!direkt_lesen(dfs, dateien)) return std::nullopt;
  return sekunden_seit(t);
}

// The raw I/O floor: a direct read of every source file, a flushed write of
// each copy (destinations in parallel, as the engine does), and a direct
// read-back of each copy (in parallel), with the cache dropped before each.
inline std::optional<double> io_boden(const std::vector<fs::path>& dateien, const fs::path& quelle,
                               const std::vector<fs::path>& ziele) {
  Dateisystem& dfs = system_dateisystem();
  std::vector<fs::path> boeden;
  for (auto& z : ziele) boeden.push_back(fs::path(z.string() + ".floor"));
  auto lesen = lese_boden(dateien);
  if (!lesen) return std::nullopt;
  double summe = *lesen;
  caches_leeren();
  auto t = std::chrono::steady_clock::now();
  bool ok = parallel(boeden.size(), [&](std::size_t i) {
    for (auto& d : dateien)
      if (!geflusht_schreiben(dfs, boeden[i] / d.lexically_relative(quelle), fs::file_size(d))) return false;
    return true;
  });
  summe += sekunden_seit(t);
  caches_leeren();
  t = std::chrono::steady_clock::now();
  ok = ok && parallel(boeden.size(), [&](std::size_t i) {
    std::vector<fs::path> kopien;
    for (auto& d : dateien) kopien.push_back(boeden[i] / d.lexically_relative(quelle));
    return direkt_lesen(dfs, kopien);
  });
  summe += sekunden_seit(t);
  for (auto& b : boeden) fs::remove_all(b);
  if (!ok) return std::nullopt;
  return summe;
}

}  // namespace ovrel::bench
