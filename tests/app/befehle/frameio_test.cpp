/*
 * Checks the Frame.io commands against the account file frameio.json in the fixture's folder.
 * Connecting always answers that upload is coming soon, and listing projects reports no connection
 * both before and after an account is written. Choosing a project needs the file and stores its
 * root folder there.
 */
#include <gtest/gtest.h>

#include "app/befehl_fixture.h"
#include "frameio/konto.h"

namespace ovrel {
namespace {

using test::fehler;
using test::ok;

TEST(BefehleFrameio, ConnectIsComingSoonAndTheOthersWorkOnTheFile) {
  test::BefehlFixture f;
  const auto datei = f.ordner / "frameio.json";
  EXPECT_EQ(f.rufen("frameio_verbinden"), fehler("Frame.io upload is coming soon"));
  EXPECT_EQ(f.rufen("frameio_projekte"), fehler("Not connected to Frame.io"));
  EXPECT_EQ(f.rufen("frameio_projekt", {{"id", "p"}, {"name", "n"}, {"rootFolderId", "r"}}),
            fehler("Not connected to Frame.io"));

  // With an account on file, frameio_projekt succeeds while frameio_projekte still refuses.
  konto_schreiben({"", "ref", 0, "Crew", "acc", "", "", ""}, datei);
  EXPECT_EQ(f.rufen("frameio_verbinden"), fehler("Frame.io upload is coming soon"));
  EXPECT_EQ(f.rufen("frameio_projekte"), fehler("Not connected to Frame.io"));
  EXPECT_EQ(f.rufen("frameio_projekt", {{"id", "p"}, {"name", "n"}, {"rootFolderId", "r"}}), ok("null"));
  EXPECT_EQ(konto_lesen(datei)->root_folder_id, "r");
  EXPECT_EQ(f.rufen("frameio_trennen"), ok("null"));
  // A second disconnect also answers null, so disconnecting with no file left is no error.
  EXPECT_EQ(f.rufen("frameio_trennen"), ok("null"));
  EXPECT_FALSE(std::filesystem::exists(datei));
}

}  // namespace
}  // namespace ovrel
