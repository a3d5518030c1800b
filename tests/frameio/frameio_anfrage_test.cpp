/*
 * Tests the Frame.io request layer against a local HTTP server. Its routes stand in for the token
 * endpoint and for API paths that echo the bearer, echo JSON posts, fail, return HTML, redirect,
 * or stall. Requests go through a FrameioZugang built by frameio_basis from a token and a
 * FrameioDienste. token_erneuern refreshes a Konto only when it is due, saves it to the account
 * file, and leaves both untouched on any failure. Every clock is a lambda returning the fixed
 * jetzt, so expiry arithmetic can be checked to the second.
 */
#include "frameio/frameio_anfrage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>

#include "lokaler_server.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// Fixed Unix time that every injected clock returns.
constexpr std::int64_t jetzt = 1'700'000'000;

struct FrameioAnfrage : ::testing::Test {
  test::LokalerServer server;
  test::TempOrdner ordner;
  std::filesystem::path datei = ordner / "frameio.json";
  // Atomic because the token handler runs on the server's thread while the test reads the count.
  std::atomic<int> token_anfragen{0};
  std::string letzter_koerper;
  // status and antwort shape the next token reply. The default is a valid token lasting 3600 s.
  int status = 200;
  std::string antwort = R"({"access_token":"neu","expires_in":3600})";

  void SetUp() override {
    server.server().Post("/ims/token/v3", [this](const httplib::Request& req, httplib::Response& res) {
      ++token_anfragen;
      letzter_koerper = req.body;
      res.status = status;
      res.set_content(antwort, "application/json");
    });
    server.server().Get("/v4/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("{\"auth\":\"" + req.get_header_value("Authorization") + "\"}", "application/json");
    });
    server.server().Post("/v4/post", [](const httplib::Request& req, httplib::Response& res) {
      // The body is echoed only for a JSON content type and is "x" otherwise. So a parsed key "a"
      // proves frameio_post sends application/json.
      res.set_content(req.get_header_value("Content-Type") == "application/json" ? req.body : "x", "text/plain");
    });
    server.server().Get("/v4/fehlt", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.server().Get("/v4/html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html></html>", "text/html");
    });
    server.server().Get("/v4/lang", [](const httplib::Request&, httplib::Response& res) {
      std::string text;
      // 300 two-byte characters make 600 bytes. The error keeps 200 whole characters (400 bytes),
      // so the cut never splits a character.
      for (int i = 0; i < 300; ++i) text += "ä";
      res.status = 500;
      res.set_content(text, "text/plain");
    });
    server.server().Get("/v4/weiter", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/v4/echo");
      // A 302 whose body would parse as an empty list, and whose Location leads to a route that
      // succeeds.
      res.set_content(R"({"data":[]})", "application/json");
    });
    server.server().Get("/v4/spaeter_kopf", [](const httplib::Request&, httplib::Response& res) {
      // Sleeps 2 s, well past the 700 ms limit the test sets, before any head is sent.
      std::this_thread::sleep_for(2s);
      res.set_content("{}", "application/json");
    });
    server.server().Get("/v4/spaeter_koerper", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
        // One byte goes out and then the body stalls, so the limit hits after the head has
        // arrived.
        sink.write("{", 1);
        std::this_thread::sleep_for(2s);
        sink.done();
        return true;
      });
    });
    server.starten();
  }

  // Fields in order are the API base, the token address and the client id. The space in the client
  // id shows up form-encoded in the refresh body.
  FrameioDienste dienste() const { return {server.adresse("/v4"), server.adresse("/ims/token/v3"), "client id"}; }

  // The refresh token holds & and =, so the refresh body must encode it. laeuft_ab sets when the
  // account falls due.
  Konto konto(std::int64_t laeuft_ab) { return {"alt", "ref&=", laeuft_ab, "n", "acc", "p", "pn", "root"}; }
};

