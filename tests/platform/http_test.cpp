#include "platform/http.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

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
    // "/kette?n=k": k redirections, each relative, then "angekommen".
    s.Get("/kette", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      int n = std::stoi(req.get_param_value("n"));
      if (n == 0) return res.set_content("angekommen", "text/plain");
      res.status = 302;
      res.set_header("Location", "/kette?n=" + std::to_string(n - 1));
    });
    // "/nach?ziel=…": a redirection to `ziel` with a body larger than any limit, which is not read.
    s.Get("/nach", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      res.status = 307;
      res.set_header("Location", req.get_param_value("ziel"));
      res.set_content_provider(10'000'000'000ull, "text/plain",
                               [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 std::string stueck(65536, 'r');
                                 gesendet_ += stueck.size();
                                 return sink.write(stueck.data(), stueck.size());
                               });
    });
    s.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      merken(req);
      res.set_content("echo", "text/plain");
    });
    // A head with one line of `laenge` bytes, or with header after header up to `laenge` bytes.
    s.Get("/langer_kopf", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t laenge = std::stoull(req.get_param_value("laenge"));
      if (req.has_param("viele")) {
        for (std::size_t i = 0; i * 1000 < laenge; ++i) res.set_header("X-Teil-" + std::to_string(i), std::string(990, 'k'));
      } else {
        res.set_header("X-Lang", std::string(laenge, 'k'));
      }
      res.set_content("{}", "application/json");
    });
    server_.starten();
  }

  void merken(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    for (const auto& [name, wert] : req.headers)
      if (name == "Authorization") autorisiert_.push_back(req.path);
  }

  HttpAnfrage get(const std::string& pfad, long weiterleitungen = 0) {
    HttpAnfrage a = anfrage(pfad);
    a.methode = "GET";
    a.weiterleitungen = weiterleitungen;
    return a;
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
  std::mutex mutex_;
  std::vector<std::string> autorisiert_;  // the paths of requests that carried an Authorization header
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
  EXPECT_FALSE(a.error().zeit_um);  // refused, not slow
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

TEST_F(HttpTest, RedirectionsOfAGetAreFollowedStepByStepUpToTheLimit) {
  struct Fall {
    std::string pfad;
    long weiterleitungen;
    std::string ergebnis;  // the body, or the error text
  };
  const std::string port = std::to_string(server_.port());
  const Fall faelle[] = {
      {"/kette?n=0", 0, "angekommen"},
      {"/kette?n=5", 5, "angekommen"},
      {"/kette?n=6", 5, "the server redirected more than 5 times"},
      {"/kette?n=1", 1, "angekommen"},
      {"/nach?ziel=http://127.0.0.1:" + port + "/kette%3Fn%3D0", 1, "angekommen"},
      // Every new address passes the check of a given one.
      {"/nach?ziel=http://u:secret@127.0.0.1:" + port + "/echo", 5,
       "the redirect is refused: the address holds a user name or password"},
      {"/nach?ziel=//:secret@127.0.0.1:" + port + "/echo", 5,
       "the redirect is refused: the address holds a user name or password"},
      {"/nach?ziel=http://localhost:" + port + "/echo", 5, "the redirect is refused: the address is not https"},
      {"/nach?ziel=ftp://127.0.0.1:" + port + "/echo", 5, "the redirect is refused: the address is not https"},
      {"/nach?ziel=file:///etc/passwd", 5, "the redirect is refused: the address is not https"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.pfad);
    HttpAnfrage a = get(f.pfad, f.weiterleitungen);
    a.kopfzeilen = {{"Authorization", "Bearer geheim"}};
    a.antwort_grenze = 1 << 20;
    auto antwort = http_senden(a);
    if (!antwort) {
      EXPECT_EQ(antwort.error().text, f.ergebnis);
      EXPECT_EQ(antwort.error().art, HttpFehler::Art::Unzulaessig);
    } else {
      EXPECT_EQ(antwort->koerper, f.ergebnis);
      EXPECT_EQ(antwort->status, 200);
    }
  }
  EXPECT_LT(gesendet_, 64u << 20) << "a redirection's body is not read";
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(std::ranges::find(autorisiert_, "/echo") == autorisiert_.end()) << "no refused address was reached";
}

TEST_F(HttpTest, ARedirectionIsReturnedAsItIsWhenNotFollowed) {
  HttpAnfrage post = anfrage("/weiter");
  post.weiterleitungen = 5;  // only a GET is followed
  auto a = http_senden(post);
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->status, 302);
  EXPECT_TRUE(koerper_.empty());
  auto b = http_senden(get("/kette?n=1"));
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_EQ(b->status, 302);
}

