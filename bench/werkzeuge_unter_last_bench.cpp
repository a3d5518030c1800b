// The real ExifTool and ffmpeg beside a load this bench makes itself: LOOPS
// busy loops (default 12) on every CPU it may run on, so that
// `taskset -c 0-1 werkzeuge_unter_last_bench` loads two cores of a shared
// machine as a wrangler's transcodes load all of theirs. The loops end with
// the bench, however it ends (they are its own threads). Under the load:
// - the clip metadata of a card of 30 clips, then of one of CLIPS (default
//   500), through `clips_lesen` with its runs of ExifTool and their limits
//   (no thumbnails: their folder is made impossible), at the card thread's
//   priority and again at the low one of the reading during a copy;
// - the sound of 4 recorder files and 12 camera clips, decoded by ffmpeg with
//   the limits of a sound decode, at the low priority of the sound sync;
// - beside them, from the start: an ExifTool that hangs, one that trickles a
//   blank every second over 30 files, and an ffmpeg that hangs on a decode,
//   each with the standard limits.
// The media are made with the real ffmpeg before the load starts. Prints one
// JSON line per part: what was read and how long it took, with the base
// limit (GRUNDZEIT_MS, default the program's own). Meant: every clip has its
// metadata, every file its sound, and each fake is ended within about one
// base limit.
//
//   [LOOPS=12] [CLIPS=500] [GRUNDZEIT_MS=30000] werkzeuge_unter_last_bench [WORKDIR]

#include <fmt/format.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_hilfen.h"
#include "base/parallel.h"
#include "detect/clips.h"
#include "detect/werkzeuge.h"
#include "platform/dateien.h"
#include "platform/prioritaet.h"
#include "platform/prozess.h"
#include "tonsync/huellkurve.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::sekunden_seit;

std::size_t zahl_aus(const char* name, std::size_t standard) {
  const char* wert = std::getenv(name);
  return wert && *wert ? static_cast<std::size_t>(std::strtoull(wert, nullptr, 10)) : standard;
}

bool ffmpeg(std::vector<std::string> argumente) {
  argumente.insert(argumente.begin(), {"-loglevel", "error", "-y"});
  auto lauf = prozess_ausfuehren({"ffmpeg", std::move(argumente)});
  if (lauf && lauf->exit_code == 0) return true;
  std::cerr << "ffmpeg failed: " << (lauf ? lauf->fehlerausgabe : lauf.error()) << "\n";
  return false;
}

fs::path skript(const fs::path& pfad, const std::string& inhalt) {
  std::ofstream(pfad) << inhalt;
  ::chmod(pfad.c_str(), 0755);
  return pfad;
}

// `je_cpu` busy loops pinned to each CPU this process may use, until it goes.
class Last {
 public:
  explicit Last(std::size_t je_cpu) {
    cpu_set_t erlaubt;
    CPU_ZERO(&erlaubt);
    ::sched_getaffinity(0, sizeof erlaubt, &erlaubt);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &erlaubt)) continue;
      ++cpus_;
      for (std::size_t i = 0; i < je_cpu; ++i)
        threads_.emplace_back([this, cpu] {
          cpu_set_t menge;
          CPU_ZERO(&menge);
          CPU_SET(cpu, &menge);
          ::pthread_setaffinity_np(::pthread_self(), sizeof menge, &menge);
          while (!halt_.load(std::memory_order_relaxed)) {
          }
        });
    }
  }
  ~Last() {
    halt_ = true;
    for (auto& t : threads_) t.join();
  }
  int cpus() const { return cpus_; }

 private:
  std::atomic<bool> halt_{false};
  int cpus_ = 0;
  std::vector<std::thread> threads_;
};

double last_jetzt() {
  double eins = 0;
  std::ifstream("/proc/loadavg") >> eins;
  return eins;
}

