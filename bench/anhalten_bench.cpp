// How long a copy takes to stop when the program ends: offloads SOURCE into
// a new card folder in every DEST through the copy engine, asks it to stop
// after SECONDS (default 1) and prints one JSON line with the time from the
// request to the engine's return (every thread of the copy joined) and how
// far the copy had come.
//
//   anhalten_bench [--after SECONDS] SOURCE DEST...

#include <chrono>
#include <iostream>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench_hilfen.h"
#include "offload/karte_kopieren.h"
#include "platform/dateien.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace ovrel;
  double nach = 1.0;
  std::vector<fs::path> pfade;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--after" && i + 1 < argc) nach = std::stod(argv[++i]);
    else pfade.emplace_back(arg);
  }
  if (pfade.size() < 2) {
    std::cerr << "usage: anhalten_bench [--after SECONDS] SOURCE DEST...\n";
    return 2;
  }
  std::vector<fs::path> ziele;
  for (std::size_t i = 1; i < pfade.size(); ++i) {
    ziele.push_back(pfade[i] / "Anhalten_Card 01");
    if (!fs::create_directory(ziele.back())) {
      std::cerr << ziele.back() << " exists already\n";
      return 1;
    }
  }
  std::stop_source halt;
  std::chrono::steady_clock::time_point gestoppt;
  std::uint64_t erledigt = 0, gesamt = 0;
  std::jthread wecker([&] {
    std::this_thread::sleep_for(std::chrono::duration<double>(nach));
    gestoppt = std::chrono::steady_clock::now();
    halt.request_stop();
  });
  const auto anfang = std::chrono::steady_clock::now();
  auto k = karte_kopieren(pfade[0], ziele[0], {ziele.begin() + 1, ziele.end()}, std::vector{Pruefsumme::Md5}, {},
                          false, [&](std::uint64_t e, std::uint64_t g) { erledigt = e, gesamt = g; },
                          system_dateisystem(), {}, {}, halt.get_token());
  const auto ende = std::chrono::steady_clock::now();
  wecker.join();
  nlohmann::json aus;
  aus["stopped"] = !k && k.error() == kopie_angehalten;
  aus["stop_ms"] = aus["stopped"] ? std::chrono::duration<double, std::milli>(ende - gestoppt).count() : 0.0;
  aus["run_s"] = std::chrono::duration<double>(ende - anfang).count();
  aus["through_bytes"] = erledigt;
  aus["total_bytes"] = gesamt;
  std::cout << aus.dump() << "\n";
  return 0;
}
