/*
 * Checks the text mhl_xml renders for a generation, and the names given to generation files and
 * card folders. A golden text fixes the whole layout, the escaping and the action words. Further
 * tests pin the order and deduplication of hash elements, the empty card, the action rule, and
 * which names XML can't hold along with their error messages. Every rendering goes through
 * text_von with one fixed creation instant.
 */
#include "mhl/mhl_xml.h"

#include <gtest/gtest.h>

#include "mhl_test_hilfen.h"

namespace ovrel {
namespace {

using test::utc;

// Its 500 ms fraction never shows: the golden text has 09:15:02 as creationdate and as every
// hashdate, and 09:15:02.999 also comes out as :02, so fractions are cut, not rounded.
const UtcZeit erstellt = utc(2025, 3, 14, 9, 15, 2, 500'000'000);

// A failed rendering is reported but yields an empty string, so the caller's own comparison still
// runs and fails too.
std::string text_von(const std::vector<Dateieintrag>& dateien, const MhlAktionsregel& aktion,
                     std::string_view host = "EDIT-PC") {
  auto text = mhl_xml(dateien, erstellt, host, "0.1.0", "transfer", aktion);
  EXPECT_TRUE(text) << text.error();
  return text.value_or("");
}

TEST(MhlXml, GoldenText) {
  std::vector<Dateieintrag> dateien = {
      {"A001/clip 1.mov", 1234, utc(2025, 3, 14, 9, 15, 2, 999'000'000), 0xab,
       {{Pruefsumme::Xxh64, "1111222233334444"},
        {Pruefsumme::Sha256, "5555"},
        {Pruefsumme::Md5, "d41d8cd98f00b204e9800998ecf8427e"},
        {Pruefsumme::Xxh32, "01234567"},
        {Pruefsumme::C4, "c4abc"},
        {Pruefsumme::Md5, "second md5 is dropped"},
        {Pruefsumme::Sha512, "6666"},
        {Pruefsumme::Sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Pruefsumme::Xxh128, "99aa"}}},
      {"Tom & Jerry <1>/\"Take\" 'two'.wav", 0, utc(1999, 12, 31, 23, 59, 59), 0xfedcba9876543210,
       {}},
  };
  // Only the first path is known, so its hashes read verified and the second file's only hash
  // reads original.
  std::set<std::string> bekannt = {"A001/clip 1.mov"};
  auto aktion = [&](const Dateieintrag& d) { return mhl_aktion(bekannt, d); };

  // Traced against the list above: the first MD5 wins, SHA-256, SHA-512 and XXH32 vanish, and the
  // rest follow alphabetically. The xxh3 element comes from the fourth field, with 0xab written as
  // 00000000000000ab. Quotes, ampersand and angle brackets are escaped, but the apostrophe is not.
  EXPECT_EQ(text_von(dateien, aktion, "Set & <Cart> \"1\""),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<hashlist version="2.0" xmlns="urn:ASC:MHL:v2.0">
  <creatorinfo>
    <creationdate>2025-03-14T09:15:02+00:00</creationdate>
    <hostname>Set &amp; &lt;Cart&gt; &quot;1&quot;</hostname>
    <tool version="0.1.0">ovrel</tool>
  </creatorinfo>
  <processinfo>
    <process>transfer</process>
    <ignore>
      <pattern>.DS_Store</pattern>
      <pattern>._*</pattern>
      <pattern>.Spotlight-V100</pattern>
      <pattern>.fseventsd</pattern>
      <pattern>.Trashes</pattern>
      <pattern>ascmhl</pattern>
      <pattern>ascmhl/</pattern>
    </ignore>
  </processinfo>
  <hashes>
    <hash>
      <path size="1234" lastmodificationdate="2025-03-14T09:15:02+00:00">A001/clip 1.mov</path>
      <c4 action="verified" hashdate="2025-03-14T09:15:02+00:00">c4abc</c4>
      <md5 action="verified" hashdate="2025-03-14T09:15:02+00:00">d41d8cd98f00b204e9800998ecf8427e</md5>
      <sha1 action="verified" hashdate="2025-03-14T09:15:02+00:00">da39a3ee5e6b4b0d3255bfef95601890afd80709</sha1>
      <xxh128 action="verified" hashdate="2025-03-14T09:15:02+00:00">99aa</xxh128>
      <xxh3 action="verified" hashdate="2025-03-14T09:15:02+00:00">00000000000000ab</xxh3>
      <xxh64 action="verified" hashdate="2025-03-14T09:15:02+00:00">1111222233334444</xxh64>
    </hash>
    <hash>
      <path size="0" lastmodificationdate="1999-12-31T23:59:59+00:00">Tom &amp; Jerry &lt;1&gt;/&quot;Take&quot; 'two'.wav</path>
      <xxh3 action="original" hashdate="2025-03-14T09:15:02+00:00">fedcba9876543210</xxh3>
    </hash>
  </hashes>
</hashlist>
)");
}

// Each case gives one file's checksums and the hash elements expected in order; xxh3 is always
// there because it comes from the entry's own field.
TEST(MhlXml, ElementsFollowTheSchemaOrder) {
  struct Fall {
    std::vector<Pruefwert> pruefwerte;
    std::vector<std::string> elemente;
  };
  const std::vector<Fall> faelle = {
      {{}, {"xxh3"}},
      {{{Pruefsumme::Sha256, "a"}, {Pruefsumme::Xxh32, "b"}, {Pruefsumme::Sha512, "c"}}, {"xxh3"}},
      {{{Pruefsumme::Xxh64, "a"}, {Pruefsumme::Md5, "b"}, {Pruefsumme::C4, "c"}},
       {"c4", "md5", "xxh3", "xxh64"}},
      {{{Pruefsumme::Xxh128, "a"}, {Pruefsumme::Sha1, "b"}, {Pruefsumme::Xxh128, "again"}},
       {"sha1", "xxh128", "xxh3"}},
  };
  for (const Fall& f : faelle) {
    std::string text = text_von({{"f", 1, {}, 1, f.pruefwerte}}, mhl_immer_verifiziert);
    std::vector<std::string> gefunden;
    for (std::string_view name : {"c4", "md5", "sha1", "xxh128", "xxh3", "xxh64"}) {
      // The six-space indent and the trailing action= match only a hash element of exactly this
      // name, so xxh3 can't match inside a longer name.
      std::string tag = "      <" + std::string(name) + " action=";
      std::size_t stelle = text.find(tag);
      if (stelle == std::string::npos) continue;
      gefunden.emplace_back(name);
      // Searching again past the first hit catches a second element of the same name, as the
      // repeated Xxh128 case would give.
      EXPECT_EQ(text.find(tag, stelle + 1), std::string::npos) << name << " written twice";
    }
    EXPECT_EQ(gefunden, f.elemente);
    // Positions must rise in the same order.
    std::size_t vorher = 0;
    // vorher starts at 0 and every hash element lies after the header, so each check needs a
    // strictly later position than the one before.
    for (const auto& name : f.elemente) {
      std::size_t stelle = text.find("<" + name + " action=");
      EXPECT_GT(stelle, vorher) << name;
      vorher = stelle;
    }
  }
}

TEST(MhlXml, EmptyCardLeavesOutTheHashesElement) {
  std::string text = text_von({}, mhl_immer_verifiziert);
  // With no files the hashes element is left out entirely, so processinfo closes right before
  // hashlist.
  EXPECT_NE(text.find("  </processinfo>\n</hashlist>\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("<hashes>"), std::string::npos);
}

TEST(MhlXml, ActionsComeFromTheRule) {
  const std::set<std::string> leer;
  const std::set<std::string> pfade = {"a/b.mov"};
  Dateieintrag d{"a/b.mov", 1, {}, 1, {}};
  Dateieintrag anders{"a/B.mov", 1, {}, 1, {}};
  EXPECT_EQ(mhl_aktion(leer, d), "original");
  EXPECT_EQ(mhl_aktion(pfade, d), "verified");
  // The rule is an exact, case-sensitive lookup: a/B.mov is not a/b.mov and stays original.
  EXPECT_EQ(mhl_aktion(pfade, anders), "original");
  EXPECT_EQ(mhl_immer_verifiziert(anders), "verified");
}

// Each case places the bad name after fine.mov, so the whole rendering must fail even though an
// earlier entry is fine.
TEST(MhlXml, TextsXmlCannotCarryFailWithTheirName) {
  struct Fall {
    std::string pfad, host;
    std::string fehler;
  };
  // Messages show control characters as \xNN in upper-case hex, so 0x1b prints as \x1B. An invalid
  // UTF-8 byte such as 0xE9 shows as EF BF BD. A bad host name gets its own wording.
  const std::vector<Fall> faelle = {
      {"A001/bad\x01name.mov", "PC",
       "A001/bad\\x01name.mov: the name holds a control character, which ASC MHL can't record"},
      {"esc\x1bhere", "PC", "esc\\x1Bhere: the name holds a control character, which ASC MHL can't record"},
      {"latin1-\xE9.wav", "PC",
       "latin1-\xEF\xBF\xBD.wav: the name isn't valid UTF-8 text, which ASC MHL can't record"},
      {"ok.mov", "PC\x1b", "Host name \"PC\\x1B\" holds a control character"},
  };
  for (const Fall& f : faelle) {
    std::vector<Dateieintrag> dateien = {{"fine.mov", 1, {}, 1, {}}, {f.pfad, 1, {}, 1, {}}};
    auto text = mhl_xml(dateien, erstellt, f.host, "1", "transfer", mhl_immer_verifiziert);
    ASSERT_FALSE(text) << f.pfad;
    EXPECT_EQ(text.error(), f.fehler);
  }
  // TAB, LF and CR are file-name characters XML carries, as character references.
  auto mit_tab = mhl_xml(std::vector<Dateieintrag>{{"tab\there\nand\rthere.mov", 1, {}, 1, {}}}, erstellt, "PC",
                         "1", "transfer", mhl_immer_verifiziert);
  ASSERT_TRUE(mit_tab);
  EXPECT_NE(mit_tab->find(">tab&#9;here&#10;and&#13;there.mov</path>"), std::string::npos);
  // Non-ASCII letters and the apostrophe are ordinary text.
  EXPECT_TRUE(mhl_xml(std::vector<Dateieintrag>{{"Müller/Çé 日本 'x'.mov", 1, {}, 1, {}}}, erstellt,
                      "PC", "1", "transfer", mhl_immer_verifiziert));
}

TEST(MhlXml, FileNames) {
  // The number is padded to four digits but never cut, so 12345 stays whole; then come the folder
  // name, the date, and HHMMSS with Z. An empty name leaves two underscores.
  EXPECT_EQ(mhl_dateiname(1, "Anna_Card 01", erstellt), "0001_Anna_Card 01_2025-03-14_091502Z.mhl");
  EXPECT_EQ(mhl_dateiname(12345, "X", utc(2025, 1, 2, 3, 4, 5)), "12345_X_2025-01-02_030405Z.mhl");
  EXPECT_EQ(mhl_dateiname(7, "", erstellt), "0007__2025-03-14_091502Z.mhl");

  struct Fall {
    std::filesystem::path ordner;
    std::string name;
  };
  // The name is the last real component: a trailing slash or . is skipped; root, empty and a path
  // ending in .. give an empty name; and the invalid byte 0xFF becomes EF BF BD.
  const std::vector<Fall> faelle = {
      {"/media/A/Prod/Anna_Card 01", "Anna_Card 01"},
      {"/media/A/Prod/Anna_Card 01/", "Anna_Card 01"},
      {"/media/A/Prod/Anna/.", "Anna"},
      {"relative/card", "card"},
      {"/", ""},
      {"", ""},
      {"/media/A/..", ""},
      {"/media/bad\xFFname", "bad\xEF\xBF\xBDname"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(mhl_ordnername(f.ordner), f.name) << f.ordner;
}

}  // namespace
}  // namespace ovrel
