// Sound sync of a camera card of 40 clips against a recorder card of 4
// files while ffmpeg hangs on every sound decode (a fake ffmpeg first on
// PATH that answers nothing): the media are made with the real ffmpeg first.
// The clips carry no timecode, so every one would go through waveform
// matching: more decodes than cores. Prints the notices and one JSON line
// with the run's seconds, the base limit and the decodes started; the run
// is meant to cost one base limit, not one per file or per core.
//
//   haengendes_ffmpeg_bench [WORKDIR]    (default: a new folder in the temporary folder)

#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <nlohmann/json.hpp>

#include "bench_hilfen.h"
#include "base/parallel.h"
#include "detect/werkzeuge.h"
#include "platform/prozess.h"
#include "tonsync/ton_sync.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::sekunden_seit;

bool ffmpeg(std::vector<std::string> argumente) {
  argumente.insert(argumente.begin(), {"-loglevel", "error", "-y"});
  auto lauf = prozess_ausfuehren({"ffmpeg", std::move(argumente)});
  if (lauf && lauf->exit_code == 0) return true;
  std::cerr << "ffmpeg failed: " << (lauf ? lauf->fehlerausgabe : lauf.error()) << "\n";
  return false;
}

const std::string pegel = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame";

// Prints each notice as it comes.
struct Mitschrift : Ereignisse {
  void senden(std::string_view name, const nlohmann::json& daten) override {
    std::lock_guard l(mutex);
    if (name == "notice") std::cerr << "notice: " << daten.value("message", "") << "\n";
  }
  std::mutex mutex;
};

}  // namespace

int main(int argc, char** argv) {
  fs::path arbeit = argc > 1 ? fs::path(argv[1])
                             : fs::temp_directory_path() / fmt::format("ovrel-ffmpeg-bench-{:08x}", std::random_device{}());
  fs::path ton = arbeit / "Bench/Ton/Ton_Card 01", bild = arbeit / "Bench/Cam/Cam_Card 01", falsch = arbeit / "falsch";
  fs::create_directories(ton);
  fs::create_directories(bild / "CLIP");
  fs::create_directories(falsch);

  constexpr int toene = 4, clips = 40;
  std::cerr << "making " << toene << " recorder files of a minute and " << clips << " clips of 10 s …\n";
  std::vector<std::string> fehler(toene + clips);
  parallel_fuer(toene, [&](std::size_t i) {
    if (!ffmpeg({"-f", "lavfi", "-i", fmt::format("anoisesrc=d=60:c=pink:r=48000:a=0.5:seed={}", 11 + i), "-af",
                 pegel, "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "origination_date=2024-05-17", "-f",
                 "wav", "file:" + (ton / fmt::format("REC{:03}.WAV", i + 1)).string()}))
      fehler[i] = "recorder";
  });
  parallel_fuer(clips, [&](std::size_t i) {
    auto quelle = ton / fmt::format("REC{:03}.WAV", i % toene + 1);
    double ab = 1.0 + 4.5 * static_cast<double>(i / toene) + 0.123;
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=10", "-ss", fmt::format("{:.3f}", ab), "-t",
                 "10", "-i", "file:" + quelle.string(), "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-metadata",
                 "creation_time=2024-05-17T10:00:00Z", "file:" + (bild / fmt::format("CLIP/C{:04}.mov", i + 1)).string()}))
      fehler[toene + i] = "clip";
  });
  for (auto& f : fehler)
    if (!f.empty()) return 1;

  // From here on ffmpeg hangs: it notes each start and answers nothing.
  const fs::path starts = falsch / "starts";
  {
    std::ofstream skript(falsch / "ffmpeg");
    skript << "#!/bin/sh\necho $$ >>'" << starts.string() << "'\nexec sleep 600\n";
  }
  ::chmod((falsch / "ffmpeg").c_str(), 0755);
  const std::string pfad = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (falsch.string() + ":" + pfad).c_str(), 1);

  std::vector<Entry> eintraege(2);
  eintraege[0].production = eintraege[1].production = "Bench";
  eintraege[0].status = eintraege[1].status = Kartenstatus::verifiziert();
  eintraege[0].dest_a = ton.string();
  eintraege[1].dest_a = bild.string();
  for (int i = 1; i <= clips; ++i) eintraege[1].clips.push_back(Clip{.name = fmt::format("CLIP/C{:04}.mov", i)});

  Mitschrift mitschrift;
  auto start = std::chrono::steady_clock::now();
  Nachgeladen<Logbuch> log;
  log.liefern(eintraege);
  ton_sync({log, arbeit / "log.json"}, mitschrift, "Bench", true, bild, "Cam Card 01", arbeit / "Videos",
           system_dateisystem());
  const double sekunden = sekunden_seit(start);
  std::size_t gestartet = 0;
  std::ifstream liste(starts);
  for (std::string zeile; std::getline(liste, zeile);) ++gestartet;

  nlohmann::ordered_json ergebnis;
  ergebnis["clips"] = clips;
  ergebnis["sound_files"] = toene;
  ergebnis["cores"] = kerne();
  ergebnis["seconds"] = sekunden;
  ergebnis["base_limit_seconds"] = std::chrono::duration<double>(werkzeug_grundzeit).count();
  ergebnis["ffmpeg_started"] = gestartet;
  std::cout << ergebnis.dump() << std::endl;
  if (argc <= 1) fs::remove_all(arbeit);
  return 0;
}
