/*
 * Tests how the sign-in redirect reaches the app. deep_link_empfangen takes a JSON array payload,
 * sends the first entry that uses the redirect scheme into the sender of the global
 * anmeldung_kanal(), and calls the show-window callback. For each test, the fixture puts its own
 * channel in that global slot under the slot's lock and clears it afterwards. The file also checks
 * ist_absolute_url, and checks that the packaged desktop entry registers the scheme.
 */
#include "frameio/anmeldung.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ovrel {
namespace {

const std::string schema(anmelde_schema);

struct Anmeldung : ::testing::Test {
  // Each test gets a fresh channel. It is held by shared_ptr, so the test can still drain it after
  // TearDown has cleared the global slot.
  std::shared_ptr<AnmeldeKanal> kanal = std::make_shared<AnmeldeKanal>(16);
  // Counts calls to the show-window callback passed by rufen.
  int gezeigt = 0;

  void SetUp() override {
    // The global sender is only swapped under the slot's own lock, in both SetUp and TearDown.
    std::lock_guard l(anmeldung_kanal().sperre);
    anmeldung_kanal().sender = kanal;
  }
  void TearDown() override {
    std::lock_guard l(anmeldung_kanal().sperre);
    anmeldung_kanal().sender.reset();
  }

  std::vector<std::string> empfangen() {
    // The channel is closed first, so the receive loop stops once the queued URLs are read.
    kanal->schliessen();
    std::vector<std::string> aus;
    while (auto url = kanal->empfangen()) aus.push_back(*url);
    return aus;
  }
  void rufen(const std::string& nutzlast) {
    deep_link_empfangen(nutzlast, [this] { ++gezeigt; });
  }
};

TEST_F(Anmeldung, TheFirstRedirectIsForwardedAndTheWindowShown) {
  // Only the code=1 redirect must arrive. The leading https entry is passed over, and the second
  // redirect is not forwarded.
  rufen(R"(["https://example.com/x",")" + schema + R"(:/callback?code=1",")" + schema + R"(:/callback?code=2"])");
  EXPECT_EQ(empfangen(), (std::vector<std::string>{schema + ":/callback?code=1"}));
  EXPECT_EQ(gezeigt, 1);
}

TEST_F(Anmeldung, OtherEventsAreDropped) {
  // A valid redirect is still dropped when another entry is not an absolute URL or is not a
  // string. An object instead of an array, a foreign scheme and truncated JSON are dropped too.
  for (std::string nutzlast : {std::string(R"(["https://example.com/x"])"),
                               R"(["kein url",")" + schema + R"(:/callback"])",
                               R"([")" + schema + R"(:/callback", 5])",
                               R"({"url":")" + schema + R"(:/callback"})",
                               std::string(R"(["adobe+0000:/callback"])"),
                               std::string("[")}) {
    SCOPED_TRACE(nutzlast);
    rufen(nutzlast);
  }
  EXPECT_TRUE(empfangen().empty());
  EXPECT_EQ(gezeigt, 0);
}

TEST_F(Anmeldung, WithoutAReceiverTheWindowIsStillShown) {
  // Clearing the sender early leaves no receiver, but the window still opens. The second TearDown
  // at the end only resets an empty pointer.
  TearDown();
  rufen(R"([")" + schema + R"(:/callback?code=1"])");
  EXPECT_EQ(gezeigt, 1);
}

// A scheme must start with a letter and hold no spaces. http(s) needs a non-empty host after "//",
// while mailto and file forms are accepted.
TEST(AbsoluteUrl, SchemesAndHosts) {
  EXPECT_TRUE(ist_absolute_url("https://example.com"));
  EXPECT_TRUE(ist_absolute_url("mailto:a@b"));
  EXPECT_TRUE(ist_absolute_url("file:///tmp/x"));
  EXPECT_FALSE(ist_absolute_url("https://"));
  EXPECT_FALSE(ist_absolute_url("http:/x"));
  EXPECT_FALSE(ist_absolute_url("/relative"));
  EXPECT_FALSE(ist_absolute_url("1abc:x"));
  EXPECT_FALSE(ist_absolute_url("a b:x"));
}

TEST(AnmeldeSchema, TheDesktopEntryRegistersTheRedirectScheme) {
  // Pins the scheme's length at 46 characters.
  EXPECT_EQ(schema.size(), 46u);
  std::ifstream datei(OVREL_SOURCE_DIR "/packaging/de.halvenstrom.ovrel.desktop");
  std::stringstream text;
  text << datei.rdbuf();
  // The scheme must be a handler line of its own. Exec must pass %u, so the redirect URL arrives
  // as an argument.
  EXPECT_NE(text.str().find("\nMimeType=x-scheme-handler/" + schema + ";\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\nExec=ovrel %u\n"), std::string::npos);
}

}  // namespace
}  // namespace ovrel
