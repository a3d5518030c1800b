/*
 * Tests the relay client. hmac_sha256 is checked against published vectors, relay_anfrage builds a
 * signed POST, kompakter_json_text writes bodies, relay_antwort turns an HTTP result into JSON or
 * an error text, and relay_post is run against a FakeRelay. The signature is HMAC-SHA256, keyed
 * with the hex-decoded secret, over the Unix time in decimal, a line feed and the exact body
 * bytes. The same time goes into the X-Ovrel-Time header, so the relay can recompute the signature
 * from the request alone.
 */
#include "companion/relay_post.h"

#include <gtest/gtest.h>

#include "companion/hex.h"
#include "fake_relay.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// 64 hex digits, which decode to a 32-byte key.
const std::string secret = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";

TEST(HmacSha256, Rfc4231Vectors) {
  struct Fall {
    Bytes schluessel;
    std::string nachricht;
    std::string mac;
  };
  const Fall faelle[] = {
      {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Bytes{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {Bytes(131, 0xaa),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  // MACs are compared as lowercase hex text.
  for (const Fall& f : faelle) EXPECT_EQ(hex_text(hmac_sha256(f.schluessel, f.nachricht)), f.mac) << f.nachricht;
}

TEST(RelayAnfrage, SignsTimeLineFeedAndBodyInOneTime) {
  auto zeit = std::chrono::sys_seconds(1'700'000'000s);
  HttpAnfrage a = relay_anfrage("https://relay.example/api/relay.php", "event", secret, "{}", zeit);
  EXPECT_EQ(a.methode, "POST");
  // The action name is appended to the endpoint as the query parameter "a".
  EXPECT_EQ(a.adresse, "https://relay.example/api/relay.php?a=event");
  EXPECT_EQ(a.koerper, "{}");
  EXPECT_EQ(a.zeitlimit, 15s);
  ASSERT_EQ(a.kopfzeilen.size(), 3u);
  EXPECT_EQ(a.kopfzeilen[0], (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  EXPECT_EQ(a.kopfzeilen[1], (std::pair<std::string, std::string>{"X-Ovrel-Time", "1700000000"}));
  EXPECT_EQ(a.kopfzeilen[2].first, "X-Ovrel-Sig");
  // Worked example: time 1700000000 and body "{}" sign the text "1700000000\n{}". The headers come
  // in a fixed order: Content-Type, then time, then signature.
  EXPECT_EQ(a.kopfzeilen[2].second, hex_text(hmac_sha256(hex_dekodieren(secret), "1700000000\n{}")));

  // Times before 1970 are written as negative decimals, so -5 s becomes "-5" both in the header
  // and in the signed text.
  HttpAnfrage vor_1970 = relay_anfrage("https://r/x", "event", secret, "{}", std::chrono::sys_seconds(-5s));
  EXPECT_EQ(vor_1970.kopfzeilen[1].second, "-5");
}

TEST(RelayAnfrage, ABadSecretSignsWithTheShorterKey) {
  // When the secret starts with a pair that is not hex, the request is still built. It is signed
  // with the key decoded from the remaining 62 digits, which is 31 bytes.
  HttpAnfrage a = relay_anfrage("https://r/x", "event", "zz" + secret.substr(2), "{}", std::chrono::sys_seconds(1s));
  EXPECT_EQ(a.kopfzeilen[2].second, hex_text(hmac_sha256(hex_dekodieren(secret.substr(2)), "1\n{}")));
}

TEST(KompakterJsonText, SortedCompactUtf8) {
  nlohmann::json body = nlohmann::json::object();
  body["b"] = "ü\n\"";
  body["a"] = nlohmann::json::array({1, true, nullptr});
  // Keys come out sorted, with no spaces. Characters outside ASCII stay raw UTF-8, and only
  // control characters and quotes are escaped.
  EXPECT_EQ(kompakter_json_text(body), "{\"a\":[1,true,null],\"b\":\"ü\\n\\\"\"}");
  EXPECT_EQ(kompakter_json_text(nlohmann::json::object()), "{}");
}

TEST(RelayAntwort, StatusAndBodyBecomeValueOrText) {
  using Ergebnis = std::expected<HttpAntwort, HttpFehler>;
  const std::string endpunkt = "https://relay.example:8443/api/relay.php";
  struct Fall {
    Ergebnis ergebnis;
    std::string fehler;  // empty: success
  };
  // Any JSON with status 200 is a success. An empty or non-JSON body gives "Failed to read JSON: "
  // followed by details. Other statuses use an object's string "error", and otherwise "Relay error
  // <status>". A failed connection names only the host of the endpoint, without port or path. A
  // timeout after the connection was taken (last argument true) reads as no answer in time, and a
  // timeout while reading gives its own fixed text.
  const Fall faelle[] = {
      {HttpAntwort{200, R"({"devices":2})"}, ""},
      {HttpAntwort{200, "[1]"}, ""},
      {HttpAntwort{200, ""}, "Failed to read JSON: "},
      {HttpAntwort{200, "nicht json"}, "Failed to read JSON: "},
      {HttpAntwort{302, ""}, "Failed to read JSON: "},
      {HttpAntwort{403, R"({"error":"unknown mac"})"}, "unknown mac"},
      {HttpAntwort{403, R"({"error":5})"}, "Relay error 403"},
      {HttpAntwort{403, "<html>"}, "Relay error 403"},
      {HttpAntwort{403, R"(["error"])"}, "Relay error 403"},
      {HttpAntwort{500, ""}, "Relay error 500"},
      {std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "Couldn't connect to server"}),
       "No connection to relay.example"},
      // It took the connection and stayed silent until the limit.
      {std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "Timeout was reached", 0, true}),
       "No answer from relay.example in time"},
      {std::unexpected(HttpFehler{HttpFehler::Art::ZeitBeimLesen, "Timeout was reached"}),
       "timed out reading response"},
  };
  for (const Fall& f : faelle) {
    auto wert = relay_antwort(f.ergebnis, endpunkt);
    if (f.fehler.empty()) {
      ASSERT_TRUE(wert) << wert.error();
      EXPECT_EQ(*wert, nlohmann::json::parse(f.ergebnis->koerper));
    } else if (f.fehler.ends_with(": ")) {
      ASSERT_FALSE(wert);
      EXPECT_TRUE(wert.error().starts_with(f.fehler)) << wert.error();
      EXPECT_GT(wert.error().size(), f.fehler.size());
      EXPECT_EQ(wert.error().find('\n'), std::string::npos);
    } else {
      EXPECT_EQ(wert, std::unexpected(f.fehler));
    }
  }
}

TEST(RelayPost, ARelayChecksTheSignatureOfTheSentBody) {
  // The fake relay records each call. signatur_ok shows that it checked the HMAC over the raw body
  // it received.
  test::FakeRelay relay;
  nlohmann::json body = nlohmann::json::object();
  body["secret"] = secret;
  body["mac"] = "00112233445566778899aabbccddeeff";
  auto antwort = relay_post(relay.endpunkt(), "register", secret, body);
  ASSERT_TRUE(antwort) << antwort.error();
  EXPECT_EQ((*antwort)["devices"], nlohmann::json::array({"iPhone"}));
  auto aufrufe = relay.aufrufe();
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_TRUE(aufrufe[0].signatur_ok);
  EXPECT_EQ(aufrufe[0].content_type, "application/json");
  // The body is sent compact with sorted keys, so "mac" comes before "secret" whatever the order
  // they were set in.
  EXPECT_EQ(aufrufe[0].roh, "{\"mac\":\"00112233445566778899aabbccddeeff\",\"secret\":\"" + secret + "\"}");

  // A different secret gives a signature the relay rejects, and the relay's error string is passed
  // on unchanged.
  auto falsch = relay_post(relay.endpunkt(), "event", std::string(64, 'e'), body);
  EXPECT_EQ(falsch, std::unexpected(std::string("bad signature")));
}

TEST(RelayPost, NoConnectionNamesTheHostOnly) {
  test::FakeRelay relay;
  std::string endpunkt = relay.endpunkt();
  relay.stoppen();
  auto antwort = relay_post(endpunkt, "event", secret, nlohmann::json::object());
  EXPECT_EQ(antwort, std::unexpected(std::string("No connection to 127.0.0.1")));
}

}  // namespace
}  // namespace ovrel
