#include "update/minisign.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "minisign_schluessel.h"

namespace ovrel {
namespace {

const std::string paket = std::string("\x7f" "ELF", 4) + std::string(100000, 'p');
constexpr const char* ungueltig = "The update's signature does not verify – it was not installed";
constexpr const char* unlesbar = "The update's signature can't be read";

class MinisignTest : public ::testing::Test {
 protected:
  test::MinisignSchluessel paar;
  MinisignSchluessel schluessel = minisign_schluessel_lesen(paar.oeffentlich()).value();
};

// The signature file with line `zeile` (0-based) replaced.
std::string zeile_ersetzen(const std::string& sig, int zeile, const std::string& neu) {
  std::string aus;
  std::size_t anfang = 0;
  for (int i = 0; anfang < sig.size(); ++i) {
    auto ende = sig.find('\n', anfang);
    aus += i == zeile ? neu : sig.substr(anfang, ende - anfang);
    aus += '\n';
    anfang = ende + 1;
  }
  return aus;
}

TEST_F(MinisignTest, PrehashedAndLegacySignaturesOfTheToolVerify) {
  for (bool legacy : {false, true}) {
    auto sig = paar.signieren(paket, legacy);
    EXPECT_EQ(sig.substr(sig.find('\n') + 1, 2), legacy ? "RW" : "RU") << "the tool's format changed";
    auto ok = minisign_pruefen(paket, sig, schluessel);
    ASSERT_TRUE(ok.has_value()) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
    EXPECT_EQ(*ok, "timestamp:1 file:ovrel") << "the signed trusted comment is given out";
  }
}

TEST_F(MinisignTest, AChangedPackageOrTrustedCommentDoesNotVerify) {
  for (bool legacy : {false, true}) {
    auto sig = paar.signieren(paket, legacy);
    std::string anders = paket;
    anders[50000] ^= 1;
    EXPECT_EQ(minisign_pruefen(anders, sig, schluessel).error(), ungueltig);
    EXPECT_EQ(minisign_pruefen(paket + "x", sig, schluessel).error(), ungueltig);
    auto kommentar = zeile_ersetzen(sig, 2, "trusted comment: timestamp:2 file:ovrel");
    EXPECT_EQ(minisign_pruefen(paket, kommentar, schluessel).error(), ungueltig);
  }
}

TEST_F(MinisignTest, ASignatureOfAnotherKeyIsRefusedByItsKeyId) {
  test::MinisignSchluessel fremd;
  auto sig = fremd.signieren(paket);
  EXPECT_EQ(minisign_pruefen(paket, sig, schluessel).error(),
            "The update is signed with another key than ovrel's – it was not installed");

  // The same key id with another key's bytes still does not verify.
  auto falsch = minisign_schluessel_lesen(fremd.oeffentlich()).value();
  falsch.id = schluessel.id;
  EXPECT_EQ(minisign_pruefen(paket, paar.signieren(paket), falsch).error(), ungueltig);
}

TEST_F(MinisignTest, UnreadableSignaturesAreRefused) {
  auto sig = paar.signieren(paket);
  auto zeile1 = sig.substr(sig.find('\n') + 1);
  zeile1 = zeile1.substr(0, zeile1.find('\n'));
  auto fremder_algorithmus = base64("Xx" + base64_lesen(zeile1).value().substr(2));
  for (const std::string& kaputt :
       {std::string(), std::string("untrusted comment: x\n"), zeile_ersetzen(sig, 0, "comment: x"),
        zeile_ersetzen(sig, 1, "kein base64"), zeile_ersetzen(sig, 1, zeile1.substr(0, 40)),
        zeile_ersetzen(sig, 1, fremder_algorithmus), zeile_ersetzen(sig, 2, "comment: timestamp:1"),
        zeile_ersetzen(sig, 3, "AAAA")})
    EXPECT_EQ(minisign_pruefen(paket, kaputt, schluessel).error(), unlesbar) << kaputt;
}

// The check of data that arrives in pieces, pieces of every size among them.
std::expected<std::string, std::string> stueckweise_pruefen(std::string_view daten, std::string_view sig,
                                                            const MinisignSchluessel& schluessel, std::size_t stueck) {
  auto pruefung = MinisignPruefung::beginnen(sig, schluessel);
  if (!pruefung) return std::unexpected(pruefung.error());
  for (std::size_t i = 0; i < daten.size(); i += stueck) pruefung->weiter(daten.substr(i, stueck));
  return pruefung->ende();
}

TEST_F(MinisignTest, APrehashedSignatureIsCheckedPieceByPiece) {
  auto sig = paar.signieren(paket);
  std::string anders = paket;
  anders[99999] ^= 1;
  for (std::size_t stueck : {std::size_t{1}, std::size_t{4096}, std::size_t{33333}, paket.size()}) {
    EXPECT_EQ(stueckweise_pruefen(paket, sig, schluessel, stueck).value(), "timestamp:1 file:ovrel") << stueck;
    EXPECT_EQ(stueckweise_pruefen(anders, sig, schluessel, stueck).error(), ungueltig) << stueck;
    EXPECT_EQ(stueckweise_pruefen(paket.substr(0, paket.size() - 1), sig, schluessel, stueck).error(), ungueltig);
  }
  EXPECT_EQ(stueckweise_pruefen("", paar.signieren(""), schluessel, 1).value(), "timestamp:1 file:ovrel");

  // Refused before any data: the legacy form, another key, an unreadable file.
  test::MinisignSchluessel fremd;
  const std::pair<std::string, std::string> vorher[] = {
      {paar.signieren(paket, true),
       "The update is signed in minisign's legacy form, which ovrel doesn't take – it was not installed"},
      {fremd.signieren(paket), "The update is signed with another key than ovrel's – it was not installed"},
      {zeile_ersetzen(sig, 3, "AAAA"), unlesbar},
  };
  for (const auto& [signatur, text] : vorher)
    EXPECT_EQ(MinisignPruefung::beginnen(signatur, schluessel).error(), text);
}

TEST_F(MinisignTest, PublicKeysAreReadWithOrWithoutTheirCommentLine) {
  auto pub = paar.oeffentlich();
  auto nur_zeile = minisign_schluessel_lesen(pub.substr(pub.find('\n') + 1));
  ASSERT_TRUE(nur_zeile.has_value());
  EXPECT_EQ(nur_zeile->ed25519, schluessel.ed25519);
  EXPECT_EQ(nur_zeile->id, schluessel.id);
  for (const char* kaputt : {"", "untrusted comment: x\n", "untrusted comment: x\nRWQ=\n", "kein schluessel"})
    EXPECT_FALSE(minisign_schluessel_lesen(kaputt).has_value()) << kaputt;
}

}  // namespace
}  // namespace ovrel
