#include "update/feedback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "lokaler_server.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

constexpr const char* keine_verbindung = "No connection – please try again later or email hilfe@example.org";
constexpr const char* nicht_gesendet = "Could not send – please email hilfe@example.org";

class FeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Post("/api/feedback.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      ++anfragen;
      koerper = req.body;
      kopf.clear();
      for (const auto& [name, wert] : req.headers) kopf += name + ": " + wert + "\n";
      res.status = status;
      if (langer_kopf) res.set_header("X-Lang", std::string(1 << 20, 'k'));
      res.set_content(antwort, "application/json");
    });
    server.server().Post("/haengt", [this](const httplib::Request&, httplib::Response&) {
      std::unique_lock lock(m);
      cv.wait_for(lock, 10s, [&] { return ende; });
    });
    server.starten();
    ziel = {server.adresse("/api/feedback.php"), "hilfe@example.org", 5s};
  }

  test::LokalerServer server;
  FeedbackZiel ziel;
  std::mutex m;
  int anfragen = 0;
  std::string koerper, kopf;
  int status = 200;
  std::string antwort = "{}";
  bool langer_kopf = false;
  std::condition_variable cv;
  bool ende = false;
};

TEST_F(FeedbackTest, TheBodyAndHeadersAreExact) {
  auto ok = feedback_post(ziel, "frage", " \n Hallo – \"Karte\" fehlt\\\n\n—\novrel 0.57.0 · Linux 6.1\t\u3000",
                          "  a@b.de\n", "0.57.0");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(koerper,
            R"({"art":"frage","email":"a@b.de","text":"Hallo – \"Karte\" fehlt\\\n\n—\novrel 0.57.0 · Linux 6.1","version":"0.57.0"})");
  EXPECT_NE(kopf.find("Content-Type: application/json\n"), std::string::npos) << kopf;
  EXPECT_NE(kopf.find("X-Ovrel-App: feedback\n"), std::string::npos) << kopf;
  EXPECT_EQ(kopf.find("Expect"), std::string::npos) << kopf;

  ASSERT_TRUE(feedback_post(ziel, "bug", "x", "", "0.57.0").has_value());
  EXPECT_EQ(koerper, R"({"art":"bug","email":"","text":"x","version":"0.57.0"})");
}

TEST_F(FeedbackTest, AnEmptyTextSendsNothing) {
  for (const char* text : {"", " \n\t\r\n ", "\u00a0\u2003"})
    EXPECT_EQ(feedback_post(ziel, "idea", text, "a@b.de", "0.57.0").error(), "Please write a few words first");
  EXPECT_EQ(anfragen, 0);
}

TEST_F(FeedbackTest, AnswersAreJudgedByStatusAndErrorMember) {
  struct Fall {
    int status;
    std::string antwort;
    std::optional<std::string> fehler;  // none: success
  };
  for (const auto& fall : std::vector<Fall>{
           {200, R"({"error":"ignored"})", std::nullopt},
           {201, "not json", std::nullopt},
           {204, "", std::nullopt},
           {302, "", nicht_gesendet},
           {399, "", nicht_gesendet},
           {400, R"({"error":"Please give a longer text"})", "Please give a longer text"},
           {500, R"({"error":""})", nicht_gesendet},
           {500, R"({"error":" \n"})", nicht_gesendet},
           {422, R"({"message":"x"})", nicht_gesendet},
           {400, R"({"error":5})", nicht_gesendet},
           {400, R"(["error"])", nicht_gesendet},
           {404, "<html><body>Not Found</body></html>", nicht_gesendet},
           {503, "", nicht_gesendet},
       }) {
    status = fall.status;
    antwort = fall.antwort;
    auto r = feedback_post(ziel, "idea", "Text", "", "0.57.0");
    if (fall.fehler) {
      ASSERT_FALSE(r.has_value()) << fall.status << " " << fall.antwort;
      EXPECT_EQ(r.error(), *fall.fehler) << fall.status << " " << fall.antwort;
    } else {
      EXPECT_TRUE(r.has_value()) << fall.status << " " << fall.antwort;
    }
  }
}

TEST_F(FeedbackTest, AnAnswerBeyondTheLimitsSaysWhatHappened) {
  struct Fall {
    int status;
    std::string antwort;
    bool langer_kopf;
    std::string fehler;  // empty: success, as its status says the feedback arrived
  };
  const std::string gross = "{\"error\":\"" + std::string(5 << 20, 'e') + "\"}";
  for (const auto& fall : std::vector<Fall>{
           {400, gross, false, "Could not send: the answer is larger than 4 MiB – please email hilfe@example.org"},
           {200, gross, false, ""},
           {200, "{}", true, "Could not send: the server's header is too long – please email hilfe@example.org"},
       }) {
    status = fall.status;
    antwort = fall.antwort;
    langer_kopf = fall.langer_kopf;
    auto r = feedback_post(ziel, "idea", "Text", "", "0.57.0");
    EXPECT_EQ(r ? "" : r.error(), fall.fehler) << fall.status;
  }
}

TEST_F(FeedbackTest, NoAnswerWithinTheLimitIsNoConnection) {
  FeedbackZiel haengt{server.adresse("/haengt"), "hilfe@example.org", 300ms};
  auto r = feedback_post(haengt, "idea", "Text", "", "0.57.0");
  {
    std::lock_guard lock(m);
    ende = true;
  }
  cv.notify_all();
  EXPECT_EQ(r.error(), keine_verbindung);
}

TEST_F(FeedbackTest, ARefusedConnectionOrPlainHttpElsewhereIsNoConnection) {
  for (const char* adresse : {"http://127.0.0.1:1/api/feedback.php", "http://localhost:1/api/feedback.php"}) {
    FeedbackZiel z{adresse, "hilfe@example.org", 5s};
    EXPECT_EQ(feedback_post(z, "idea", "Text", "", "0.57.0").error(), keine_verbindung) << adresse;
  }
}

TEST(FeedbackFusszeile, NamesVersionAndSystem) {
  EXPECT_EQ(feedback_fusszeile("0.57.0", "Linux", "6.1.0-18-amd64"), "—\novrel 0.57.0 · Linux 6.1.0-18-amd64");
  EXPECT_EQ(feedback_fusszeile("0.57.0", "Linux", ""), "—\novrel 0.57.0 · Linux unknown");
}

}  // namespace
}  // namespace ovrel