std::mutex ausgabe_sperre;
void zeile(nlohmann::ordered_json j) {
  j["load"] = last_jetzt();
  std::lock_guard l(ausgabe_sperre);
  std::cout << j.dump() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path arbeit =
      argc > 1 ? fs::path(argv[1])
               : fs::temp_directory_path() / fmt::format("ovrel-last-bench-{:08x}", std::random_device{}());
  const std::size_t schleifen = zahl_aus("LOOPS", 12), viele = zahl_aus("CLIPS", 500);
  const auto grundzeit = std::chrono::milliseconds(zahl_aus("GRUNDZEIT_MS", werkzeug_grundzeit.count()));

  // The media, made before the load.
  const fs::path klein = arbeit / "karte-30", gross = arbeit / fmt::format("karte-{}", viele), ton = arbeit / "ton",
                 falsch = arbeit / "falsch";
  for (const auto& o : {klein / "DCIM/100MEDIA", gross / "DCIM/100MEDIA", ton, falsch}) fs::create_directories(o);
  const fs::path vorbild = arbeit / "vorbild.mov";
  if (!fs::exists(vorbild) &&
      !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=0.4", "-c:v", "libx264", "-pix_fmt",
               "yuv420p", "-f", "mov", "file:" + vorbild.string()}))
    return 1;
  for (std::size_t i = 1; i <= viele; ++i) {
    const auto name = fmt::format("DCIM/100MEDIA/C{:04}.MOV", i);
    if (i <= 30 && !fs::exists(klein / name)) fs::copy_file(vorbild, klein / name);
    if (!fs::exists(gross / name)) fs::copy_file(vorbild, gross / name);
  }
  std::vector<fs::path> toene;
  for (int i = 0; i < 4; ++i) toene.push_back(ton / fmt::format("REC{:03}.WAV", i + 1));
  for (int i = 0; i < 12; ++i) toene.push_back(ton / fmt::format("C{:04}.mov", i + 1));
  std::vector<std::string> fehler(toene.size());
  parallel_fuer(toene.size(), [&](std::size_t i) {
    if (fs::exists(toene[i])) return;
    const bool ok =
        i < 4 ? ffmpeg({"-f", "lavfi", "-i", fmt::format("anoisesrc=d=60:c=pink:r=48000:a=0.5:seed={}", 11 + i),
                        "-c:a", "pcm_s24le", "-ac", "2", "-f", "wav", "file:" + toene[i].string()})
              : ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=10", "-f", "lavfi", "-i",
                        fmt::format("anoisesrc=d=10:c=pink:r=48000:a=0.5:seed={}", 31 + i), "-map", "0:v", "-map",
                        "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                        "pcm_s16le", "-ac", "2", "file:" + toene[i].string()});
    if (!ok) fehler[i] = "media";
  });
  for (const auto& f : fehler)
    if (!f.empty()) return 1;
  std::vector<fs::path> dreissig;
  for (std::size_t i = 1; i <= 30; ++i) dreissig.push_back(klein / fmt::format("DCIM/100MEDIA/C{:04}.MOV", i));
  const auto haengt = skript(falsch / "exiftool-haengt", "#!/bin/sh\ntrap '' TERM\nexec sleep 600\n");
  const auto troepfelt =
      skript(falsch / "exiftool-troepfelt", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; printf ' '; done\n");
  const auto ffmpeg_haengt = skript(falsch / "ffmpeg-haengt", "#!/bin/sh\ntrap '' TERM\nexec sleep 600\n");
  // A file that can't be a folder: no thumbnail is made.
  const fs::path keine_vorschau = vorbild / "vorschau";

  std::cerr << "load: " << schleifen << " busy loops on each CPU this bench may use\n";
  Last last(schleifen);
  const double grund_s = std::chrono::duration<double>(grundzeit).count();

  // The fakes, beside everything else.
  std::vector<std::thread> faelschungen;
  for (const auto& fall : {std::pair<std::string, fs::path>{"hangs", haengt}, {"trickles", troepfelt}})
    faelschungen.emplace_back([&, art = fall.first, programm = fall.second] {
      const auto beginn = std::chrono::steady_clock::now();
      ExifOhneAntwort grund = ExifOhneAntwort::sonst;
      auto json = exiftool_json({programm.string(), {}}, {"-j"}, dreissig, {}, exiftool_grenzen(30, grundzeit),
                                nullptr, &grund);
      zeile({{"bench", "tools_under_load"}, {"part", std::string("fake_exiftool_") + art},
             {"cpus", last.cpus()}, {"loops_per_cpu", schleifen}, {"seconds", sekunden_seit(beginn)},
             {"base_limit_seconds", grund_s}, {"answer", json.has_value()},
             {"reason", json ? "" : exiftool_grund_text(grund)}});
    });
  faelschungen.emplace_back([&] {
    const auto beginn = std::chrono::steady_clock::now();
    const auto grenzen = dekodier_grenzen(fs::file_size(toene[0]), grundzeit);
    auto lauf = prozess_ausfuehren({ffmpeg_haengt.string(), {}}, grenzen);
    zeile({{"bench", "tools_under_load"}, {"part", "fake_ffmpeg_hangs"}, {"cpus", last.cpus()},
           {"loops_per_cpu", schleifen}, {"seconds", sekunden_seit(beginn)}, {"base_limit_seconds", grund_s},
           {"error", lauf ? "" : lauf.error()}});
  });

  // The real ExifTool on each card: at the priority of the card's thread,
  // and at the low one of the reading while a card is copied (its threads
  // and the processes they start inherit it).
  for (const bool niedrig : {false, true})
    for (const auto& karte : {klein, gross})
      std::thread([&] {
        if (niedrig) thread_niedrig_einstufen();
        const auto beginn = std::chrono::steady_clock::now();
        std::optional<ExifOhneAntwort> grund;
        auto clips =
            clips_lesen(karte, keine_vorschau, system_dateisystem(),
                        {.grundzeit = grundzeit, .melden = [&](const ClipsStand& s) { grund = s.metadaten_grund; }});
        const auto mit = std::ranges::count_if(clips, [](const Clip& c) { return c.dauer > 0; });
        zeile({{"bench", "tools_under_load"}, {"part", "exiftool"}, {"priority", niedrig ? "low" : "normal"},
               {"cpus", last.cpus()}, {"loops_per_cpu", schleifen}, {"clips", clips.size()}, {"with_metadata", mit},
               {"seconds", sekunden_seit(beginn)}, {"base_limit_seconds", grund_s},
               {"reason", grund ? exiftool_grund_text(*grund) : ""}});
      }).join();

  // The real ffmpeg's sound decodes, at the sound sync's low priority.
  {
    const auto beginn = std::chrono::steady_clock::now();
    std::atomic<std::size_t> mit_ton{0}, zu_spaet{0};
    std::vector<std::string> fehler_text(toene.size());
    parallel_fuer(toene.size(), [&](std::size_t i) {
      thread_niedrig_einstufen();
      bool ueber_zeit = false;
      auto samples = ton_dekodieren(toene[i], fs::file_size(toene[i]), grundzeit, &ueber_zeit);
      if (samples && *samples) ++mit_ton;
      if (ueber_zeit) ++zu_spaet;
      if (!samples) fehler_text[i] = samples.error();
    });
    std::string erster;
    for (const auto& f : fehler_text)
      if (erster.empty()) erster = f;
    zeile({{"bench", "tools_under_load"}, {"part", "ffmpeg_sound"}, {"cpus", last.cpus()},
           {"loops_per_cpu", schleifen}, {"files", toene.size()}, {"with_sound", mit_ton.load()},
           {"not_in_time", zu_spaet.load()}, {"seconds", sekunden_seit(beginn)}, {"base_limit_seconds", grund_s},
           {"error", erster}});
  }
  for (auto& t : faelschungen) t.join();
  if (argc <= 1) fs::remove_all(arbeit);
  return 0;
}
