// Drive-check speed against the cold-read floor. For a card of large clips
// and a card of 2,000 small files (sizes adjustable), with the file cache
// dropped before each timed run, prints one JSON line per card: bytes,
// files, seconds and MB/s of the check, its peak RSS, the floor (a direct
// read of every file, each request sized to what is left of it), the ratio
// check ÷ floor, and the reference tool's `ascmhl-debug verify` of the same
// folder when the tool lies beside the project. Every time is the median of
// three runs.
//
//   laufwerkspruefung_bench [folder] [large-clips large-MiB small-files small-KiB]
//
// Needs root for dropping the cache; without it the runs are warm and the
// line says so.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_hilfen.h"
#include "base/ereignisse.h"
#include "mhl/mhl_generation.h"
#include "offload/ausgerichteter_puffer.h"
#include "offload/datei_pruefsummen.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "sync/laufwerkspruefung.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::Stumm;
using Uhr = std::chrono::steady_clock;

bool cache_leeren() {
  std::system("sync");
  std::ofstream f("/proc/sys/vm/drop_caches");
  f << "3\n";
  f.flush();
  return static_cast<bool>(f);
}

std::uint64_t rss_spitze_kb() {
  std::ifstream f("/proc/self/status");
  std::string zeile;
  while (std::getline(f, zeile))
    if (zeile.rfind("VmHWM:", 0) == 0) return std::strtoull(zeile.c_str() + 6, nullptr, 10);
  return 0;
}

void rss_spitze_zuruecksetzen() { std::ofstream("/proc/self/clear_refs") << "5\n"; }

void karte_anlegen(const fs::path& karte, int anzahl, std::uint64_t groesse) {
  std::mt19937_64 zufall(42);
  std::vector<char> block(std::min<std::uint64_t>(groesse, 8u << 20));
  std::vector<Dateieintrag> liste;
  for (int i = 0; i < anzahl; ++i) {
    std::string rel = fmt::format("CLIPS/C{:04}.MOV", i);
    fs::create_directories((karte / rel).parent_path());
    {
      std::ofstream f(karte / rel, std::ios::binary);
      for (std::uint64_t rest = groesse; rest > 0;) {
        for (auto& c : block) c = static_cast<char>(zufall());
        auto n = std::min<std::uint64_t>(rest, block.size());
        f.write(block.data(), static_cast<std::streamsize>(n));
        rest -= n;
      }
    }
    liste.push_back({rel, groesse, UtcZeit{}, datei_xxh3(karte / rel, system_dateisystem()).value(), {}});
  }
  auto g = mhl_generation_schreiben(system_dateisystem(), karte, liste, UtcZeit{std::chrono::seconds(1'700'000'000)}, "bench",
                                    "bench", "transfer", [](const Dateieintrag& d) { return mhl_aktion({}, d); });
  if (!g) std::fprintf(stderr, "generation: %s\n", g.error().c_str());
}

// A direct read of every file, each request sized to what is left of it.
double boden(const fs::path& karte) {
  AusgerichteterPuffer puffer;
  auto start = Uhr::now();
  for (const auto& datei : dateien_sammeln(system_dateisystem(), karte)) {
    auto d = system_dateisystem().direkt_oeffnen(datei);
    if (!d) continue;
    std::uint64_t rest = (*d)->groesse().value_or(0);
    while (rest > 0) {
      std::size_t anfrage = std::min<std::uint64_t>(block_groesse, (rest + 4095) / 4096 * 4096);
      auto n = (*d)->lesen(puffer.fenster().first(anfrage));
      if (!n || *n == 0) break;
      rest -= std::min<std::uint64_t>(rest, *n);
    }
  }
  return std::chrono::duration<double>(Uhr::now() - start).count();
}

double median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// The median of three cold runs of the reference tool's verify.
std::string referenz_verify(const fs::path& karte) {
  fs::path werkzeug = fs::path(OVREL_SHARED_DIR) / "ascmhl-ref/ascmhl-debug";
  if (!fs::exists(werkzeug)) return "null";
  std::vector<double> zeiten;
  for (int runde = 0; runde < 3; ++runde) {
    cache_leeren();
    auto start = Uhr::now();
    int rc = std::system(fmt::format("'{}' verify '{}' >/dev/null 2>&1", werkzeug.string(), karte.string()).c_str());
    if (rc != 0) return "null";
    zeiten.push_back(std::chrono::duration<double>(Uhr::now() - start).count());
  }
  return fmt::format("{:.3f}", median(zeiten));
}

// The median of three cold runs each, floor and check taking turns, so that
// other work on the machine shows as little as it can.
void messen(const std::string& name, const fs::path& karte, int anzahl, std::uint64_t groesse) {
  karte_anlegen(karte, anzahl, groesse);
  Stumm stumm;
  Pruefauftrag u{stumm};
  u.version = "bench";
  u.hostname = "bench";
  bool kalt = true;
  std::vector<double> boeden, zeiten;
  nlohmann::json fertig;
  std::uint64_t rss = 0;
  for (int runde = 0; runde < 3; ++runde) {
    kalt = cache_leeren() && kalt;
    boeden.push_back(boden(karte));
    kalt = cache_leeren() && kalt;
    rss_spitze_zuruecksetzen();
    auto start = Uhr::now();
    fertig = laufwerkspruefung(karte.string(), system_umgebung(), u);
    zeiten.push_back(std::chrono::duration<double>(Uhr::now() - start).count());
    rss = std::max(rss, rss_spitze_kb());
  }
  const double boden_s = median(boeden), s = median(zeiten);
  std::uint64_t bytes = fertig["result"]["bytes"];
  std::printf(
      "{\"card\":\"%s\",\"cold\":%s,\"bytes\":%llu,\"files\":%llu,\"seconds\":%.3f,\"mb_s\":%.1f,"
      "\"peak_rss_kb\":%llu,\"floor_seconds\":%.3f,\"ratio\":%.3f,\"ascmhl_verify_seconds\":%s}\n",
      name.c_str(), kalt ? "true" : "false", static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(fertig["result"]["dateien"].get<std::uint64_t>()), s, bytes / s / 1e6,
      static_cast<unsigned long long>(rss), boden_s, s / boden_s, referenz_verify(karte).c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path ordner = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ovrel-bench-pruefung";
  int gross_anzahl = argc > 5 ? std::atoi(argv[2]) : 4;
  std::uint64_t gross_mib = argc > 5 ? std::strtoull(argv[3], nullptr, 10) : 256;
  int klein_anzahl = argc > 5 ? std::atoi(argv[4]) : 2000;
  std::uint64_t klein_kib = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 64;
  fs::remove_all(ordner);
  messen("large clips", ordner / "gross", gross_anzahl, gross_mib << 20);
  messen("small files", ordner / "klein", klein_anzahl, klein_kib << 10);
  fs::remove_all(ordner);
}
