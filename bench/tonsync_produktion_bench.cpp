// Sound sync late in a production: N earlier picture cards (3 clips of 3 s
// each, with timecode), a recorder card after every tenth (2 broadcast WAVs
// of 20 s with a bext start), ten picture cards and one recorder card per
// shoot day. Then a new day: a picture card arrives, its recorder card, and
// a second picture card; each one's sync is timed. On every day two clips
// of a card lie in the recorder's files by timecode, the third doesn't and
// goes to waveform matching, where it finds nothing.
//
// With --aufbau the last earlier card goes through its sync first, which
// leaves in the data folder what later runs build on (each card's own sync
// would have left it as the card arrived; a run after an update makes it
// for all earlier cards at once, as here); without it the log just lists
// the cards.
//
// ffmpeg's decodes are counted through a stand-in ahead of it on PATH. Peak
// memory is the process's highest resident size during each timed sync
// (the mark is reset before it), beside the resident size it started from. Prints one JSON line.
//
//   tonsync_produktion_bench N [--aufbau] [WORKDIR]   (a kept WORKDIR keeps the media for the next run)

#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/parallel.h"
#include "bench_hilfen.h"
#include "log/logbuch.h"
#include "platform/prozess.h"
#include "platform/prozess_kosten.h"
#include "platform/suchpfad.h"
#include "tonsync/ton_sync.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using bench::Stumm;
using bench::sekunden_seit;

std::string echtes_ffmpeg;

bool ffmpeg(std::vector<std::string> argumente) {
  argumente.insert(argumente.begin(), {"-loglevel", "error", "-y"});
  auto lauf = prozess_ausfuehren({echtes_ffmpeg, std::move(argumente)});
  if (lauf && lauf->exit_code == 0) return true;
  std::cerr << "ffmpeg failed: " << (lauf ? lauf->fehlerausgabe : lauf.error()) << "\n";
  return false;
}

std::string tag_text(int tag) {
  static const int monatstage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int monat = 0;
  while (tag >= monatstage[monat % 12]) tag -= monatstage[monat++ % 12];
  return fmt::format("{:04}-{:02}-{:02}", 2024 + monat / 12, monat % 12 + 1, tag + 1);
}

// Two recorder files from 10:00:00 and 10:01:00 of 20 s each.
bool rekorder_machen(const fs::path& ordner, int tag, int seed) {
  fs::create_directories(ordner);
  for (int i = 0; i < 2; ++i)
    if (!ffmpeg({"-f", "lavfi", "-i", fmt::format("anoisesrc=d=20:c=pink:r=48000:a=0.5:seed={}", seed + i), "-c:a",
                 "pcm_s24le", "-write_bext", "1", "-metadata", fmt::format("time_reference={}", (36000 + 60 * i) * 48000),
                 "-metadata", "origination_date=" + tag_text(tag), "-f", "wav",
                 "file:" + (ordner / fmt::format("REC{:03}.WAV", i + 1)).string()}))
      return false;
  return true;
}

// Clips at 10:00:05 and 10:01:05 (inside the recorder's files) and 10:30:00 (outside).
bool clips_machen(const fs::path& ordner, int tag, int seed) {
  fs::create_directories(ordner / "CLIP");
  const char* timecodes[] = {"10:00:05:00", "10:01:05:00", "10:30:00:00"};
  for (int i = 0; i < 3; ++i)
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=3", "-f", "lavfi", "-i",
                 fmt::format("anoisesrc=d=3:c=pink:r=48000:a=0.5:seed={}", seed + i), "-map", "0:v", "-map", "1:a",
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2",
                 "-timecode", timecodes[i], "-metadata", "creation_time=" + tag_text(tag) + "T10:00:00Z",
                 "file:" + (ordner / fmt::format("CLIP/C{:04}.mov", i + 1)).string()}))
      return false;
  return true;
}

