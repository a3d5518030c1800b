#include "update/updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "temp_ordner.h"

#include "lokaler_server.h"
#include "minisign_schluessel.h"

namespace ovrel {
namespace {

// A feed whose manifest and package lie behind redirections: "/latest.json"
// and "/paket" redirect to `manifest_ziel` and `paket_ziel`.
class UpdaterWeiterleitung : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    s.Get("/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      res.set_redirect(manifest_ziel);
    });
    s.Get("/paket", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      res.set_redirect(paket_ziel, 307);
    });
    s.Get("/cdn/latest.json", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      res.set_content(R"({"version":"0.58.0","platforms":{")" + std::string(update_plattform()) + R"(":{"url":")" +
                          server.adresse("/paket") + R"(","signature":")" + base64(signatur) + R"("}}})",
                      "application/json");
    });
    s.Get("/cdn/paket", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      res.set_content(paket, "application/octet-stream");
    });
    server.starten();
    signatur = paar.signieren(paket, false, "ovrel 0.58.0");
    manifest_ziel = server.adresse("/cdn/latest.json");
    paket_ziel = "/cdn/paket";
  }

  void merken(const httplib::Request& req) {
    std::lock_guard lock(m);
    pfade.push_back(req.path);
    if (req.has_header("Authorization")) autorisiert.push_back(req.path);
  }

  Updater updater() const {
    return *Updater::bauen({server.adresse("/latest.json"), paar.oeffentlich_base64()}, "0.57.0");
  }

  test::LokalerServer server;
  test::MinisignSchluessel paar;
  test::TempOrdner ordner;
  const std::string paket = "#!/bin/sh\necho 0.58.0\n";
  std::string signatur, manifest_ziel, paket_ziel;
  std::mutex m;
  std::vector<std::string> pfade, autorisiert;
};

TEST_F(UpdaterWeiterleitung, TheCheckAndTheDownloadFollowRedirections) {
  auto programm = ordner.datei("ovrel", "alt");
  // An earlier download cut off goes before this one starts.
  const auto rest = ordner.datei(".ovrel.update-00000000deadbeef", "half");
  auto release = updater().pruefen();
  ASSERT_TRUE(release.has_value()) << release.error();
  ASSERT_TRUE(release->has_value());
  auto ersatz = updater().herunterladen(**release, system_dateisystem(), programm);
  ASSERT_TRUE(ersatz.has_value()) << ersatz.error();
  EXPECT_FALSE(std::filesystem::exists(rest));
  ASSERT_TRUE(ersatz->einsetzen());
  EXPECT_EQ(test::lesen(programm), paket);
  EXPECT_EQ(pfade, (std::vector<std::string>{"/latest.json", "/cdn/latest.json", "/paket", "/cdn/paket"}));
}

TEST_F(UpdaterWeiterleitung, ARedirectionToAnAddressWithAUserIsRefused) {
  const std::string port = std::to_string(server.port());
  auto programm = ordner.datei("ovrel", "alt");
  manifest_ziel = "http://u:secret@127.0.0.1:" + port + "/cdn/latest.json";
  EXPECT_EQ(updater().pruefen().error(),
            "Could not check for updates: the redirect is refused: the address holds a user name or password");

  Release release{"0.58.0", std::nullopt, server.adresse("/paket"), base64(signatur), 1 << 20};
  paket_ziel = "http://u:secret@127.0.0.1:" + port + "/cdn/paket";
  EXPECT_EQ(updater().herunterladen(release, system_dateisystem(), programm).error(),
            "Could not download the update: the redirect is refused: the address holds a user name or password");
  EXPECT_EQ(test::lesen(programm), "alt");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner.pfad()), {}), 1);
  std::lock_guard lock(m);
  EXPECT_EQ(pfade, (std::vector<std::string>{"/latest.json", "/paket"}));
  EXPECT_TRUE(autorisiert.empty());
}

TEST_F(UpdaterWeiterleitung, AnEndlessChainOfRedirectionsStops) {
  manifest_ziel = "/latest.json";
  EXPECT_EQ(updater().pruefen().error(), "Could not check for updates: the server redirected more than 5 times");
  EXPECT_EQ(pfade.size(), 6u);
}

TEST(Updater, ARunningVersionThatIsNoVersionCannotBuildIt) {
  test::MinisignSchluessel paar;
  auto u = Updater::bauen({"https://example.org/update/latest.json", paar.oeffentlich_base64()}, "dev");
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(u.error(), "The running version dev is no semantic version");
}

}  // namespace
}  // namespace ovrel
