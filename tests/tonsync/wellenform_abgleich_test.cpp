/*
 * Tests the cross-correlation of a clip envelope against sound-track envelopes and the full
 * waveform match over generated test media. Kreuzkorrelation returns the best lag and its
 * correlation r, or nothing when clip or sound is too short or there are too few lags.
 * wellenform_abgleich turns the best lag over a list of tracks into an offset in seconds with a
 * measure, or nothing when no track matches.
 */
#include "tonsync/wellenform_abgleich.h"

#include <gtest/gtest.h>

#include "ton_medien.h"
#include "zufall.h"

namespace ovrel {
namespace {

// The Tonspur keeps a pointer to the probe, so the probe must outlive it.
Tonspur spur(const DateiProbe& probe, std::vector<float> werte) {
  return {&probe, std::make_shared<const Huellkurve>(std::move(werte))};
}

// An 8000-value excerpt taken at index 12345 must come back as lag 12345 with r close to 1.
TEST(Kreuzkorrelation, FindsTheShiftOfAnExcerpt) {
  DateiProbe ton;
  auto lang = test::rauschen(30000, 1);
  Huellkurve clip(std::vector<float>(lang.begin() + 12345, lang.begin() + 12345 + 8000));
  auto r = kreuzkorrelation(clip, spur(ton, lang));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->ton, &ton);
  EXPECT_EQ(r->lag, 12345);
  EXPECT_NEAR(r->r, 1.0, 1e-6);

  // The clip began before the sound: its first 2000 values have no partner.
  auto vorne = test::rauschen(2000, 9);
  // 2000 unrelated values go in front, so the clip starts 2000 values before the sound and the lag
  // is negative.
  vorne.insert(vorne.end(), lang.begin(), lang.begin() + 6000);
  auto frueh = kreuzkorrelation(Huellkurve(vorne), spur(ton, lang));
  ASSERT_TRUE(frueh.has_value());
  EXPECT_EQ(frueh->lag, -2000);
  EXPECT_NEAR(frueh->r, 1.0, 1e-6);
}

TEST(Kreuzkorrelation, TooShortOrTooFewLags) {
  DateiProbe ton;
  // Clip or sound below 1000 values gives no result.
  EXPECT_FALSE(kreuzkorrelation(Huellkurve(test::rauschen(999, 1)), spur(ton, test::rauschen(5000, 2))).has_value());
  EXPECT_FALSE(kreuzkorrelation(Huellkurve(test::rauschen(5000, 1)), spur(ton, test::rauschen(999, 2))).has_value());
  // 1000 and 1000: only lag 0 overlaps by 1000 values.
  EXPECT_FALSE(kreuzkorrelation(Huellkurve(test::rauschen(1000, 1)), spur(ton, test::rauschen(1000, 2))).has_value());
  // 1000 and 1009: ten lags.
  EXPECT_TRUE(kreuzkorrelation(Huellkurve(test::rauschen(1000, 1)), spur(ton, test::rauschen(1009, 2))).has_value());
  // A flat clip correlates with nothing.
  auto flach = kreuzkorrelation(Huellkurve(std::vector<float>(2000, 0.0f)), spur(ton, test::rauschen(5000, 2)));
  ASSERT_TRUE(flach.has_value());
  // A flat clip still gives a result, but with r exactly 0 rather than none.
  EXPECT_EQ(flach->r, 0.0);
}

class WellenformMedien : public ::testing::Test {
 protected:
  // Probes and the recorder's envelope are built once for the suite and freed in
  // TearDownTestSuite. spuren_ holds only the recorder track (index 0).
  static void SetUpTestSuite() {
    const auto& m = test::ton_medien();
    proben_ = new std::vector<DateiProbe>(
        dateien_proben({m.rekorder, m.versetzt, m.frueher, m.fremd, m.still, m.anderer_tag}, system_dateisystem()));
    auto s = tonspur_huellkurve(proben_->at(0));
    ASSERT_TRUE(s.has_value());
    spuren_ = new std::vector<Tonspur>{*s};
  }
  static void TearDownTestSuite() {
    delete spuren_;
    delete proben_;
  }
  static inline std::vector<DateiProbe>* proben_ = nullptr;
  static inline std::vector<Tonspur>* spuren_ = nullptr;
};

TEST_F(WellenformMedien, KnownOffsetsWithinOneMillisecond) {
  ASSERT_EQ(spuren_->front().huelle->werte().size(), 40000u);
  auto versetzt = wellenform_abgleich(*spuren_, proben_->at(1));
  ASSERT_TRUE(versetzt.has_value());
  // The shifted clip is placed 12.345 s before the recorder's start, within 1 ms, with a measure
  // of at least 0.3.
  EXPECT_NEAR(versetzt->versatz, -12.345, 0.001);
  EXPECT_GE(versetzt->mass, 0.3);
  EXPECT_EQ(versetzt->art, Abgleichart::waveform);
  EXPECT_EQ(versetzt->ton.pfad, test::ton_medien().rekorder);
  EXPECT_EQ(versetzt->clip.pfad, test::ton_medien().versetzt);

  auto frueher = wellenform_abgleich(*spuren_, proben_->at(2));
  ASSERT_TRUE(frueher.has_value());
  // The earlier clip lies 2 s into the recorder.
  EXPECT_NEAR(frueher->versatz, 2.0, 0.001);
}

TEST_F(WellenformMedien, OtherNoiseSilenceAndAnotherDayFindNothing) {
  EXPECT_FALSE(wellenform_abgleich(*spuren_, proben_->at(3)).has_value());
  EXPECT_FALSE(wellenform_abgleich(*spuren_, proben_->at(4)).has_value());
  // Checks that this probe really carries another day, so the empty result below covers the day
  // rule.
  ASSERT_EQ(proben_->at(5).tag, "2024-05-19");
  EXPECT_FALSE(wellenform_abgleich(*spuren_, proben_->at(5)).has_value());
}

TEST_F(WellenformMedien, EqualCorrelationLaterSoundWins) {
  // The same envelope under a second path ties the correlation, and the track later in the list
  // must win.
  DateiProbe zweite = proben_->at(0);
  zweite.pfad = "/zweite.wav";
  std::vector<Tonspur> beide = {spuren_->front(), Tonspur{&zweite, spuren_->front().huelle}};
  auto t = wellenform_abgleich(beide, proben_->at(1));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->ton.pfad, "/zweite.wav");
}

}  // namespace
}  // namespace ovrel