TEST_F(FrameioAnfrage, RequestsCarryTheBearerAndReadJson) {
  FrameioZugang z = frameio_basis("abc", dienste());
  auto echo = frameio_get(z, "/echo");
  ASSERT_TRUE(echo) << echo.error();
  // The echoed JSON has one member, which carries the exact Authorization header sent.
  EXPECT_EQ(echo->kinder.at(0).text, "Bearer abc");
  auto post = frameio_post(z, "/post", R"({"a":1})");
  ASSERT_TRUE(post) << post.error();
  EXPECT_EQ(post->schluessel.at(0), "a");
  // A 404 with an empty body leaves nothing after the colon.
  EXPECT_EQ(frameio_get(z, "/fehlt").error(), "Frame.io 404: ");
  EXPECT_TRUE(frameio_get(z, "/html").error().starts_with("Failed to read JSON: ")) << frameio_get(z, "/html").error();
  std::string zweihundert;
  for (int i = 0; i < 200; ++i) zweihundert += "ä";
  EXPECT_EQ(frameio_get(z, "/lang").error(), "Frame.io 500: " + zweihundert);
  // Port 1 is unreachable. The transport error must not leak the token.
  auto weg = frameio_get(frameio_basis("abc", {"http://127.0.0.1:1/v4", "", ""}), "/echo");
  EXPECT_TRUE(weg.error().starts_with("Frame.io: ")) << weg.error();
  EXPECT_EQ(weg.error().find("abc"), std::string::npos);
}

TEST_F(FrameioAnfrage, EveryStatusOutsideSuccessAndEveryTimeOutIsAnError) {
  FrameioZugang z = frameio_basis("abc", dienste());
  // A redirection's body is not the answer asked for: no "0 projects" from it.
  auto weiter = frameio_get(z, "/weiter");
  // Had the 302 been followed, /echo would have answered with success. So redirects are not
  // followed, and any non-2xx status fails.
  ASSERT_FALSE(weiter);
  EXPECT_TRUE(weiter.error().starts_with("Frame.io 302: ")) << weiter.error();
  // The time limit reads the same before the head and within the body.
  for (const char* pfad : {"/spaeter_kopf", "/spaeter_koerper"}) {
    // frameio_anfrage only builds the request, which lets the test shorten zeitlimit before
    // frameio_senden sends it.
    HttpAnfrage a = frameio_anfrage(z, "GET", pfad);
    a.zeitlimit = 700ms;
    auto r = frameio_senden(a);
    ASSERT_FALSE(r) << pfad;
    EXPECT_EQ(r.error(), "Frame.io: Timeout was reached") << pfad;
  }
}

TEST_F(FrameioAnfrage, RefreshOnlyWhenDue) {
  // Expiry one second after now is not yet due: no token request is made and no file is written.
  Konto k = konto(jetzt + 1);
  ASSERT_TRUE(token_erneuern(k, datei, dienste(), [] { return jetzt; }));
  EXPECT_EQ(token_anfragen, 0);
  EXPECT_FALSE(std::filesystem::exists(datei));

  // Expiry equal to now counts as due.
  k = konto(jetzt);
  konto_schreiben(k, datei);
  ASSERT_TRUE(token_erneuern(k, datei, dienste(), [] { return jetzt; }));
  EXPECT_EQ(token_anfragen, 1);
  // Form encoding turns the space in the client id into + and turns & and = into %26 and %3D.
  EXPECT_EQ(letzter_koerper, "grant_type=refresh_token&client_id=client+id&refresh_token=ref%26%3D");
  // expires_in 3600 gives jetzt+3540, so renewal is due 60 s early. The reply has no refresh
  // token, so the old one is kept.
  Konto erwartet = konto(jetzt + 3540);
  erwartet.access_token = "neu";
  EXPECT_EQ(k, erwartet);
  EXPECT_EQ(konto_lesen(datei), erwartet);
}