TEST_F(HttpTest, AnAuthorizationHeaderNeverFollowsARedirectionToAnotherHost) {
  test::LokalerServer anderer;
  std::vector<std::string> dort;
  anderer.server().Get("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    dort.push_back(req.get_header_value("Authorization"));
    res.set_content("dort", "text/plain");
  });
  anderer.starten();
  HttpAnfrage a = get("/nach?ziel=" + anderer.adresse("/echo"), 2);
  a.kopfzeilen = {{"Authorization", "Bearer geheim"}, {"Accept", "text/plain"}};
  auto antwort = http_senden(a);
  ASSERT_TRUE(antwort) << antwort.error().text;
  EXPECT_EQ(antwort->koerper, "dort");
  EXPECT_EQ(dort, std::vector<std::string>{""});

  // On the same host it stays.
  HttpAnfrage hier = get("/nach?ziel=/echo", 2);
  hier.kopfzeilen = {{"Authorization", "Bearer geheim"}};
  ASSERT_TRUE(http_senden(hier));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(autorisiert_, (std::vector<std::string>{"/nach", "/nach", "/echo"}));
}

TEST(HttpWeiterleitung, TheNewAddressIsResolvedAndChecked) {
  struct Fall {
    std::string von, location, ergebnis;
  };
  const Fall faelle[] = {
      {"https://feed.example/update/latest.json", "/v2/latest.json", "https://feed.example/v2/latest.json"},
      {"https://feed.example/update/latest.json", "neu.json", "https://feed.example/update/neu.json"},
      {"https://feed.example/a", "https://cdn.example:8443/p?x=1", "https://cdn.example:8443/p?x=1"},
      {"https://feed.example/a", "//cdn.example/p", "https://cdn.example/p"},
      // Never down from https, not even to the local exception.
      {"https://feed.example/a", "http://127.0.0.1:8080/p", "the redirect is refused: the address is not https"},
      {"https://feed.example/a", "http://cdn.example/p", "the redirect is refused: the address is not https"},
      {"https://feed.example/a", "https://u:secret@cdn.example/p",
       "the redirect is refused: the address holds a user name or password"},
      {"https://feed.example/a", "//u@cdn.example/p", "the redirect is refused: the address holds a user name or password"},
      {"https://feed.example/a", "/p\r\nX-Injected: yes", "the redirect is refused: the address holds a control character"},
      {"https://feed.example/a", "https://", "the redirect is refused: the address can't be read"},
  };
  for (const Fall& f : faelle) {
    auto r = weiterleitung_pruefen(f.von, f.location);
    EXPECT_EQ(r ? *r : r.error(), f.ergebnis) << f.location;
  }
}

TEST_F(HttpTest, ABodyGoesToItsSinkPieceByPiece) {
  std::string angekommen;
  std::size_t stuecke = 0;
  HttpAnfrage a = get("/gross?n=3000000");
  a.antwort_grenze = 4 << 20;
  a.ziel = [&](std::span<const char> stueck) -> std::expected<void, std::string> {
    angekommen.append(stueck.data(), stueck.size());
    ++stuecke;
    return {};
  };
  auto antwort = http_senden(a);
  ASSERT_TRUE(antwort) << antwort.error().text;
  EXPECT_EQ(antwort->koerper, "");
  EXPECT_EQ(angekommen, std::string(3000000, 'x'));
  EXPECT_GT(stuecke, 1u);

  // The limit holds for the sink as well; a sink's failure ends the exchange with its text.
  angekommen.clear();
  a.adresse = server_.adresse("/gestueckelt");
  a.antwort_grenze = 1 << 20;
  EXPECT_EQ(http_senden(a).error().text, "the answer is larger than 1 MiB");
  EXPECT_LE(angekommen.size(), 1u << 20);
  a.ziel = [](std::span<const char>) -> std::expected<void, std::string> {
    return std::unexpected("paket: No space left on device");
  };
  auto voll = http_senden(a);
  EXPECT_EQ(voll.error().art, HttpFehler::Art::Ziel);
  EXPECT_EQ(voll.error().text, "paket: No space left on device");

  // The body of an error status is not the sink's.
  bool gerufen = false;
  HttpAnfrage fehlt = get("/gibt-es-nicht");
  fehlt.ziel = [&](std::span<const char>) -> std::expected<void, std::string> {
    gerufen = true;
    return {};
  };
  auto antwort404 = http_senden(fehlt);
  ASSERT_TRUE(antwort404);
  EXPECT_EQ(antwort404->status, 404);
  EXPECT_FALSE(gerufen);
}

TEST_F(HttpTest, AHeadLongerThanTheClientTakesSaysSo) {
  for (std::string pfad : {"/langer_kopf?laenge=1048576", "/langer_kopf?laenge=1048576&viele=1"}) {
    auto antwort = http_senden(get(pfad));
    ASSERT_FALSE(antwort) << pfad;
    EXPECT_EQ(antwort.error().text, "the server's header is too long") << pfad;
    EXPECT_EQ(antwort.error().art, HttpFehler::Art::ZuGross) << pfad;
  }
  auto normal = http_senden(get("/langer_kopf?laenge=8000&viele=1"));
  ASSERT_TRUE(normal) << normal.error().text;
  EXPECT_EQ(normal->koerper, "{}");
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
  EXPECT_TRUE(a.error().zeit_um);

  HttpAnfrage koerper = anfrage("/spaeter_koerper");
  koerper.zeitlimit = 700ms;
  auto b = http_senden(koerper);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().art, HttpFehler::Art::ZeitBeimLesen);
  EXPECT_TRUE(b.error().zeit_um);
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
