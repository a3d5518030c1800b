#include "tonsync/huellkurven_ablage.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace ovrel