TEST_F(FrameioAnfrage, TokenRepliesOfEveryShape) {
  struct Fall {
    std::string antwort;
    std::string access, refresh;
    std::int64_t laeuft_ab;
  };
  // Missing, float, string or out-of-range expires_in falls back to 3600, giving +3540. -100 gives
  // -160, and the largest int64 stays at the maximum.
  const Fall faelle[] = {
      {R"({"access_token":"a2","refresh_token":"r2","expires_in":7200})", "a2", "r2", jetzt + 7140},
      {"{}", "alt", "ref&=", jetzt + 3540},
      {"[]", "alt", "ref&=", jetzt + 3540},
      {R"({"expires_in":7200.0})", "alt", "ref&=", jetzt + 3540},
      {R"({"expires_in":"7200"})", "alt", "ref&=", jetzt + 3540},
      {R"({"expires_in":-100})", "alt", "ref&=", jetzt - 160},
      {R"({"expires_in":99999999999999999999})", "alt", "ref&=", jetzt + 3540},
      // Saturates instead of wrapping round to a time long past.
      {R"({"expires_in":9223372036854775807})", "alt", "ref&=", std::numeric_limits<std::int64_t>::max()},
  };
  for (const Fall& f : faelle) {
    antwort = f.antwort;
    // Expiry 0 is always due against jetzt.
    Konto k = konto(0);
    konto_schreiben(k, datei);
    ASSERT_TRUE(token_erneuern(k, datei, dienste(), [] { return jetzt; })) << f.antwort;
    EXPECT_EQ(k.access_token, f.access) << f.antwort;
    EXPECT_EQ(k.refresh_token, f.refresh) << f.antwort;
    EXPECT_EQ(k.laeuft_ab, f.laeuft_ab) << f.antwort;
    // After each case the saved file equals the updated Konto.
    EXPECT_EQ(konto_lesen(datei), k);
  }
}

TEST_F(FrameioAnfrage, RefreshFailuresChangeNothing) {
  Konto k = konto(0);
  // With no account file the answer is "Not connected", and a failed renewal never creates the
  // file.
  EXPECT_EQ(token_erneuern(k, datei, dienste(), [] { return jetzt; }).error(), "Not connected to Frame.io");
  EXPECT_FALSE(std::filesystem::exists(datei)) << "a renewal never makes the file";
  Konto ohne = konto(0);
  ohne.refresh_token.clear();
  konto_schreiben(ohne, datei);
  // An empty refresh token ends as expired sign-in without contacting the server, as
  // token_anfragen stays 0.
  EXPECT_EQ(token_erneuern(ohne, datei, dienste(), [] { return jetzt; }).error(),
            "Frame.io sign-in expired – please connect again");
  EXPECT_EQ(token_anfragen, 0);

  konto_schreiben(konto(0), datei);
  const std::string vorher = test::lesen(datei);
  status = 401;
  // A 500-character error reply is cut to its first 200 characters.
  antwort = std::string(500, 'x');
  EXPECT_EQ(token_erneuern(k, datei, dienste(), [] { return jetzt; }).error(),
            "Adobe sign-in 401: " + std::string(200, 'x'));
  status = 200;
  // Status 200 with a body that is not JSON is still a failure.
  antwort = "nicht json";
  EXPECT_TRUE(token_erneuern(k, datei, dienste(), [] { return jetzt; }).error().starts_with("Failed to read JSON: "));
  FrameioDienste weg = dienste();
  // An unreachable token address gives an "Adobe sign-in: " transport error.
  weg.token_adresse = "http://127.0.0.1:1/ims/token/v3";
  auto e = token_erneuern(k, datei, weg, [] { return jetzt; });
  EXPECT_TRUE(e.error().starts_with("Adobe sign-in: ")) << e.error();
  // After the three failures above, both the Konto and the file bytes are unchanged.
  EXPECT_EQ(k, konto(0));
  EXPECT_EQ(test::lesen(datei), vorher);
}

