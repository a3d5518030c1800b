/*
 * Checks the pairing helpers. `link_name` filters a desktop name for the link, and `koppel_link`
 * builds the pairing link. Registration and reset requests are run against the fake relay and a
 * broken random source.
 */
#include "companion/koppeln.h"

#include <gtest/gtest.h>

#include "companion/hex.h"
#include "fake_relay.h"
#include "zufall_fake.h"

namespace ovrel {
namespace {

const Kopplung kopplung{"00112233445566778899aabbccddeeff",
                        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                        "fbff02030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1eff"};

// Letters and digits of any script are kept and blanks become %20. Apostrophes, underscores,
// punctuation and invalid bytes are dropped.
TEST(LinkName, LettersNumbersBlanksAndHyphens) {
  const std::pair<std::string, std::string> faelle[] = {
      {"B\xC3\xBCro-PC 2", "B\xC3\xBCro-PC%202"},
      {"Cutter's PC", "Cutters%20PC"},
      {"Edit_01", "Edit01"},
      {"!?.,", ""},
      {"  ", "%20%20"},
      {"\xE7\xB7\xA8\xE9\x9B\x86\xE2\x85\xA0\xC2\xB2", "\xE7\xB7\xA8\xE9\x9B\x86\xE2\x85\xA0\xC2\xB2"},  // 編集Ⅰ²
      {"PC\xFF" "1", "PC1"},
      {"a&b=c#d%e/f", "abcdef"},
  };
  for (const auto& [name, link] : faelle) EXPECT_EQ(link_name(name), link) << name;
}

TEST(KoppelLink, CarriesMacCodeKeyAndName) {
  std::string link = koppel_link(kopplung, "0123456789abcdef", "Cutter's PC");
  std::string anfang = "ovrel://pair?v=1&mac=00112233445566778899aabbccddeeff&code=0123456789abcdef&key=";
  ASSERT_TRUE(link.starts_with(anfang));
  ASSERT_TRUE(link.ends_with("&name=Cutters%20PC"));
  // The key is cut out from between the fixed start and the name suffix. It must be 43 URL-safe
  // characters that the test helper decodes back to the key's bytes.
  std::string key = link.substr(anfang.size(), link.size() - anfang.size() - std::string("&name=Cutters%20PC").size());
  EXPECT_EQ(key.size(), 43u);
  EXPECT_EQ(key.find_first_of("=+/"), std::string::npos);
  EXPECT_EQ(test::test_base64(key), hex_dekodieren(kopplung.key));
  // A name with no allowed character leaves the name value empty.
  EXPECT_TRUE(koppel_link(kopplung, "c", "!!").ends_with("&name="));
}

TEST(CodeHash, Sha256OfTheText) {
  EXPECT_EQ(code_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Two registrations must yield different 16-digit lowercase codes. The relay gets only the code's
// hash, and the raw body contains neither the code nor the key.
TEST(RelayAnmelden, RegistersTheHashOfAFreshCode) {
  test::FakeRelay relay;
  auto a = relay_anmelden(relay.endpunkt(), kopplung);
  auto b = relay_anmelden(relay.endpunkt(), kopplung);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_TRUE(ist_hex_klein(a->code, 16));
  EXPECT_NE(a->code, b->code);
  EXPECT_EQ(a->antwort, nlohmann::json::parse(R"({"active":true,"devices":["iPhone"]})"));
  auto aufrufe = relay.aufrufe("register");
  ASSERT_EQ(aufrufe.size(), 2u);
  EXPECT_TRUE(aufrufe[0].signatur_ok);
  EXPECT_EQ(aufrufe[0].body, (nlohmann::json{{"code_hash", code_hash(a->code)}, {"mac", kopplung.mac_id},
                                             {"secret", kopplung.secret}}));
  EXPECT_EQ(aufrufe[0].roh.find(a->code), std::string::npos);
  EXPECT_EQ(aufrufe[0].roh.find(kopplung.key), std::string::npos);
}

TEST(RelayAnmelden, FailuresAreTheirTexts) {
  test::FakeRelay relay;
  test::KaputterZufall kaputt;
  // A random source that fails stops the registration before any request, with an error text
  // beginning "Zufallszahlen".
  auto ohne_code = relay_anmelden(relay.endpunkt(), kopplung, kaputt);
  ASSERT_FALSE(ohne_code);
  EXPECT_TRUE(ohne_code.error().starts_with("Zufallszahlen"));
  EXPECT_TRUE(relay.aufrufe().empty());

  // The relay's "error" member becomes the error text returned.
  relay.fehler("register", 429, R"({"error":"Too many pairings"})");
  EXPECT_EQ(relay_anmelden(relay.endpunkt(), kopplung), std::unexpected(std::string("Too many pairings")));
}

TEST(RelayZuruecksetzen, SendsTheMacSigned) {
  test::FakeRelay relay;
  ASSERT_TRUE(relay_anmelden(relay.endpunkt(), kopplung));
  // The reset body holds only the MAC id, and it must carry a valid signature.
  EXPECT_TRUE(relay_zuruecksetzen(relay.endpunkt(), kopplung));
  auto aufrufe = relay.aufrufe("reset");
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_TRUE(aufrufe[0].signatur_ok);
  EXPECT_EQ(aufrufe[0].roh, "{\"mac\":\"00112233445566778899aabbccddeeff\"}");
}

}  // namespace
}  // namespace ovrel
