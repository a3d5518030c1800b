#include "tonsync/huellkurven_ablage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "ffmpeg_zaehler.h"
#include "temp_ordner.h"
#include "tonsync/huellkurve.h"
#include "ton_medien.h"

namespace ovrel {
namespace {

TEST(HuellkurveKodieren, GivesBackEveryValueExactly) {
  for (const std::vector<float>& werte : {std::vector<float>{}, std::vector<float>{0.f, -1.5f, 3.25e-7f, 1e30f}}) {
    auto zurueck = huellkurve_dekodieren(huellkurve_kodieren(werte));
    ASSERT_TRUE(zurueck);
    EXPECT_EQ(*zurueck, werte);
  }
}

// A damaged or foreign file is never taken for an envelope.
TEST(HuellkurveKodieren, RefusesWhatIsNotAnIntactEnvelope) {
  const std::string gut = huellkurve_kodieren(std::vector<float>{1.f, 2.f, 3.f});
  auto geaendert = [&](std::size_t stelle, char wert) {
    std::string b = gut;
    b[stelle] = wert;
    return b;
  };
  // Not finite, with a correct sum: written by something else than this program.
  std::string nan_wert;
  {
    std::vector<float> w{1.f, std::numeric_limits<float>::quiet_NaN()};
    nan_wert = huellkurve_kodieren(w);
  }
  struct Fall {
    const char* name;
    std::string bytes;
  };
  for (const auto& fall : {Fall{"empty", ""}, Fall{"cut short", gut.substr(0, gut.size() - 1)},
                           Fall{"longer", gut + "x"}, Fall{"other mark", geaendert(0, 'X')},
                           Fall{"count too large", geaendert(8, 4)}, Fall{"value changed", geaendert(17, 0x7f)},
                           Fall{"sum changed", geaendert(gut.size() - 1, 0)}, Fall{"not finite", nan_wert},
                           Fall{"huge count", geaendert(15, static_cast<char>(0x80))}}) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(huellkurve_dekodieren(fall.bytes), std::nullopt);
  }
}

// The first call decodes and keeps the envelope; later calls read it, also
// for a second copy of the file; a damaged file is decoded again and replaced.
TEST(HuellkurveHolen, DecodesEachFileOnce) {
  test::TempOrdner tmp, daten;
  const auto& m = test::ton_medien();
  std::filesystem::copy_file(m.versetzt, tmp / "a.mov");
  std::filesystem::copy_file(m.versetzt, tmp / "kopie.mov");
  tmp.datei("leer.mov", "not a clip");
  HuellkurvenAblage ablage(daten / "Huellkurven", system_dateisystem());
  test::FfmpegZaehler ffmpeg;

  auto erste = huellkurve_holen(ablage, tmp / "a.mov", system_dateisystem());
  ASSERT_TRUE(erste);
  EXPECT_EQ(erste->size(), 20000u);
  EXPECT_EQ(*erste, huellkurve(*ton_extrahieren(tmp / "a.mov")));
  ffmpeg.laeufe();
  EXPECT_EQ(huellkurve_holen(ablage, tmp / "kopie.mov", system_dateisystem()), erste);
  EXPECT_TRUE(ffmpeg.laeufe().empty());

  // No usable sound is kept as such, and not asked again.
  EXPECT_EQ(huellkurve_holen(ablage, tmp / "leer.mov", system_dateisystem()), std::vector<float>{});
  EXPECT_EQ(huellkurve_holen(ablage, tmp / "leer.mov", system_dateisystem()), std::vector<float>{});
  EXPECT_EQ(ffmpeg.laeufe().size(), 1u);

  auto datei = daten / "Huellkurven" / (*huellkurven_schluessel(tmp / "a.mov", system_dateisystem()) + ".hk");
  {
    std::fstream f(datei, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('\x55');
  }
  EXPECT_EQ(huellkurve_holen(ablage, tmp / "a.mov", system_dateisystem()), erste);
  EXPECT_EQ(ffmpeg.laeufe().size(), 1u);
  EXPECT_EQ(huellkurve_dekodieren(test::lesen(datei)), erste);
  EXPECT_EQ(huellkurve_holen(ablage, tmp / "fehlt.mov", system_dateisystem()), std::nullopt);
}

TEST(HuellkurveHolen, WithoutFfmpegNothingIsKept) {
  test::TempOrdner tmp, daten;
  std::filesystem::copy_file(test::ton_medien().versetzt, tmp / "a.mov");
  HuellkurvenAblage ablage(daten / "Huellkurven", system_dateisystem());
  std::string pfad = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  auto ohne = huellkurve_holen(ablage, tmp / "a.mov", system_dateisystem());
  setenv("PATH", pfad.c_str(), 1);
  EXPECT_EQ(ohne, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(daten / "Huellkurven"));
  auto mit = huellkurve_holen(ablage, tmp / "a.mov", system_dateisystem());
  ASSERT_TRUE(mit);
  EXPECT_EQ(mit->size(), 20000u);
}

// An ffmpeg that answers but never finishes in time: one that trickles a
// byte every quarter of a second and no second of sound, and one that gives
// a second of sound every half second, longer than a decode of the file may
// take in all. Each is ended at its limit (here from a base limit of a
// second), the envelope is missing for that reason, nothing is kept, and
// ffmpeg isn't started again in the run. Both fakes end on their own after
// 20 s, with sound: a decode not held to those limits would keep its envelope.
TEST(HuellkurveHolen, AnFfmpegThatNeverFinishesIsHeldToItsLimits) {
  struct Fall {
    const char* name;
    const char* skript;
  };
  const std::vector<Fall> faelle = {
      {"trickles", "i=0; while [ $i -lt 80 ]; do printf x; sleep 0.25; i=$((i+1)); done; head -c 960000 /dev/zero"},
      {"gives sound slowly", "i=0; while [ $i -lt 40 ]; do head -c 16000 /dev/zero; sleep 0.5; i=$((i+1)); done"},
  };
  test::TempOrdner tmp;
  std::filesystem::copy_file(test::ton_medien().versetzt, tmp / "a.mov");
  const std::string pfad = std::getenv("PATH");
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    test::TempOrdner werkzeug, daten;
    const auto ffmpeg = werkzeug.datei("ffmpeg", fmt::format("#!/bin/sh\n{}\n", fall.skript));
    ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
    ::setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
    HuellkurvenAblage ablage(daten / "Huellkurven", system_dateisystem());
    Werkzeugsperre werkzeuge;
    bool zu_spaet = false;
    auto werte = huellkurve_holen(ablage, tmp / "a.mov", system_dateisystem(), werkzeuge, zu_spaet,
                                  std::chrono::milliseconds(1000));
    ::setenv("PATH", pfad.c_str(), 1);
    EXPECT_EQ(werte, std::nullopt);
    EXPECT_TRUE(zu_spaet);
    EXPECT_TRUE(werkzeuge.ffmpeg_gesperrt());
    EXPECT_FALSE(std::filesystem::exists(daten / "Huellkurven"));
  }
}

// A decode's limits at the standard base limit: a recorder's file of an
// hour has minutes, any file at most 20, and sound that only trickles has
// its base limit.
TEST(HuellkurveHolen, ADecodeHasMinutes) {
  const auto stunde = dekodier_grenzen(std::uint64_t{3600} * 48000 * 3 * 2, werkzeug_grundzeit);
  EXPECT_LE(stunde.zeit, std::chrono::minutes(5));
  EXPECT_EQ(dekodier_grenzen(std::uint64_t{1} << 40, werkzeug_grundzeit).zeit, std::chrono::minutes(20));
  EXPECT_EQ(dekodier_grenzen(std::nullopt, werkzeug_grundzeit).zeit, std::chrono::minutes(20));
  EXPECT_EQ(stunde.stille, werkzeug_grundzeit);
  EXPECT_EQ(stunde.antwortmenge, 16000u);
}

}  // namespace
}  // namespace ovrel
