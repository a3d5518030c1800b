#include "tonsync/kandidaten.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Earlier cards: a recorder card of the 17th and one of the 19th, one with a
// file without a day, and a camera card of each day.
const std::vector<KartenMedien> fruehere = {
    {{}, {probe("/t17/b.wav", "2024-05-17"), probe("/t17/a.wav", "2024-05-17")}},
    {{}, {probe("/t19/a.wav", "2024-05-19")}},
    {{}, {probe("/tx/a.wav", std::nullopt)}},
    {{probe("/k17/a.mov", "2024-05-17"), probe("/k17/b.mov", "2024-05-17")}, {}},
    {{probe("/k19/a.mov", "2024-05-19")}, {}},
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
       {"/t17/a.wav", "/t17/b.wav", "/t19/a.wav", "/tx/a.wav"}},
      {"a recorder card of the 19th, a noted clip left alone",
       {{}, {probe("/neu/r.wav", "2024-05-19")}},
       {"/k19/a.mov"},
       {"/kx/a.mov"},
       {"/neu/r.wav"}},
      {"a recorder card of the 17th",
       {{}, {probe("/neu/r.wav", "2024-05-17")}},
       {"/k19/a.mov"},
       {"/k17/a.mov", "/k17/b.mov", "/kx/a.mov"},
       {"/neu/r.wav"}},
      {"a card of both kinds of the 22nd: an earlier sound file without a day lets every clip in",
       {{probe("/neu/c.mov", "2024-05-22")}, {probe("/neu/r.wav", "2024-05-22")}},
       {},
       {"/k17/a.mov", "/k17/b.mov", "/k19/a.mov", "/kx/a.mov", "/neu/c.mov"},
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

DateiProbe ton(const char* pfad, const char* tag, std::optional<double> start, double dauer) {
  DateiProbe p = probe(pfad, tag);
  p.start = start;
  p.dauer = dauer;
  return p;
}

// A night shoot and clocks a day apart: a sound file takes part when its
// span, from its start on its own day, touches the clip's day or a day beside it.
TEST(KandidatenWaehlen, ASoundFileMeetsTheDaysItsSpanTouchesAndTheDaysBeside) {
  const std::vector<KartenMedien> rekorder = {{{},
                                               {ton("/r/13_nacht.wav", "2024-05-13", 85800, 2400),
                                                ton("/r/13_mittag.wav", "2024-05-13", 43200, 600),
                                                ton("/r/12_nacht.wav", "2024-05-12", 85800, 2400),
                                                ton("/r/16_frueh.wav", "2024-05-16", 600, 600),
                                                ton("/r/17_ohne_start.wav", "2024-05-17", std::nullopt, 600),
                                                ton("/r/kein_datum.wav", "2024-13-45", 0, 10)}}};
  struct Fall {
    const char* clip_tag;
    std::vector<std::string> toene;
  };
  for (const auto& fall : {
           // The night of the 13th runs into the 14th: the 15th is beside it.
           Fall{"2024-05-15", {"/r/13_nacht.wav", "/r/16_frueh.wav", "/r/kein_datum.wav"}},
           Fall{"2024-05-14", {"/r/12_nacht.wav", "/r/13_mittag.wav", "/r/13_nacht.wav", "/r/kein_datum.wav"}},
           Fall{"2024-05-11", {"/r/12_nacht.wav", "/r/kein_datum.wav"}},
           // Without a start, a file of the 17th may run past its midnight.
           Fall{"2024-05-19", {"/r/17_ohne_start.wav", "/r/kein_datum.wav"}},
           Fall{"2024-05-20", {"/r/kein_datum.wav"}},
       }) {
    SCOPED_TRACE(fall.clip_tag);
    KartenMedien kamera{{probe("/k/c.mov", fall.clip_tag)}, {}};
    EXPECT_EQ(pfade(kandidaten_waehlen(kamera, rekorder, {}).toene), fall.toene);
    // A recorder card takes the clips the other way round.
    for (const auto& t : rekorder[0].toene) {
      auto k = kandidaten_waehlen(KartenMedien{{}, {t}}, {kamera}, {});
      bool erwartet = std::find(fall.toene.begin(), fall.toene.end(), t.pfad.string()) != fall.toene.end();
      EXPECT_EQ(k.videos.size(), erwartet ? 1u : 0u) << t.pfad;
    }
  }
}

TEST(KandidatenWaehlen, AFolderListedTwiceGivesItsFilesOnce) {
  KartenMedien eigene{{probe("/neu/c.mov", "2024-05-17")}, {}};
  auto k = kandidaten_waehlen(eigene, {fruehere[0], fruehere[0]}, {});
  EXPECT_EQ(pfade(k.toene), (std::vector<std::string>{"/t17/a.wav", "/t17/b.wav"}));
}

TEST(PartnerMoeglich, AskedOfTheKindThisCardLacks) {
  KartenMedien bild{{probe("/neu/c.mov", "2024-05-22")}, {}}, ton{{}, {probe("/neu/r.wav", "2024-05-22")}};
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
