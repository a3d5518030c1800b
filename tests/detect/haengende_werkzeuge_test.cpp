// A card of 1,000 clips whose ExifTool or ffmpeg hangs ends within about two
// of the tool's limits: the tool that ran past its limit once is not started
// again for the card. Timed, so it runs alone. On a busy machine the time a
// tool waits for a CPU doesn't count towards its limit: there the bound
// stretches by as much as the machine stretches a thread's work.
#include "detect/clips.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "detect/clip_vorlauf.h"
#include "detect/falsches_exiftool.h"
#include "detect/werkzeuge.h"
#include "medien_fixture.h"
#include "rechenanteil.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

constexpr std::size_t clips = 1000;

// A card of `clips` clips of a fifth of a second (links to one file).
void karte_machen(const test::TempOrdner& karte) {
  const auto vorbild = karte / "vorbild" / "clip.mov";
  test::clip_machen(vorbild, {}, "25", "0.2");
  for (std::size_t n = 1; n <= clips; ++n)
    std::filesystem::create_hard_link(vorbild, karte / "DCIM" / fmt::format("C{:04}.MOV", n));
  std::filesystem::remove_all(karte / "vorbild");
}

void alle_verifiziert(ClipVorlauf& vorlauf) {
  for (std::size_t n = 1; n <= clips; ++n) vorlauf.verifiziert(fmt::format("DCIM/C{:04}.MOV", n));
}

double sekunden(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

class HaengendeWerkzeuge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    karte_ = new test::TempOrdner;
    std::filesystem::create_directories(*karte_ / "DCIM");
    karte_machen(*karte_);
  }
  static void TearDownTestSuite() {
    delete karte_;
    karte_ = nullptr;
  }
  static test::TempOrdner* karte_;
};
test::TempOrdner* HaengendeWerkzeuge::karte_ = nullptr;

// An ExifTool that hangs while the card is read ahead during its copy: its
// first runs wait out their limit, no other starts, and the clip list starts
// none for the files left; every clip is without metadata, and the tile is
// told so.
TEST_F(HaengendeWerkzeuge, AnExiftoolThatHangsEndsTheCardWithinTwoLimits) {
  test::TempOrdner werkzeug, vorschau;
  const std::chrono::milliseconds grundzeit(2000);
  const std::size_t stapel = 50;
  const ProzessBefehl exiftool{test::falsches_exiftool(werkzeug, test::Fehlverhalten::haengt).string(), {}};
  // A run hangs once it has answered nothing for its base limit, however many files it has.
  const auto grenze = exiftool_grenzen(stapel, grundzeit).stille;
  // One limit the tools sleep out, and one for the rest: starting them and
  // reading the card, which take this many times longer on a busy machine.
  const double faktor = test::cpu_anteil_kehrwert(std::chrono::milliseconds(500));
  const auto frist = grenze + std::chrono::duration_cast<std::chrono::milliseconds>(grenze * faktor);
  const auto beginn = std::chrono::steady_clock::now();
  ClipVorlauf vorlauf(karte_->pfad(), exiftool, 2, stapel, grundzeit);
  alle_verifiziert(vorlauf);
  vorlauf.kopie_durch();
  ClipsStand letzter;
  auto gelesen = clips_lesen(karte_->pfad(), vorschau.pfad(), system_dateisystem(),
                             {.prozesse = 2, .exiftool = exiftool, .vorlauf = &vorlauf, .grundzeit = grundzeit,
                              .melden = [&](const ClipsStand& s) { letzter = s; }});
  const auto dauer = std::chrono::steady_clock::now() - beginn;
  std::fprintf(stderr,
               "%zu clips, ExifTool hangs: %.2f s (a run's limit %.2f s, a thread taking %.2f times its CPU time), "
               "%zu ExifTool started\n",
               gelesen.size(), sekunden(dauer), sekunden(grenze), faktor, test::gestartete(werkzeug).size());
  ASSERT_EQ(gelesen.size(), clips);
  EXPECT_LT(dauer, frist);
  EXPECT_EQ(letzter.ohne_metadaten, clips);
  EXPECT_EQ(letzter.gelesen, clips);
  EXPECT_TRUE(vorlauf.werkzeuge().exiftool_gesperrt());
  // One ExifTool kept running per thread of the reading ahead, none after.
  EXPECT_LE(test::gestartete(werkzeug).size(), 2u);
  EXPECT_EQ(test::uebrig_nach(test::gestartete(werkzeug), std::chrono::seconds(5)), std::vector<pid_t>{});
}

// An ffmpeg that hangs (and leaves a child of its own behind): its first
// runs, side by side, wait out their limit, no other starts; every video clip
// is without a thumbnail and the tile is told how many; nothing of any run is
// left 5 s later.
TEST_F(HaengendeWerkzeuge, AnFfmpegThatHangsEndsTheCardWithinTwoLimits) {
  test::TempOrdner werkzeug, vorschau;
  // The real ExifTool reads the clips first under the same base limit: it has to start within it.
  const std::chrono::milliseconds grundzeit(10000);
  const auto pids = werkzeug / "pids";
  const auto ffmpeg = werkzeug.datei(
      "ffmpeg", fmt::format("#!/bin/sh\nsleep 1000 &\necho $! >>'{0}'\necho $$ >>'{0}'\nexec sleep 600\n",
                            pids.string()));
  ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
  const std::string pfad = std::getenv("PATH");
  ::setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
  std::optional<std::chrono::steady_clock::time_point> metadaten_gelesen;
  ClipsStand letzter;
  auto gelesen = clips_lesen(karte_->pfad(), vorschau.pfad(), system_dateisystem(),
                             {.prozesse = 4, .grundzeit = grundzeit, .melden = [&](const ClipsStand& s) {
                                if (s.vorschauen_gesamt > 0 && !metadaten_gelesen)
                                  metadaten_gelesen = std::chrono::steady_clock::now();
                                letzter = s;
                              }});
  const auto ende = std::chrono::steady_clock::now();
  ::setenv("PATH", pfad.c_str(), 1);
  ASSERT_EQ(gelesen.size(), clips);
  ASSERT_TRUE(metadaten_gelesen) << "no clip to make a thumbnail of";
  const auto dauer = ende - *metadaten_gelesen;
  const auto gestartet = test::gestartete(werkzeug);
  std::fprintf(stderr, "%zu clips, ffmpeg hangs: %.2f s after the metadata (a run's limit %.2f s), %zu ffmpeg started\n",
               gelesen.size(), sekunden(dauer), sekunden(grundzeit), gestartet.size() / 2);
  EXPECT_LT(dauer, 2 * vorschau_grenzen(grundzeit).zeit);
  EXPECT_EQ(letzter.ohne_metadaten, 0u);
  EXPECT_EQ(letzter.vorschauen_gesamt, clips);
  EXPECT_EQ(letzter.vorschauen, clips);
  EXPECT_EQ(letzter.ohne_vorschau, clips);
  EXPECT_TRUE(std::ranges::none_of(gelesen, [](const Clip& c) { return c.vorschau.has_value(); }));
  EXPECT_TRUE(std::ranges::all_of(gelesen, [](const Clip& c) { return c.dauer > 0; }));
  // At most one run a thread: two processes each (ffmpeg and what it left).
  EXPECT_LE(gestartet.size(), 2u * 4);
  EXPECT_EQ(test::uebrig_nach(gestartet, std::chrono::seconds(5)), std::vector<pid_t>{});
}

}  // namespace
}  // namespace ovrel
