// Sound sync of a camera card of 20 one-minute clips against a recorder card
// of 5 ten-minute files, all made with ffmpeg at the start (the clips carry no
// timecode, so every one goes through waveform matching). Prints one JSON
// line: the run's seconds, peak memory, the matches found, and how long
// decoding alone takes (every file decoded once on all cores) as a share of
// the run.
//
//   tonsync_bench [WORKDIR]    (default: a new folder in the temporary folder)

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <nlohmann/json.hpp>

#include "bench_hilfen.h"
#include "base/ereignisse.h"
#include "base/parallel.h"
#include "platform/prozess.h"
#include "platform/prozess_kosten.h"
#include "tonsync/huellkurve.h"
#include "tonsync/ton_sync.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::Stumm;
using bench::sekunden_seit;

// Puts "-loglevel error -y" first, so ffmpeg prints only errors and overwrites an existing output.
// It counts as success only when the process ran and exited with 0. Otherwise it prints ffmpeg's
// error output, or the reason the process could not start.
bool ffmpeg(std::vector<std::string> argumente) {
  argumente.insert(argumente.begin(), {"-loglevel", "error", "-y"});
  auto lauf = prozess_ausfuehren({"ffmpeg", std::move(argumente)});
  if (lauf && lauf->exit_code == 0) return true;
  std::cerr << "ffmpeg failed: " << (lauf ? lauf->fehlerausgabe : lauf.error()) << "\n";
  return false;
}

// With eval=frame the gain is recomputed on every frame as 0.2 plus 0.8 times a value in [0, 1],
// so it stays between 0.2 and 1.0. This gives the pink noise a loudness that changes over time.
const std::string pegel = "volume='0.2+0.8*abs(sin(2.1*t)*sin(5.3*t))':eval=frame";

}  // namespace

int main(int argc, char** argv) {
  // Without an argument, a fresh folder with a random 8-hex-digit suffix is used and removed at
  // the end. A given folder is kept.
  fs::path arbeit = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / fmt::format("ovrel-tonsync-bench-{:08x}", std::random_device{}());
  fs::path ton = arbeit / "Bench/Ton/Ton_Card 01", bild = arbeit / "Bench/Cam/Cam_Card 01";
  fs::create_directories(ton);
  fs::create_directories(bild / "CLIP");

  std::cerr << "making 5 recorder files of 10 minutes and 20 clips of 1 minute …\n";
  // Slots 0–4 hold recorder failures and slots 5–24 hold clip failures. Each parallel task writes
  // only its own slot, so no lock is needed.
  std::vector<std::string> fehler(25);
  parallel_fuer(5, [&](std::size_t i) {
    // The seed 11 + i gives every recorder file its own noise.
    if (!ffmpeg({"-f", "lavfi", "-i", fmt::format("anoisesrc=d=600:c=pink:r=48000:a=0.5:seed={}", 11 + i), "-af",
                 pegel, "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "origination_date=2024-05-17", "-f",
                 "wav", "file:" + (ton / fmt::format("REC{:03}.WAV", i + 1)).string()}))
      fehler[i] = "recorder";
  });
  parallel_fuer(20, [&](std::size_t i) {
    // Clips share recorder files round-robin: clips 0, 5, 10 and 15 take their sound from REC001.
    auto quelle = ton / fmt::format("REC{:03}.WAV", i % 5 + 1);
    // A clip starts 20.123 + 26.5·i seconds into its recorder file. The last clip (i = 19) starts
    // at 523.623 s and ends at 583.623 s, still inside the 600 s file.
    double ab = 20.0 + 26.5 * static_cast<double>(i) + 0.123;
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=60", "-ss", fmt::format("{:.3f}", ab), "-t",
                 "60", "-i", "file:" + quelle.string(), "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-metadata",
                 "creation_time=2024-05-17T10:00:00Z", "file:" + (bild / fmt::format("CLIP/C{:04}.mov", i + 1)).string()}))
      fehler[5 + i] = "clip";
  });
  // Any failed file ends the run with exit code 1 before syncing.
  for (auto& f : fehler)
    if (!f.empty()) return 1;

  // Entry 0 is the recorder card with no clips listed. Entry 1 is the camera card, listing its 20
  // clips by their path relative to the card.
  std::vector<Entry> eintraege(2);
  eintraege[0].production = eintraege[1].production = "Bench";
  eintraege[0].status = eintraege[1].status = Kartenstatus::verifiziert();
  eintraege[0].dest_a = ton.string();
  eintraege[1].dest_a = bild.string();
  for (int i = 1; i <= 20; ++i) eintraege[1].clips.push_back(Clip{.name = fmt::format("CLIP/C{:04}.mov", i)});

  Stumm stumm;
  auto start = std::chrono::steady_clock::now();
  Nachgeladen<Logbuch> log;
  log.liefern(eintraege);
  ton_sync({log, arbeit / "log.json"}, stumm, "Bench", true, bild, "Cam Card 01", arbeit / "Videos", system_dateisystem());
  double sekunden = sekunden_seit(start);
  auto speicher = spitzen_speicher();
  std::size_t treffer = 0;
  const Logbuch danach = log.kopie();
  // A match is a clip whose sync field is non-empty in a copy of the log taken after the run.
  for (const Clip& c : danach[1].clips) treffer += c.sync.empty() ? 0 : 1;

  std::vector<fs::path> alle;
  // Collects every regular file under Bench, recorder files and clips alike, for the decode-only
  // pass.
  for (auto& e : fs::recursive_directory_iterator(arbeit / "Bench"))
    if (e.is_regular_file()) alle.push_back(e.path());
  start = std::chrono::steady_clock::now();
  // The decoded audio is thrown away; only the time counts.
  parallel_fuer(alle.size(), [&](std::size_t i) { (void)ton_extrahieren(alle[i]); });
  double dekodieren = sekunden_seit(start);

  nlohmann::ordered_json ergebnis;
  ergebnis["clips"] = 20;
  ergebnis["sound_files"] = 5;
  ergebnis["matches"] = treffer;
  ergebnis["seconds"] = sekunden;
  ergebnis["decode_seconds"] = dekodieren;
  ergebnis["decode_share"] = sekunden > 0 ? dekodieren / sekunden : 0.0;
  ergebnis["peak_rss_mib"] = static_cast<double>(speicher) / (1024.0 * 1024.0);
  std::cout << ergebnis.dump() << std::endl;
  // Only a folder the bench made itself is removed.
  if (argc <= 1) fs::remove_all(arbeit);
  return 0;
}
