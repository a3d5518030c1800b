#include "update/updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "platform/prozess.h"
#include "temp_ordner.h"

#include "lokaler_server.h"
#include "minisign_schluessel.h"

namespace ovrel {
namespace {

// Started with OVREL_ANDERER_START set to a program's path, this test program
// is another start of that program: it clears the update downloads left
// beside it, as the program does when it starts, and ends.
[[maybe_unused]] const bool anderer_start = [] {
  const char* programm = std::getenv("OVREL_ANDERER_START");
  if (!programm) return false;
  update_reste_entfernen(system_dateisystem(), programm);
  std::exit(0);
}();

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

// A program downloads its update from a server that holds the second half
// back; meanwhile the program starts again in another process. That start
// removes the download a run cut off, which no one holds, and leaves the
// one still being written, which then is put in place whole.
TEST(Updater, ADownloadStillBeingWrittenSurvivesAnotherStartOfTheProgram) {
  using namespace std::chrono_literals;
  test::MinisignSchluessel paar;
  test::TempOrdner ordner;
  const auto programm = ordner.datei("ovrel", "alt");
  const std::string paket = "#!/bin/sh\necho 0.58.0\n" + std::string(3 << 20, '#') + "\n";
  const std::size_t haelfte = paket.size() / 2;
  std::mutex m;
  std::condition_variable cv;
  bool halb = false, weiter = false;
  test::LokalerServer server;
  server.server().Get("/paket", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(paket.size(), "application/octet-stream",
                             [&](std::size_t von, std::size_t, httplib::DataSink& sink) {
                               if (von < haelfte) return sink.write(paket.data() + von, haelfte - von);
                               std::unique_lock lock(m);
                               halb = true;
                               cv.notify_all();
                               cv.wait_for(lock, 60s, [&] { return weiter; });
                               return sink.write(paket.data() + von, paket.size() - von);
                             });
  });
  server.starten();
  Release release{"0.58.0", std::nullopt, server.adresse("/paket"),
                  base64(paar.signieren(paket, false, "ovrel 0.58.0")), paket.size()};
  auto updater = *Updater::bauen({server.adresse("/latest.json"), paar.oeffentlich_base64()}, "0.57.0");

  std::optional<std::expected<ProgrammErsatz, std::string>> geladen;
  std::thread laden([&] { geladen.emplace(updater.herunterladen(release, system_dateisystem(), programm)); });
  bool angekommen = false;
  {
    std::unique_lock lock(m);
    angekommen = cv.wait_for(lock, 60s, [&] { return halb; });
  }
  std::vector<std::string> waehrenddessen;
  std::filesystem::path rest;
  if (angekommen) {
    rest = ordner.datei(".ovrel.update-00000000deadbeef", "cut off");
    for (const auto& e : std::filesystem::directory_iterator(ordner.pfad()))
      waehrenddessen.push_back(e.path().filename().string());
    ::setenv("OVREL_ANDERER_START", programm.c_str(), 1);
    auto anderer = prozess_ausfuehren({eigene_programmdatei().string(), {"--gtest_filter=-*"}}, {.zeit = 60s});
    ::unsetenv("OVREL_ANDERER_START");
    EXPECT_TRUE(anderer.has_value() && anderer->exit_code == 0) << (anderer ? anderer->ausgabe : anderer.error());
  }
  {
    std::lock_guard lock(m);
    weiter = true;
  }
  cv.notify_all();
  laden.join();
  ASSERT_TRUE(angekommen) << "the download never reached its second half";
  EXPECT_EQ(waehrenddessen.size(), 3u) << "the program, the leftover and the download in flight";
  EXPECT_FALSE(std::filesystem::exists(rest)) << "the leftover no one holds stays";
  ASSERT_TRUE(geladen && geladen->has_value()) << (geladen ? geladen->error() : "no result");
  auto eingesetzt = (*geladen)->einsetzen();
  ASSERT_TRUE(eingesetzt.has_value()) << eingesetzt.error();
  EXPECT_EQ(test::lesen(programm), paket);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner.pfad()), {}), 1);
}

TEST(Updater, ARunningVersionThatIsNoVersionCannotBuildIt) {
  test::MinisignSchluessel paar;
  auto u = Updater::bauen({"https://example.org/update/latest.json", paar.oeffentlich_base64()}, "dev");
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(u.error(), "The running version dev is no semantic version");
}

}  // namespace
}  // namespace ovrel