// ablauf(now, expires_in) is now + expires_in − 60, clamped to the int64 range. (gross, 60) stays
// at gross instead of overflowing, and (klein, 0) stays at klein instead of going below the
// minimum.
TEST(FrameioAblauf, SaturatesAtBothEnds) {
  constexpr auto gross = std::numeric_limits<std::int64_t>::max();
  constexpr auto klein = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(ablauf(jetzt, 3600), jetzt + 3540);
  EXPECT_EQ(ablauf(gross, gross), gross);
  EXPECT_EQ(ablauf(gross, 60), gross);
  EXPECT_EQ(ablauf(klein, 0), klein);
  EXPECT_EQ(ablauf(klein + 10, klein), klein);
}

TEST_F(FrameioAnfrage, TokensWithLineBreaksAreRefusedAndNeverSaved) {
  // CR/LF, an escaped NUL or a tab in either the access or the refresh token refuses the whole
  // reply.
  for (std::string antwort_text : {R"({"access_token":"neu\r\nX-Injected: yes","expires_in":3600})",
                                   R"({"access_token":"neu","refresh_token":"r\nX: y"})",
                                   R"({"access_token":"neu\u0000"})", R"({"access_token":"neu\tx"})"}) {
    SCOPED_TRACE(antwort_text);
    antwort = antwort_text;
    konto_schreiben(konto(0), datei);
    Konto k = konto(0);
    auto e = token_erneuern(k, datei, dienste(), [] { return jetzt; });
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().starts_with("Adobe sign-in: the new ")) << e.error();
    EXPECT_TRUE(e.error().ends_with(" holds a line break or control character")) << e.error();
    EXPECT_EQ(k, konto(0));
    EXPECT_EQ(konto_lesen(datei), konto(0));
  }
  // A token that got into the file some other way never reaches a header.
  auto echo = frameio_get(frameio_basis("abc\r\nX-Injected: yes", dienste()), "/echo");
  ASSERT_FALSE(echo);
  EXPECT_EQ(echo.error(), "Frame.io: the request header Authorization holds a line break or control character");
}

TEST_F(FrameioAnfrage, ARenewalThatCantBeSavedSaysWhyAndKeepsTheFile) {
  konto_schreiben(konto(0), datei);
  const std::string vorher = test::lesen(datei);
  // Owner-read only makes the save fail after a successful token request.
  std::filesystem::permissions(datei, std::filesystem::perms::owner_read);
  Konto k = konto(0);
  auto e = token_erneuern(k, datei, dienste(), [] { return jetzt; });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "Frame.io: the renewed sign-in could not be saved: " + datei.string() + ": the file is read-only");
  // The token endpoint was called once. Only the save failed, yet the in-memory Konto is not
  // updated either.
  EXPECT_EQ(token_anfragen, 1);
  EXPECT_EQ(k, konto(0));
  EXPECT_EQ(test::lesen(datei), vorher);
  // Permissions stay owner-read, so the failed save does not change the file's mode.
  EXPECT_EQ(std::filesystem::status(datei).permissions(), std::filesystem::perms::owner_read);
}

TEST_F(FrameioAnfrage, ReadyAccountNeedsAToken) {
  // konto_bereit fails on a missing file or an empty access token. Otherwise it renews when due,
  // as konto(0) is, and returns the saved result.
  EXPECT_EQ(konto_bereit(datei, dienste(), [] { return jetzt; }).error(), "Not connected to Frame.io");
  Konto leer = konto(0);
  leer.access_token.clear();
  konto_schreiben(leer, datei);
  EXPECT_EQ(konto_bereit(datei, dienste(), [] { return jetzt; }).error(), "Not connected to Frame.io");
  konto_schreiben(konto(0), datei);
  auto k = konto_bereit(datei, dienste(), [] { return jetzt; });
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->access_token, "neu");
  EXPECT_EQ(konto_lesen(datei)->access_token, "neu");
}

}  // namespace
}  // namespace ovrel
