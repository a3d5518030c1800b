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
  EXPECT_FALSE(verzeichnis.laden("/r/R.wav").has_value());
  std::vector<TonPaar> paare = {{"/k1/A.mov", Abgleichart::timecode}, {"/k1/B.mov", Abgleichart::waveform}};
  verzeichnis.ablegen("/r/R.wav", paare);
  ASSERT_TRUE(verzeichnis.laden("/r/R.wav").has_value());
  EXPECT_EQ(texte(*verzeichnis.laden("/r/R.wav")), texte(paare));
  EXPECT_FALSE(verzeichnis.laden("/r/S.wav").has_value());

  // One letter changed, the file still JSON of the right shape: not used.
  for (const auto& eintrag : std::filesystem::directory_iterator(daten / "Paare")) {
    auto text = test::lesen(eintrag.path());
    ASSERT_TRUE(pruefsumme_pruefen(text));
    text[text.find("/k1/B.mov") + 2] = '2';
    ASSERT_FALSE(pruefsumme_pruefen(text));
    std::ofstream(eintrag.path(), std::ios::binary | std::ios::trunc) << text;
  }
  EXPECT_FALSE(verzeichnis.laden("/r/R.wav").has_value());
  // Another sound file's pairs under this one's key are not taken.
  ASSERT_TRUE(ton_paare_kodieren("/r/S.wav", paare));
  EXPECT_FALSE(ton_paare_dekodieren(*ton_paare_kodieren("/r/S.wav", paare), "/r/R.wav"));
}

Entry karte(const char* ordner, std::vector<std::pair<const char*, const char*>> clips,
            const char* production = "Harbour") {
  Entry e;
  e.production = production;
  e.dest_a = ordner;
  std::vector<Clip> liste;
  for (auto [name, sync] : clips) liste.push_back(Clip{.name = name, .sync = sync});
  e.clips = liste;
  return e;
}

// A sound file's pairs from the card log's notes: a clip is taken when its
// note names the sound file and the sound file's note names it back, with
// the same method; a clip of the same name elsewhere, or another
// production's, is not.
TEST(TonPaare, RebuiltFromTheNotesOfBothSides) {
  const std::vector<Entry> log = {
      karte("/r", {{"R.wav", "A.mov \u00b7 waveform, B, C.mov \u00b7 timecode, D.mov \u00b7 timecode"}}),
      karte("/k1", {{"A.mov", "R.wav \u00b7 waveform"}, {"B, C.mov", "R.wav \u00b7 timecode"}}),
      karte("/k2", {{"A.mov", "S.wav \u00b7 waveform"}, {"D.mov", "R.wav \u00b7 waveform"}}),
      karte("/k3", {{"E.mov", "R.wav \u00b7 timecode"}}),
      karte("/k4", {{"A.mov", "R.wav \u00b7 waveform"}}, "Other"),
  };
  EXPECT_EQ(texte(paare_aus_notizen("/r/R.wav", log, "Harbour")),
            (std::vector<std::string>{"/k1/A.mov waveform", "/k1/B, C.mov timecode"}));
  // Without the sound file's own note there is nothing to rebuild.
  EXPECT_TRUE(paare_aus_notizen("/r/R.wav", {log.begin() + 1, log.end()}, "Harbour").empty());
}

}  // namespace
}  // namespace ovrel
