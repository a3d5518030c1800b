// The account file's writers against each other: a token renewal whose answer
// the identity service holds back while the project is chosen, the account
// disconnected, or other renewals start; the service takes each refresh token
// once, as single-use refresh tokens are.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frameio/frameio_anfrage.h"
#include "frameio/frameio_projekte.h"
#include "lokaler_server.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t jetzt = 1'700'000'000;

class KontoSchreiber : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Post("/ims/token/v3", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(m);
      const std::string token = req.get_param_value("refresh_token");
      gesehen.push_back(token);
      ++angekommen;
      cv.notify_all();
      // Held until the test lets it go (or long after any client gave up).
      cv.wait_for(lock, 60s, [&] { return freigegeben; });
      if (token != gueltig) {
        res.status = 400;
        return res.set_content(R"({"error":"invalid_grant"})", "application/json");
      }
      ++erneuert;
      gueltig = "r" + std::to_string(erneuert + 1);
      res.set_content(R"({"access_token":"a)" + std::to_string(erneuert + 1) + R"(","refresh_token":")" + gueltig +
                          R"(","expires_in":3600})",
                      "application/json");
    });
    server.starten();
    konto_schreiben({"a1", "r1", 0, "Crew", "acc", "p1", "Alt", "root1"}, datei);
  }

  void warten_auf_anfrage(int n) {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return angekommen >= n; })) << "the renewal never asked";
  }
  void freigeben() {
    std::lock_guard lock(m);
    freigegeben = true;
    cv.notify_all();
  }

  FrameioDienste dienste() const { return {server.adresse("/v4"), server.adresse("/ims/token/v3"), "c"}; }
  std::expected<Konto, std::string> bereit(std::int64_t zeit = jetzt) {
    return konto_bereit(datei, dienste(), [zeit] { return zeit; });
  }

  test::LokalerServer server;
  test::TempOrdner ordner;
  std::filesystem::path datei = ordner / "frameio.json";
  std::mutex m;
  std::condition_variable cv;
  bool freigegeben = false;
  int angekommen = 0;
  int erneuert = 0;
  std::string gueltig = "r1";
  std::vector<std::string> gesehen;  // the refresh tokens sent, in order
};

TEST_F(KontoSchreiber, AProjectChosenWhileARenewalIsHeldIsTheOneInTheFile) {
  std::expected<Konto, std::string> erneuert_konto = std::unexpected("not run");
  std::thread upload([&] { erneuert_konto = bereit(); });
  warten_auf_anfrage(1);
  // Answers while the renewal still waits for its token: it holds no lock on the file.
  ASSERT_TRUE(frameio_projekt_sichern(ordner.pfad(), "p2", "Neu", "root2"));
  EXPECT_EQ(konto_lesen(datei)->projekt_id, "p2");
  freigeben();
  upload.join();

  ASSERT_TRUE(erneuert_konto) << erneuert_konto.error();
  const Konto erwartet{"a2", "r2", jetzt + 3540, "Crew", "acc", "p2", "Neu", "root2"};
  EXPECT_EQ(konto_lesen(datei), erwartet);
  EXPECT_EQ(*erneuert_konto, erwartet) << "the upload goes to the project chosen meanwhile";
}

TEST_F(KontoSchreiber, ASingleUseRefreshTokenIsNeverSentTwice) {
  // Four users find the token due at once; the first renewal is held.
  std::vector<std::expected<Konto, std::string>> ergebnisse(4, std::unexpected("not run"));
  std::vector<std::thread> faeden;
  for (auto& e : ergebnisse) faeden.emplace_back([&] { e = bereit(); });
  warten_auf_anfrage(1);
  ASSERT_TRUE(frameio_projekt_sichern(ordner.pfad(), "p2", "Neu", "root2"));
  freigeben();
  for (auto& f : faeden) f.join();
  for (const auto& e : ergebnisse) {
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->access_token, "a2");
  }
  // Due again later: the renewal sends the token the first one saved.
  auto spaeter = bereit(jetzt + 7200);
  ASSERT_TRUE(spaeter) << spaeter.error();
  EXPECT_EQ(spaeter->access_token, "a3");
  EXPECT_EQ(gesehen, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(konto_lesen(datei), (Konto{"a3", "r3", jetzt + 7200 + 3540, "Crew", "acc", "p2", "Neu", "root2"}));
}

TEST_F(KontoSchreiber, AnAccountDisconnectedDuringARenewalStaysDisconnected) {
  std::expected<Konto, std::string> ergebnis = std::unexpected("not run");
  std::thread upload([&] { ergebnis = bereit(); });
  warten_auf_anfrage(1);
  frameio_trennen(ordner.pfad());
  freigeben();
  upload.join();
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), "Not connected to Frame.io");
  EXPECT_FALSE(std::filesystem::exists(datei)) << "the renewal does not make the file again";
}

}  // namespace
}  // namespace ovrel
