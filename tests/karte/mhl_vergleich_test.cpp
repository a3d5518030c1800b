/*
 * Tests mit_eigener_mhl_vergleichen, which compares a source's file records with the ASC MHL
 * manifests in its card folders. It returns how many files the manifests don't list, or an error
 * text. Records and manifest entries come from small helpers, and leser serves manifests from an
 * in-memory map keyed by the source joined with each card folder.
 */
#include "karte/mhl_vergleich.h"

#include <gtest/gtest.h>

#include "karte/karten_identitaet.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

Dateieintrag record(std::string pfad, std::uint64_t groesse, std::uint64_t xxh3, std::vector<Pruefwert> w = {}) {
  return {std::move(pfad), groesse, {}, xxh3, std::move(w)};
}

MhlEintrag eintrag(std::string pfad, std::uint64_t groesse, std::vector<std::pair<std::string, std::string>> h) {
  return {std::move(pfad), groesse, {}, std::move(h)};
}

MhlLeser leser(std::map<fs::path, std::vector<MhlEintrag>> manifeste) {
  // The map is captured by value, so the reader stays usable after leser returns.
  return [manifeste](const fs::path& ordner) -> std::expected<std::vector<MhlEintrag>, std::string> {
    auto it = manifeste.find(ordner);
    if (it == manifeste.end()) return std::unexpected(std::string("no ASC MHL file"));
    return it->second;
  };
}

TEST(MhlVergleich, MatchingCopyCountsTheFilesTheManifestDoesntList) {
  std::vector<Dateieintrag> r = {record("A001/a.mov", 5, 0x1f), record("A001/b.mov", 3, 9, {{Pruefsumme::Md5, "m5"}}),
                                 record("A001/neu.mov", 1, 1), record("A001/ascmhl/0001.mhl", 1, 1),
                                 record("anderes.txt", 1, 1)};
  auto l = leser({{"/q/A001", {eintrag("a.mov", 5, {{"xxh3", hex16(0x1f)}}),
                               eintrag("b.mov", 3, {{"md5", "m5"}, {"xxh3", "falsch"}})}}});
  // a.mov matches on its xxh3 as sixteen hex digits, and b.mov matches although its xxh3 text does
  // not, its md5 agreeing. neu.mov is the one file not listed. The ascmhl record and anderes.txt,
  // outside A001, are not counted.
  auto extra = mit_eigener_mhl_vergleichen("/q", {"A001"}, r, l);
  ASSERT_TRUE(extra.has_value()) << extra.error();
  EXPECT_EQ(*extra, 1u);
}

TEST(MhlVergleich, ProblemsNameThreeAndCountTheRest) {
  std::vector<MhlEintrag> m;
  for (int i = 0; i < 5; ++i) m.push_back(eintrag("f" + std::to_string(i), 1, {{"xxh3", "0"}}));
  // No records against five listed files: three are named, the other two counted as "+2 more".
  auto fehler = mit_eigener_mhl_vergleichen("/q", {""}, {}, leser({{"/q", m}}));
  ASSERT_FALSE(fehler.has_value());
  EXPECT_EQ(fehler.error(), "Source doesn't match its ASC MHL \u2013 missing: f0, missing: f1, missing: f2 (+2 more)");

  std::vector<Dateieintrag> r = {record("R/x", 2, 7)};
  // Same hash but size 2 against 3 makes the file differ.
  auto anders = mit_eigener_mhl_vergleichen("/q", {"R"}, r, leser({{"/q/R", {eintrag("x", 3, {{"xxh3", hex16(7)}})}}}));
  EXPECT_EQ(anders.error(), "Source doesn't match its ASC MHL \u2013 differs: R/x");

  auto unlesbar = mit_eigener_mhl_vergleichen("/q", {"S"}, r, leser({}));
  // The reader's error is passed on after the prefix.
  EXPECT_EQ(unlesbar.error(), "Existing ASC MHL unreadable: no ASC MHL file");
}

}  // namespace
}  // namespace ovrel
