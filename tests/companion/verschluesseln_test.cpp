/*
 * Tests the sealing of payloads for the phone. The raw chacha20_poly1305 is checked against a
 * published vector. verschluesseln takes a key of 64 hex digits, draws a nonce from a Zufall
 * source and returns base64 text that test::test_oeffnen opens again. The length checks show the
 * sealed bytes are 28 longer than the plaintext before base64 encoding.
 */
#include "companion/verschluesseln.h"

#include <gtest/gtest.h>

#include "companion/hex.h"
#include "fake_relay.h"
#include "zufall_fake.h"

namespace ovrel {
namespace {

const std::string schluessel_text = "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f";

TEST(ChaCha20Poly1305, Rfc8439AeadVector) {
  const std::string klartext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
      "would be it.";
  Bytes klar(klartext.begin(), klartext.end());
  // The arguments are key, nonce, plaintext and additional data, all as bytes, and the result is
  // compared as one hex string.
  auto ergebnis = chacha20_poly1305(hex_dekodieren(schluessel_text), hex_dekodieren("070000004041424344454647"), klar,
                                    hex_dekodieren("50515253c0c1c2c3c4c5c6c7"));
  ASSERT_TRUE(ergebnis);
  EXPECT_EQ(hex_text(*ergebnis),
            "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e06"
            "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d2"
            "6586cec64b6116"
            "1ae10b594f09e26a7e902ecbd0600691");
}

TEST(Verschluesseln, SealsWithAFreshNonceThePhoneCanOpen) {
  auto a = verschluesseln(schluessel_text, std::string_view("{\"title\":\"x\"}"));
  auto b = verschluesseln(schluessel_text, std::string_view("{\"title\":\"x\"}"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  // Sealing the same text twice gives different output, because each call draws a new nonce.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(test::test_oeffnen(hex_dekodieren(schluessel_text), *a), "{\"title\":\"x\"}");
  EXPECT_EQ(test::test_oeffnen(hex_dekodieren(schluessel_text), *b), "{\"title\":\"x\"}");
}

TEST(Verschluesseln, LengthOfTheSealedText) {
  auto leer = verschluesseln(schluessel_text, std::string_view(""));
  ASSERT_TRUE(leer);
  // Worked numbers: 0 + 28 = 28 bytes gives 10 base64 groups, which is 40 characters. Since 28 mod
  // 3 = 1, it ends in "==". With "ab", 30 bytes gives 40 characters with no padding. With 100
  // bytes, 128 bytes gives 4 × 43 = 172 characters.
  EXPECT_EQ(leer->size(), 40u);
  EXPECT_TRUE(leer->ends_with("=="));
  auto zwei = verschluesseln(schluessel_text, std::string_view("ab"));
  ASSERT_TRUE(zwei);
  EXPECT_EQ(zwei->size(), 40u);
  EXPECT_EQ(zwei->find('='), std::string::npos);
  auto hundert = verschluesseln(schluessel_text, std::string(100, 'x'));
  ASSERT_TRUE(hundert);
  EXPECT_EQ(hundert->size(), 4 * ((100 + 28 + 2) / 3));
}

TEST(Verschluesseln, FailuresGiveNoText) {
  // A key of 62 or 66 digits, a key with non-hex digits and an empty key all fail with the same
  // text "Schlüssel".
  for (std::string schluessel : {std::string(62, 'a'), std::string(66, 'a'), std::string(62, 'a') + "zz", std::string()})
    EXPECT_EQ(verschluesseln(schluessel, std::string_view("x")), std::unexpected(std::string("Schlüssel"))) << schluessel;

  test::KaputterZufall kaputt;
  auto ergebnis = verschluesseln(schluessel_text, std::string_view("x"), kaputt);
  ASSERT_FALSE(ergebnis);
  EXPECT_TRUE(ergebnis.error().starts_with("Zufallszahlen")) << ergebnis.error();
  // The source is asked exactly once, and its error is passed on.
  EXPECT_EQ(kaputt.aufrufe, 1);
}

}  // namespace
}  // namespace ovrel
