// A card of 1,500 clips whose ExifTool answers but never finishes in time:
// one that trickles a byte now and then and no file's answer, and one that
// answers file after file, each in half the base limit, slower than a run
// may take in all. Its runs are ended at their limits, ExifTool is not
// started again for the card, and every clip is without metadata for want
// of an answer in time, whether the card was read ahead during its copy or
// not. The fakes give their whole answer after a while (20 s, 10 s), so a
// reading that isn't held to those limits ends with metadata instead. The
// base limit is a second here; at the standard 30 s the card ends the same
// way within minutes.
#include "detect/clips.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "detect/clip_vorlauf.h"
#include "detect/falsches_exiftool.h"
#include "detect/werkzeuge.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

constexpr std::size_t clips = 1500;

TEST(TroepfelndeWerkzeuge, AnExiftoolThatNeverFinishesEndsACardOf1500Clips) {
  test::TempOrdner karte;
  for (std::size_t n = 1; n <= clips; ++n) karte.datei(fmt::format("DCIM/C{:04}.MOV", n), "x");
  const std::chrono::milliseconds grundzeit(1000);
  struct Fall {
    const char* name;
    test::Fehlverhalten art;
    bool vorlauf;  // read ahead during the copy, as a card in a reader
  };
  const std::vector<Fall> faelle = {
      {"trickles, read ahead", test::Fehlverhalten::troepfelt, true},
      {"trickles, a folder", test::Fehlverhalten::troepfelt, false},
      {"answers slowly, read ahead", test::Fehlverhalten::zaeh, true},
      {"answers slowly, a folder", test::Fehlverhalten::zaeh, false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    test::TempOrdner werkzeug, vorschau;
    const ProzessBefehl exiftool{test::falsches_exiftool(werkzeug, fall.art).string(), {}};
    std::optional<ClipVorlauf> vorlauf;
    if (fall.vorlauf) {
      vorlauf.emplace(karte.pfad(), exiftool, 2, exiftool_stapel_hoechstens, grundzeit);
      for (std::size_t n = 1; n <= clips; ++n) vorlauf->verifiziert(fmt::format("DCIM/C{:04}.MOV", n));
      vorlauf->kopie_durch();
    }
    ClipsStand letzter;
    Werkzeugsperre werkzeuge;
    auto gelesen = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem(),
                               {.prozesse = 2, .exiftool = exiftool, .vorlauf = vorlauf ? &*vorlauf : nullptr,
                                .grundzeit = grundzeit, .werkzeuge = &werkzeuge,
                                .melden = [&](const ClipsStand& s) { letzter = s; }});
    ASSERT_EQ(gelesen.size(), clips);
    EXPECT_TRUE(std::ranges::all_of(gelesen, [](const Clip& c) { return c.dauer == 0 && c.breite == 0; }));
    EXPECT_EQ(letzter.gelesen, clips);
    EXPECT_EQ(letzter.ohne_metadaten, clips);
    EXPECT_EQ(letzter.metadaten_grund, ExifOhneAntwort::zu_spaet);
    EXPECT_TRUE(vorlauf ? vorlauf->werkzeuge().exiftool_gesperrt() : werkzeuge.exiftool_gesperrt());
    // One run a thread, none after the first that was ended.
    EXPECT_LE(test::gestartete(werkzeug).size(), 2u);
    EXPECT_EQ(test::uebrig_nach(test::gestartete(werkzeug), std::chrono::seconds(5)), std::vector<pid_t>{});
  }
}

// A run's limits at the standard base limit: a run of a card's clips ends
// within minutes however large the card, and one that trickles within its
// base limit.
TEST(TroepfelndeWerkzeuge, ARunOfACardsClipsHasMinutes) {
  const auto grenzen = exiftool_grenzen(exiftool_stapel_hoechstens);
  EXPECT_LE(grenzen.zeit, std::chrono::minutes(4));
  EXPECT_EQ(grenzen.stille, werkzeug_grundzeit);
  EXPECT_EQ(grenzen.antwortzeichen, "\"SourceFile\":");
}

}  // namespace
}  // namespace ovrel
