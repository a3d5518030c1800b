/*
 * Checks that mitteilen gives every message to the companion callback, before the desktop
 * notification and whether or not one is sent. The desktop notification is sent only when
 * notifications are switched on, but the test command sends one even when they are off.
 */
#include "app/dienste/mitteilen.h"

#include <gtest/gtest.h>

#include "app/befehl_fixture.h"

namespace ovrel {
namespace {

using Paar = std::pair<std::string, std::string>;

TEST(Mitteilen, TheCompanionLinkAlwaysGetsItFirstTheDesktopOnlyWhenSwitchedOn) {
  test::BefehlFixture f;
  std::vector<Paar> companion;
  auto weg = [&](const std::string& t, const std::string& b) {
    companion.emplace_back(t, b);
    // This runs inside the callback, so a smaller desktop count shows that the companion got the
    // message first.
    EXPECT_TRUE(f.anwendung.mitteilungen.size() < companion.size());
  };
  mitteilen(*f.app, f.anwendung, "Card saved", "A001", weg);
  EXPECT_TRUE(f.anwendung.mitteilungen.empty()) << "notifications are off by default";

  f.app->config.sperren()->notifications = true;
  mitteilen(*f.app, f.anwendung, "", "", weg);
  // A failing desktop service does not stop the companion call, and the test application still
  // records the message.
  f.anwendung.mitteilung_fehler = "no service";
  mitteilen(*f.app, f.anwendung, "Card failed", "B002", weg);
  EXPECT_EQ(companion, (std::vector<Paar>{{"Card saved", "A001"}, {"", ""}, {"Card failed", "B002"}}));
  EXPECT_EQ(f.anwendung.mitteilungen, (std::vector<Paar>{{"", ""}, {"Card failed", "B002"}}));
}

TEST(Mitteilen, TheTestNotificationIgnoresTheSwitchAndAnswersTheServicesError) {
  test::BefehlFixture f;
  EXPECT_EQ(f.rufen("mitteilung_test"), test::ok("null"));
  EXPECT_EQ(f.anwendung.mitteilungen,
            (std::vector<Paar>{{"Notifications are on",
                                "ovrel will let you know when cards are verified or need attention."}}));
  f.anwendung.mitteilung_fehler = "The name org.freedesktop.Notifications was not provided by any .service files";
  EXPECT_EQ(f.rufen("mitteilung_test"), test::fehler(*f.anwendung.mitteilung_fehler));
}

}  // namespace
}  // namespace ovrel
