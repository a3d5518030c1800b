#include "platform/http.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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
      ++anfragen_;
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
    // Announces `laenge` bytes (10 GB by default) and sends as many as the client takes.
    s.Get("/gross", [this](const httplib::Request& req, httplib::Response& res) {
      std::uint64_t laenge = req.has_param("n") ? std::stoull(req.get_param_value("n")) : 10'000'000'000ull;
      res.set_content_provider(laenge, "application/json",
                               [this, laenge](std::size_t pos, std::size_t, httplib::DataSink& sink) {
                                 std::string stueck(std::min<std::uint64_t>(65536, laenge - pos), 'x');
                                 gesendet_ += stueck.size();
                                 return sink.write(stueck.data(), stueck.size());
                               });
    });
    // The same without a length: chunk after chunk, up to 1 GiB.
    s.Get("/gestueckelt", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](std::size_t pos, httplib::DataSink& sink) {
        if (pos >= (1ull << 30)) {
          sink.done();
          return true;
        }
        std::string stueck(65536, 'x');
        gesendet_ += stueck.size();
        return sink.write(stueck.data(), stueck.size());
      });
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
  std::atomic<int> anfragen_{0};
  std::atomic<std::uint64_t> gesendet_{0};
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

TEST_F(HttpTest, AddressesAreJudgedAsParsedAndRefusedBeforeAnythingIsSent) {
  const std::string port = std::to_string(server_.port());
  struct Fall {
    std::string adresse;
    std::string text;
  };
  const Fall faelle[] = {
      {"http://localhost:" + port + "/echo", "the address is not https"},
      {"ftp://127.0.0.1:" + port + "/echo", "the address is not https"},
      {"http://127.0.0.2:" + port + "/echo", "the address is not https"},
      {"http://127.0.0.1." + port + "/echo", "the address is not https"},
      // Starts like a local address, but 127.0.0.1:1 is a user and a password.
      {"http://127.0.0.1:1@127.0.0.1:" + port + "/echo", "the address holds a user name or password"},
      {"http://127.0.0.1:" + port + "@127.0.0.2:" + port + "/echo", "the address holds a user name or password"},
      {"https://user@relay.example/api", "the address holds a user name or password"},
      {"https://:secret@relay.example/api", "the address holds a user name or password"},
      {"http://127.0.0.1:" + port + "/echo\r\nX-Injected: yes", "the address holds a control character"},
      {"127.0.0.1:" + port + "/echo", "the address can't be read"},
      {"https://", "the address can't be read"},
  };
  for (const Fall& f : faelle) {
    HttpAnfrage a = anfrage("/echo");
    a.adresse = f.adresse;
    auto antwort = http_senden(a);
    ASSERT_FALSE(antwort) << f.adresse;
    EXPECT_EQ(antwort.error().art, HttpFehler::Art::Unzulaessig) << f.adresse;
    EXPECT_EQ(antwort.error().text, f.text) << f.adresse;
    EXPECT_EQ(adresse_pruefen(f.adresse).error(), f.text) << f.adresse;
  }
  EXPECT_EQ(anfragen_, 0);
  EXPECT_TRUE(adresse_pruefen("https://relay.example:8443/api/relay.php?a=event"));
  EXPECT_TRUE(adresse_pruefen("http://127.0.0.1:" + port + "/echo"));
}

TEST_F(HttpTest, HeaderValuesWithLineBreaksAreRefusedBeforeAnythingIsSent) {
  for (const std::string& wert : std::vector<std::string>{"video/mp4\r\nX-Injected: yes", "a\nb", "a\rb",
                                                          std::string("a\0b", 3), "a\tb", "a\x7f"}) {
    HttpAnfrage a = anfrage("/echo");
    a.kopfzeilen = {{"Content-Type", wert}};
    auto antwort = http_senden(a);
    ASSERT_FALSE(antwort);
    EXPECT_EQ(antwort.error().art, HttpFehler::Art::Unzulaessig);
    EXPECT_EQ(antwort.error().text, "the request header Content-Type holds a line break or control character");
  }
  HttpAnfrage name = anfrage("/echo");
  name.kopfzeilen = {{"X-A\r\nX-B", "1"}};
  EXPECT_EQ(http_senden(name).error().text, "a request header has no valid name");
  EXPECT_EQ(anfragen_, 0);
  HttpAnfrage gut = anfrage("/echo");
  gut.kopfzeilen = {{"Content-Type", "video/mp4; name=\"ä\""}};
  EXPECT_TRUE(http_senden(gut));
}

TEST_F(HttpTest, ReplyBodiesAreKeptOnlyUpToTheLimit) {
  HttpAnfrage angekuendigt = anfrage("/gross");
  angekuendigt.methode = "GET";
  angekuendigt.antwort_grenze = 1 << 20;
  auto a = http_senden(angekuendigt);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().art, HttpFehler::Art::ZuGross);
  EXPECT_EQ(a.error().text, "the answer is larger than 1 MiB");

  HttpAnfrage gestueckelt = anfrage("/gestueckelt");
  gestueckelt.methode = "GET";
  gestueckelt.antwort_grenze = 1 << 20;
  gesendet_ = 0;
  auto b = http_senden(gestueckelt);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().art, HttpFehler::Art::ZuGross);
  EXPECT_LT(gesendet_, 64u << 20) << "the exchange ends when the body passes the limit";

  HttpAnfrage genau = anfrage("/gross?n=1048576");
  genau.methode = "GET";
  genau.antwort_grenze = 1 << 20;
  auto c = http_senden(genau);
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_EQ(c->koerper.size(), 1u << 20);
  genau.antwort_grenze = (1 << 20) - 1;
  EXPECT_EQ(http_senden(genau).error().text, "the answer is larger than 1048575 bytes");
}

TEST_F(HttpTest, ABodyNothingReadsIsDroppedAsItArrives) {
  HttpAnfrage a = anfrage("/gross?n=20000000");
  a.methode = "GET";
  a.antwort_grenze = 1 << 20;
  a.antwort_verwerfen = true;
  auto antwort = http_senden(a);
  ASSERT_TRUE(antwort) << antwort.error().text;
  EXPECT_EQ(antwort->status, 200);
  EXPECT_EQ(antwort->koerper, std::string(verworfen_behalten, 'x')) << "only its start is kept, for error texts";
  EXPECT_EQ(gesendet_, 20000000u);
}

TEST(HttpGrenze, LimitsAsTheUserReadsThem) {
  EXPECT_EQ(grenze_text(4ull << 20), "4 MiB");
  EXPECT_EQ(grenze_text(256ull << 10), "256 KiB");
  EXPECT_EQ(grenze_text(1000), "1000 bytes");
  EXPECT_EQ(grenze_text(512ull << 20), "512 MiB");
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
