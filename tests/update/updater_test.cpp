#include "update/updater.h"

#include <gtest/gtest.h>

#include <atomic>

#include "lokaler_server.h"
#include "minisign_schluessel.h"

namespace ovrel {
namespace {

TEST(Updater, RedirectionsAreFollowedOnlyToHttps) {
  test::LokalerServer server;
  std::atomic<int> ziel_abgerufen = 0;
  server.server().Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.adresse("/woanders.json"));
  });
  server.server().Get("/woanders.json", [&](const httplib::Request&, httplib::Response& res) {
    ++ziel_abgerufen;
    res.set_content(R"({"version":"9.0.0"})", "application/json");
  });
  server.starten();
  test::MinisignSchluessel paar;
  auto updater = Updater::bauen({server.adresse("/latest.json"), paar.oeffentlich_base64()}, "0.57.0");
  ASSERT_TRUE(updater.has_value()) << updater.error();
  auto r = updater->pruefen();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Could not check for updates: ")) << r.error();
  EXPECT_EQ(ziel_abgerufen, 0);
}

TEST(Updater, ARunningVersionThatIsNoVersionCannotBuildIt) {
  test::MinisignSchluessel paar;
  auto u = Updater::bauen({"https://example.org/update/latest.json", paar.oeffentlich_base64()}, "dev");
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(u.error(), "The running version dev is no semantic version");
}

}  // namespace
}  // namespace ovrel
