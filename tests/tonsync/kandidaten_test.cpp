#include "tonsync/kandidaten.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

DateiProbe probe(const char* pfad, std::optional<std::string> tag) {
  DateiProbe p;
  p.pfad = pfad;
  p.tag = std::move(tag);
  return p;
}

std::vector<std::string> pfade(const std::vector<DateiProbe>& liste) {
  std::vector<std::string> aus;
  for (const auto& p : liste) aus.push_back(p.pfad.string());
  return aus;
}

// Earlier cards: a recorder card of the 17th and one of the 18th, one with a
// file without a day, and a camera card of each day.
const std::vector<KartenMedien> fruehere = {
    {{}, {probe("/t17/b.wav", "2024-05-17"), probe("/t17/a.wav", "2024-05-17")}},
    {{}, {probe("/t18/a.wav", "2024-05-18")}},
    {{}, {probe("/tx/a.wav", std::nullopt)}},
    {{probe("/k17/a.mov", "2024-05-17"), probe("/k17/b.mov", "2024-05-17")}, {}},
    {{probe("/k18/a.mov", "2024-05-18")}, {}},
    {{probe("/kx/a.mov", std::nullopt)}, {}},
};

TEST(KandidatenWaehlen, EarlierFilesOnlyWhenTheirDayCanMatch) {
  struct Fall {
    const char* name;
    KartenMedien eigene;
    std::set<std::filesystem::path> vermerkt;
    std::vector<std::string> videos, toene;
  };
  const std::vector<Fall> faelle = {
      {"a camera card of the 17th",
       {{probe("/neu/c.mov", "2024-05-17")}, {}},
       {},
       {"/neu/c.mov"},
       {"/t17/a.wav", "/t17/b.wav", "/tx/a.wav"}},
      {"a camera card without a day takes every sound file",
       {{probe("/neu/c.mov", std::nullopt)}, {}},
       {},
       {"/neu/c.mov"},
       {"/t17/a.wav", "/t17/b.wav", "/t18/a.wav", "/tx/a.wav"}},
      {"a recorder card of the 18th, a noted clip left alone",
       {{}, {probe("/neu/r.wav", "2024-05-18")}},
       {"/k18/a.mov"},
       {"/kx/a.mov"},
       {"/neu/r.wav"}},
      {"a recorder card of the 17th",
       {{}, {probe("/neu/r.wav", "2024-05-17")}},
       {"/k18/a.mov"},
       {"/k17/a.mov", "/k17/b.mov", "/kx/a.mov"},
       {"/neu/r.wav"}},
      {"a card of both kinds of the 19th: an earlier sound file without a day lets every clip in",
       {{probe("/neu/c.mov", "2024-05-19")}, {probe("/neu/r.wav", "2024-05-19")}},
       {},
       {"/k17/a.mov", "/k17/b.mov", "/k18/a.mov", "/kx/a.mov", "/neu/c.mov"},
       {"/neu/r.wav", "/tx/a.wav"}},
      {"a card of neither kind", {}, {}, {}, {}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto k = kandidaten_waehlen(fall.eigene, fruehere, fall.vermerkt);
    EXPECT_EQ(pfade(k.videos), fall.videos);
    EXPECT_EQ(pfade(k.toene), fall.toene);
  }
}

TEST(KandidatenWaehlen, AFolderListedTwiceGivesItsFilesOnce) {
  KartenMedien eigene{{probe("/neu/c.mov", "2024-05-17")}, {}};
  auto k = kandidaten_waehlen(eigene, {fruehere[0], fruehere[0]}, {});
  EXPECT_EQ(pfade(k.toene), (std::vector<std::string>{"/t17/a.wav", "/t17/b.wav"}));
}

TEST(PartnerMoeglich, AskedOfTheKindThisCardLacks) {
  KartenMedien bild{{probe("/neu/c.mov", "2024-05-19")}, {}}, ton{{}, {probe("/neu/r.wav", "2024-05-19")}};
  KartenMedien beides{bild.videos, ton.toene};
  EXPECT_TRUE(partner_moeglich(bild, {fruehere[1]}));  // whatever its day
  EXPECT_FALSE(partner_moeglich(bild, {fruehere[3]}));
  EXPECT_TRUE(partner_moeglich(ton, {fruehere[3]}));
  EXPECT_FALSE(partner_moeglich(ton, {fruehere[0]}));
  EXPECT_TRUE(partner_moeglich(beides, {}));
  EXPECT_FALSE(partner_moeglich(KartenMedien{}, fruehere));
}

}  // namespace
}  // namespace ovrel
