#include "platform/http.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "lokaler_server.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      koerper_ = req.body;
      for (const auto& [name, wert] : req.headers) kopf_.emplace_back(name, wert);
      res.status = 201;
      res.set_content("{\"ok\":true}", "application/json");
    });
    s.Post("/weiter", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
    });
    s.Post("/spaeter_kopf", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(2s);
      res.set_content("{}", "application/json");
    });
    s.Post("/spaeter_koerper", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
        sink.write("{", 1);
        std::this_thread::sleep_for(2s);
        sink.done();
        return true;
      });
    });
    s.Put("/ablage", [this](const httplib::Request& req, httplib::Response& res) {
      koerper_ = req.body;
      for (const auto& [name, wert] : req.headers) kopf_.emplace_back(name, wert);
      res.status = 200;
    });
    s.Patch("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      koerper_ = req.body;
      res.status = 204;
    });
    server_.starten();
  }

  HttpAnfrage anfrage(const std::string& pfad) {
    HttpAnfrage a;
    a.adresse = server_.adresse(pfad);
    a.zeitlimit = 5s;
    return a;
  }

  test::LokalerServer server_;
  std::string koerper_;
  std::vector<std::pair<std::string, std::string>> kopf_;
};

TEST_F(HttpTest, PostSendsBodyAndHeadersAndReturnsStatusAndBody) {
  HttpAnfrage a = anfrage("/echo");
  a.kopfzeilen = {{"Content-Type", "application/json"}, {"X-Eins", "1"}};
  a.koerper = "{\"a\":\"ü\"}";
  auto antwort = http_senden(a);
  ASSERT_TRUE(antwort) << antwort.error().text;
  EXPECT_EQ(antwort->status, 201);
  EXPECT_EQ(antwort->koerper, "{\"ok\":true}");
  EXPECT_EQ(koerper_, a.koerper);
  auto hat = [&](std::string name, std::string wert) {
    return std::ranges::find(kopf_, std::pair{name, wert}) != kopf_.end();
  };
  EXPECT_TRUE(hat("Content-Type", "application/json"));
  EXPECT_TRUE(hat("X-Eins", "1"));
  EXPECT_FALSE(hat("Expect", "100-continue"));
}

TEST_F(HttpTest, RedirectionsAreNotFollowed) {
  auto antwort = http_senden(anfrage("/weiter"));
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->status, 302);
  EXPECT_TRUE(koerper_.empty());
}

TEST_F(HttpTest, NoAnswerCases) {
  HttpAnfrage abgelehnt = anfrage("/echo");
  server_.stoppen();
  auto a = http_senden(abgelehnt);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().art, HttpFehler::Art::KeineAntwort);
  EXPECT_FALSE(a.error().text.empty());
}

TEST_F(HttpTest, PlainHttpReachesOnly127001) {
  for (std::string adresse : {"http://localhost:" + std::to_string(server_.port()) + "/echo",
                              "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/echo"}) {
    HttpAnfrage a = anfrage("/echo");
    a.adresse = adresse;
    auto antwort = http_senden(a);
    ASSERT_FALSE(antwort) << adresse;
    EXPECT_EQ(antwort.error().art, HttpFehler::Art::KeineAntwort);
  }
  EXPECT_TRUE(koerper_.empty());
}

TEST_F(HttpTest, TimeLimitBeforeTheHeadIsNoAnswerAfterItIsReading) {
  // Limits well above a loaded machine's connect time, well below the server's delay.
  HttpAnfrage kopf = anfrage("/spaeter_kopf");
  kopf.zeitlimit = 700ms;
  auto a = http_senden(kopf);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().art, HttpFehler::Art::KeineAntwort);

  HttpAnfrage koerper = anfrage("/spaeter_koerper");
  koerper.zeitlimit = 700ms;
  auto b = http_senden(koerper);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().art, HttpFehler::Art::ZeitBeimLesen);
}

// A body source that hands out `text` in pieces of at most `stueck` bytes.
HttpQuelle stueckweise(std::string text, std::size_t stueck, std::size_t* groesster_wunsch) {
  return [text = std::move(text), stueck, groesster_wunsch,
          pos = std::size_t{0}](std::span<char> puffer) mutable -> std::expected<std::size_t, std::string> {
    *groesster_wunsch = std::max(*groesster_wunsch, puffer.size());
    std::size_t n = std::min({stueck, puffer.size(), text.size() - pos});
    std::copy_n(text.data() + pos, n, puffer.data());
    pos += n;
    return n;
  };
}

TEST_F(HttpTest, PutStreamsExactlyTheAnnouncedBytes) {
  HttpAnfrage a = anfrage("/ablage");
  a.methode = "PUT";
  a.kopfzeilen = {{"Content-Type", "video/mp4"}, {"Content-Length", "10"}};
  std::size_t wunsch = 0;
  a.quelle = stueckweise("0123456789abc", 3, &wunsch);
  a.quelle_laenge = 10;
  auto antwort = http_senden(a);
  ASSERT_TRUE(antwort) << antwort.error().text;
  EXPECT_EQ(antwort->status, 200);
  EXPECT_EQ(koerper_, "0123456789") << "nothing beyond the announced length is asked for";
  EXPECT_LE(wunsch, 10u);
  EXPECT_EQ(std::ranges::count_if(kopf_, [](auto& k) { return k.first == "Content-Length"; }), 1);
  EXPECT_EQ(std::ranges::count_if(kopf_, [](auto& k) { return k.first == "Authorization"; }), 0);

  HttpAnfrage leer = anfrage("/ablage");
  leer.methode = "PUT";
  ASSERT_TRUE(http_senden(leer));
  EXPECT_EQ(koerper_, "");
}

TEST_F(HttpTest, PutWhoseSourceFailsOrEndsEarlyIsTheSourcesError) {
  HttpAnfrage a = anfrage("/ablage");
  a.methode = "PUT";
  a.quelle = [](std::span<char>) -> std::expected<std::size_t, std::string> {
    return std::unexpected("clip.mov: Input/output error");
  };
  a.quelle_laenge = 100;
  auto antwort = http_senden(a);
  ASSERT_FALSE(antwort);
  EXPECT_EQ(antwort.error().art, HttpFehler::Art::Quelle);
  EXPECT_EQ(antwort.error().text, "clip.mov: Input/output error");

  std::size_t wunsch = 0;
  a.quelle = stueckweise("kurz", 100, &wunsch);
  antwort = http_senden(a);
  ASSERT_FALSE(antwort);
  EXPECT_EQ(antwort.error().art, HttpFehler::Art::Quelle);
}

TEST_F(HttpTest, PatchSendsItsBody) {
  HttpAnfrage a = anfrage("/echo");
  a.methode = "PATCH";
  a.koerper = "{\"x\":1}";
  auto antwort = http_senden(a);
  ASSERT_TRUE(antwort) << antwort.error().text;
  EXPECT_EQ(antwort->status, 204);
  EXPECT_EQ(koerper_, a.koerper);
}

TEST(HttpHost, HostOfAnAddress) {
  EXPECT_EQ(http_host("https://relay.example/api/relay.php"), "relay.example");
  EXPECT_EQ(http_host("https://relay.example:8443/x?a=b"), "relay.example");
  EXPECT_EQ(http_host("http://127.0.0.1:5000/api"), "127.0.0.1");
  EXPECT_EQ(http_host("https://[::1]:5000/"), "[::1]");
}

}  // namespace
}  // namespace ovrel
