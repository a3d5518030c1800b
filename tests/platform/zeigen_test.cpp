/*
 * Tests zeigen, which hands a path to the desktop opener, and prozess_starten beneath it. The
 * fixture puts a shell script named xdg-open first on PATH, and the script writes each argument it
 * gets on its own line, so a test can compare exactly what the opener received. Results are read
 * by polling for the script's output file, because zeigen does not wait for the opener to finish.
 */
#include "platform/zeigen.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include "platform/prozess.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Puts a fake opener first on PATH that writes its arguments to a file.
class Zeigen : public ::testing::Test {
 protected:
  Zeigen() : alter_pfad_(getenv("PATH") ? getenv("PATH") : "") {
    // The script writes to a .tmp file and then renames it, so the .args file appears only when it
    // is complete and argumente never reads half a write.
    fs::path skript = tmp.datei("bin/xdg-open",
                                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    chmod(skript.c_str(), 0755);
    setenv("PATH", ((tmp / "bin").string() + ":" + alter_pfad_).c_str(), 1);
  }
  ~Zeigen() override { setenv("PATH", alter_pfad_.c_str(), 1); }

  // The arguments the opener got, once it has run.
  std::string argumente() {
    fs::path datei = tmp / "bin/xdg-open.args";
    // Waits up to 1000 × 10 ms, which is ten seconds, for the opener to run.
    for (int i = 0; i < 1000 && !fs::exists(datei); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::lesen(datei);
  }

  test::TempOrdner tmp;
  std::string alter_pfad_;
};

TEST_F(Zeigen, HandsTheTextOverAsOneArgument) {
  ASSERT_TRUE(zeigen("/data/Card log.html; rm -rf $HOME"));
  EXPECT_EQ(argumente(), "/data/Card log.html; rm -rf $HOME\n");
}

TEST_F(Zeigen, ATextLikeAnOptionStaysAPath) {
  ASSERT_TRUE(zeigen("--help"));
  // A text starting with '-' gets './' in front, so the opener can't take it as an option.
  EXPECT_EQ(argumente(), "./--help\n");
}

TEST_F(Zeigen, MissingPathStillCountsAsStarted) {
  ASSERT_TRUE(zeigen((tmp / "does not exist").string()));
  EXPECT_EQ(argumente(), (tmp / "does not exist").string() + "\n");
}

// A bare name is looked up on PATH. A path is run as given, and its OS error is shown. 'false'
// exits with status 1 but still counts as started.
TEST(ProzessStarten, FailsOnlyWhenTheProgramCannotStart) {
  auto fehlt = prozess_starten({"ovrel-no-such-program", {}});
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error(), "ovrel-no-such-program: not found on the search path");
  auto kein_programm = prozess_starten({"/nonexistent/opener", {}});
  ASSERT_FALSE(kein_programm);
  EXPECT_EQ(kein_programm.error(), "/nonexistent/opener: No such file or directory (os error 2)");
  EXPECT_TRUE(prozess_starten({"false", {}})) << "the exit status is never looked at";
}

}  // namespace
}  // namespace ovrel
