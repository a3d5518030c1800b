#include "tonsync/ton_paare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_ordner.h"
#include "tonsync/gepruefter_text.h"

namespace ovrel {
namespace {

SyncTreffer treffer(const char* clip, const char* ton, Abgleichart art) {
  return SyncTreffer{.clip = {.pfad = clip}, .ton = {.pfad = ton}, .art = art};
}

std::vector<std::string> texte(const std::vector<TonPaar>& paare) {
  std::vector<std::string> aus;
  for (const auto& p : paare) aus.push_back(p.clip.string() + " " + std::string(art_wort(p.art)));
  return aus;
}

// A run's pairs join the stored ones in clip path order; a clip the run
// matched again keeps the run's pair only; another sound file's pairs stay out.
TEST(TonPaare, JoinedInClipPathOrder) {
  std::vector<TonPaar> gespeichert = {{"/k1/B.mov", Abgleichart::waveform}, {"/k2/C.mov", Abgleichart::timecode}};
  auto alle = paare_vereinen(gespeichert, "/r/R.wav",
                             {treffer("/k1/A.mov", "/r/R.wav", Abgleichart::timecode),
                              treffer("/k2/C.mov", "/r/R.wav", Abgleichart::waveform),
                              treffer("/k1/D.mov", "/r/S.wav", Abgleichart::timecode)});
  EXPECT_EQ(texte(alle), (std::vector<std::string>{"/k1/A.mov timecode", "/k1/B.mov waveform", "/k2/C.mov waveform"}));
}

TEST(TonPaare, TheStoreGivesBackWhatWasKeptAndNothingDamaged) {
  test::TempOrdner daten;
  PaarVerzeichnis verzeichnis(daten / "Paare", system_dateisystem());
  EXPECT_TRUE(verzeichnis.laden("/r/R.wav").empty());
  std::vector<TonPaar> paare = {{"/k1/A.mov", Abgleichart::timecode}, {"/k1/B.mov", Abgleichart::waveform}};
  verzeichnis.ablegen("/r/R.wav", paare);
  EXPECT_EQ(texte(verzeichnis.laden("/r/R.wav")), texte(paare));
  EXPECT_TRUE(verzeichnis.laden("/r/S.wav").empty());

  // One letter changed, the file still JSON of the right shape: not used.
  for (const auto& eintrag : std::filesystem::directory_iterator(daten / "Paare")) {
    auto text = test::lesen(eintrag.path());
    ASSERT_TRUE(pruefsumme_pruefen(text));
    text[text.find("/k1/B.mov") + 2] = '2';
    ASSERT_FALSE(pruefsumme_pruefen(text));
    std::ofstream(eintrag.path(), std::ios::binary | std::ios::trunc) << text;
  }
  EXPECT_TRUE(verzeichnis.laden("/r/R.wav").empty());
  // Another sound file's pairs under this one's key are not taken.
  ASSERT_TRUE(ton_paare_kodieren("/r/S.wav", paare));
  EXPECT_FALSE(ton_paare_dekodieren(*ton_paare_kodieren("/r/S.wav", paare), "/r/R.wav"));
}

}  // namespace
}  // namespace ovrel
