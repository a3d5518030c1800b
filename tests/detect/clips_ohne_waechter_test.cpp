// The clips of a card while the guard that ends the tools with the program
// doesn't read (stopped): telling it of each tool run never holds a run up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "detect/clips.h"
#include "detect/werkzeuge.h"
#include "medien_fixture.h"
#include "pid_raum.h"
#include "platform/dateien.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// 400 clips, each thumbnail made by an ffmpeg that starts a process of its
// own, with the guard stopped: the list ends, every clip with its thumbnail.
TEST(ClipsOhneWaechter, AStoppedGuardHoldsNoThumbnailUp) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  test::TempOrdner karte, vorschau, werkzeug;
  test::clip_machen(karte / "A000.mov", {}, "25", "0.2");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  constexpr int anzahl = 400;
  for (int i = 1; i < anzahl; ++i)
    std::filesystem::copy_file(karte / "A000.mov", karte / fmt::format("A{:03}.mov", i));
  const auto ffmpeg = werkzeug.datei("ffmpeg", "#!/bin/sh\n/bin/true &\nfor a; do ziel=$a; done\n: > \"${ziel#file:}\"\nwait\n");
  ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));  // this process's guard runs
  const auto waechter = test::waechter();
  ASSERT_EQ(waechter.size(), 1u);
  const pid_t gestoppt = *waechter.begin();
  ASSERT_EQ(::kill(gestoppt, SIGSTOP), 0);
  const std::string pfad = std::getenv("PATH");
  ::setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
  const auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem(), {.prozesse = 4});
  ::setenv("PATH", pfad.c_str(), 1);
  ::kill(gestoppt, SIGCONT);
  ASSERT_EQ(clips.size(), static_cast<std::size_t>(anzahl));
  for (std::size_t i = 0; i < clips.size(); ++i)
    EXPECT_EQ(clips[i].vorschau, fmt::format("{:04}.jpg", i)) << clips[i].name;
}

}  // namespace
}  // namespace ovrel