void verlinken(const fs::path& vorlage, const fs::path& ziel) {
  fs::create_directories(ziel);
  for (auto& e : fs::recursive_directory_iterator(vorlage)) {
    auto rel = e.path().lexically_relative(vorlage);
    if (e.is_directory())
      fs::create_directories(ziel / rel);
    else
      fs::create_hard_link(e.path(), ziel / rel);
  }
}

Entry eintrag(const fs::path& ordner, bool rekorder, int nr) {
  Entry e;
  e.production = "Bench";
  e.status = Kartenstatus::verifiziert();
  e.dest_a = ordner.string();
  e.fingerprint = fmt::format("{:016x}", nr);
  if (rekorder)
    for (int i = 1; i <= 2; ++i) e.clips.push_back(Clip{.name = fmt::format("REC{:03}.WAV", i)});
  else
    for (int i = 1; i <= 3; ++i) e.clips.push_back(Clip{.name = fmt::format("CLIP/C{:04}.mov", i)});
  return e;
}

std::size_t zeilen(const fs::path& datei) {
  std::ifstream f(datei);
  std::size_t n = 0;
  for (std::string z; std::getline(f, z);) n += z.find("s16le") != std::string::npos;
  return n;
}

// Memory freed so far goes back to the system, then the peak starts again from here.
void hoechststand_zuruecksetzen() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tonsync_produktion_bench N [--aufbau] [WORKDIR]\n";
    return 2;
  }
  const int n = std::atoi(argv[1]);
  bool aufbau = false;
  fs::path arbeit;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--aufbau")
      aufbau = true;
    else
      arbeit = argv[i];
  }
  const bool behalten = !arbeit.empty();
  if (arbeit.empty()) arbeit = fs::temp_directory_path() / fmt::format("ovrel-tonsync-produktion-{:08x}", std::random_device{}());
  auto echt = im_suchpfad_finden("ffmpeg");
  if (!echt) {
    std::cerr << "ffmpeg not found\n";
    return 1;
  }
  echtes_ffmpeg = echt->string();
  const int tage = (n + 9) / 10;
  // The media of a kept WORKDIR are made once; the production and the data folder each time.
  fs::path medien = arbeit / fmt::format("Vorlagen-{}", n), prod = arbeit / "Bench", daten = arbeit / "Daten";
  fs::remove_all(prod);
  fs::remove_all(daten);
  fs::remove_all(arbeit / "Videos");
  fs::create_directories(daten);

  if (!fs::exists(medien / "fertig")) {
    std::cerr << fmt::format("making the media of {} earlier days and the new one …\n", tage);
    std::atomic<bool> fehler{false};
    parallel_fuer(static_cast<std::size_t>(tage) + 1, [&](std::size_t t) {
      int tag = static_cast<int>(t);
      if (!rekorder_machen(medien / fmt::format("T{}/Ton", tag), tag, 1000 + 10 * tag) ||
          !clips_machen(medien / fmt::format("T{}/Bild", tag), tag, 50000 + 10 * tag))
        fehler = true;
    });
    if (fehler || !clips_machen(medien / fmt::format("T{}/Bild2", tage), tage, 90000)) return 1;
    std::ofstream(medien / "fertig");
  }

  // The earlier cards, day by day: ten picture cards (fewer on the last day) and a recorder card.
  std::vector<std::vector<Entry>> tageskarten(tage);
  int nr = 0;
  for (int tag = 0, bild = 0; tag < tage; ++tag) {
    for (int k = 0; k < 10 && bild < n; ++k, ++bild) {
      auto ordner = prod / fmt::format("Cam/Cam_Card {:04}", bild + 1);
      verlinken(medien / fmt::format("T{}/Bild", tag), ordner);
      tageskarten[tag].push_back(eintrag(ordner, false, nr++));
    }
    auto ordner = prod / fmt::format("Ton/Ton_Card {:04}", tag + 1);
    verlinken(medien / fmt::format("T{}/Ton", tag), ordner);
    tageskarten[tag].push_back(eintrag(ordner, true, nr++));
  }
  std::vector<Entry> alle;
  for (auto& t : tageskarten) alle.insert(alle.end(), t.begin(), t.end());
  Nachgeladen<Logbuch> log;
  log.liefern(alle);
  Stumm stumm;
  const Kartenlog kartenlog{log, daten / "log.json"};

  double aufbau_sekunden = 0;
  if (aufbau) {
    std::cerr << "syncing the last earlier card …\n";
    auto start = std::chrono::steady_clock::now();
    if (!alle.empty())
      ton_sync(kartenlog, stumm, "Bench", true, alle.back().dest_a, "Card", arbeit / "Videos", system_dateisystem());
    aufbau_sekunden = sekunden_seit(start);
  }

  // ffmpeg's decodes from here on go through a stand-in that counts them.
  fs::create_directories(arbeit / "pfad");
  {
    std::ofstream skript(arbeit / "pfad/ffmpeg");
    skript << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (arbeit / "pfad/laeufe").string() << "'\nexec '"
           << echtes_ffmpeg << "' \"$@\"\n";
  }
  fs::permissions(arbeit / "pfad/ffmpeg", fs::perms::owner_all);
  setenv("PATH", ((arbeit / "pfad").string() + ":" + std::getenv("PATH")).c_str(), 1);

  struct Ankunft {
    const char* name;
    fs::path vorlage;
    fs::path ordner;
    bool rekorder;
  };
  const std::vector<Ankunft> ankuenfte = {
      {"picture_before_sound", medien / fmt::format("T{}/Bild", tage), prod / "Cam/Cam_Card new1", false},
      {"sound", medien / fmt::format("T{}/Ton", tage), prod / "Ton/Ton_Card new", true},
      {"picture_after_sound", medien / fmt::format("T{}/Bild2", tage), prod / "Cam/Cam_Card new2", false}};
  nlohmann::ordered_json ergebnis;
  ergebnis["earlier_picture_cards"] = n;
  ergebnis["earlier_sound_cards"] = tage;
  if (aufbau) ergebnis["build_seconds"] = aufbau_sekunden;
  alle = {};
  tageskarten = {};
  for (const auto& a : ankuenfte) {
    verlinken(a.vorlage, a.ordner);
    log.sperren()->anhaengen(eintrag(a.ordner, a.rekorder, nr++));
    fs::remove(arbeit / "pfad/laeufe");
    hoechststand_zuruecksetzen();
    const double vorher_mib = static_cast<double>(spitzen_speicher()) / (1024.0 * 1024.0);
    // Meanwhile another thread takes the log lock every millisecond, as a
    // card's save or the page's snapshot would: its longest wait.
    std::atomic<bool> fertig{false};
    double laengste_wartezeit = 0;
    std::thread wartender([&] {
      while (!fertig) {
        auto t = std::chrono::steady_clock::now();
        { auto gesperrt = log.sperren(); }
        laengste_wartezeit = std::max(laengste_wartezeit, sekunden_seit(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    auto start = std::chrono::steady_clock::now();
    ton_sync(kartenlog, stumm, "Bench", true, a.ordner, "New Card", arbeit / "Videos", system_dateisystem());
    double sekunden = sekunden_seit(start);
    fertig = true;
    wartender.join();
    std::size_t treffer = 0;
    for (auto& e : *log.sperren())
      if (e.dest_a.starts_with((prod / "Cam/Cam_Card new").string()))
        for (auto& c : e.clips) treffer += c.sync.empty() ? 0 : 1;
    ergebnis[a.name] = {{"seconds", sekunden},
                        {"decodes", zeilen(arbeit / "pfad/laeufe")},
                        {"clips_synced_today", treffer},
                        {"log_lock_longest_wait_ms", laengste_wartezeit * 1000},
                        {"rss_before_mib", vorher_mib},
                        {"peak_rss_mib", static_cast<double>(spitzen_speicher()) / (1024.0 * 1024.0)}};
  }
  std::cout << ergebnis.dump() << std::endl;
  if (!behalten) fs::remove_all(arbeit);
  return 0;
}
