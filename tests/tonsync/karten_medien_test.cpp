/*
 * Checks probing whole card folders into lists of clips and sound files, and the store that keeps
 * those lists as JSON per card folder and fingerprint. The round-trip test probes real media
 * linked into temporary folders, stores the result and reads it back. The other tests give the
 * decoder or the store text of the wrong shape or changed text, and each must be refused.
 */
#include "tonsync/karten_medien.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"
#include "ton_medien.h"

namespace ovrel {
namespace {

// Hard links give the card its files under new names without copying the media.
void verlinken(const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  std::filesystem::create_directories(ziel.parent_path());
  std::filesystem::create_hard_link(quelle, ziel);
}

// Compares paths by their native string and every probed field exactly, doubles included.
bool gleich(const DateiProbe& a, const DateiProbe& b) {
  return a.pfad.native() == b.pfad.native() && a.start == b.start && a.tag == b.tag && a.dauer == b.dauer &&
         a.bildrate == b.bildrate && a.kanaele == b.kanaele && a.abtastrate == b.abtastrate;
}

void gleiche_medien(const KartenMedien& a, const KartenMedien& b) {
  ASSERT_EQ(a.videos.size(), b.videos.size());
  ASSERT_EQ(a.toene.size(), b.toene.size());
  for (std::size_t i = 0; i < a.videos.size(); ++i) EXPECT_TRUE(gleich(a.videos[i], b.videos[i])) << i;
  for (std::size_t i = 0; i < a.toene.size(); ++i) EXPECT_TRUE(gleich(a.toene[i], b.toene[i])) << i;
}

// A card of clips and sound files, probed for real: what the store gives
// back is what probing gives, and a second folder probed with it too.
TEST(KartenMedien, TheStoreGivesBackWhatProbingGave) {
  test::TempOrdner karte, zweite, daten;
  const auto& m = test::ton_medien();
  verlinken(m.timecode, karte / "CLIP/C_timecode.mov");
  verlinken(m.versetzt, karte / "CLIP/A_versetzt.mov");
  verlinken(m.rekorder, karte / "TON/REC001.WAV");
  verlinken(m.rekorder, karte / "ascmhl/REC001.WAV");
  verlinken(m.frueher, zweite / "B.mov");
  // Both folders in one call give one result each, in the given order. The copy of REC001.WAV
  // under ascmhl is not counted, leaving one sound file, and clips are sorted by path, so
  // A_versetzt comes first.
  auto beide = karten_medien_proben(std::vector<std::filesystem::path>{karte.pfad(), zweite.pfad()},
                                    system_dateisystem());
  ASSERT_EQ(beide.size(), 2u);
  const KartenMedien& medien = beide[0];
  ASSERT_EQ(medien.videos.size(), 2u);
  ASSERT_EQ(medien.toene.size(), 1u);
  EXPECT_EQ(medien.videos[0].pfad, karte / "CLIP/A_versetzt.mov");
  EXPECT_EQ(medien.videos[1].start, 43205.0);
  EXPECT_EQ(medien.toene[0].tag, "2024-05-17");
  // Probing the card on its own gives, field for field, what the call for both folders gave.
  gleiche_medien(karten_medien_proben(karte.pfad(), system_dateisystem()), medien);
  ASSERT_EQ(beide[1].videos.size(), 1u);
  EXPECT_EQ(beide[1].videos[0].pfad, zweite / "B.mov");

  KartenVerzeichnis verzeichnis(daten / "Karten", system_dateisystem());
  // Nothing is stored yet, so the lookup misses; after storing, the same folder and fingerprint
  // give the lists back.
  EXPECT_EQ(verzeichnis.laden(karte.pfad(), "fp"), std::nullopt);
  verzeichnis.ablegen(karte.pfad(), "fp", medien);
  auto geladen = verzeichnis.laden(karte.pfad(), "fp");
  ASSERT_TRUE(geladen);
  gleiche_medien(*geladen, medien);
  // Another card's fingerprint in the same folder is another card.
  EXPECT_EQ(verzeichnis.laden(karte.pfad(), "anderer"), std::nullopt);

  // What a probe past ExifTool's limit left, as an earlier version stored
  // it (its files with neither length nor day), is not taken for the card.
  KartenMedien ungelesen;
  for (const auto& v : medien.videos) ungelesen.videos.push_back(DateiProbe{.start = v.start, .pfad = v.pfad});
  verzeichnis.ablegen(karte.pfad(), "fp", ungelesen);
  EXPECT_EQ(verzeichnis.laden(karte.pfad(), "fp"), std::nullopt);
  // A card read past the limit now is never stored.
  KartenMedien zu_spaet = beide[1];
  zu_spaet.zu_spaet = true;
  verzeichnis.ablegen(zweite.pfad(), "fp", zu_spaet);
  EXPECT_EQ(verzeichnis.laden(zweite.pfad(), "fp"), std::nullopt);
}

TEST(KartenMedien, RefusesAFileNotOfThisShape) {
  // One clip in the stored shape. Its name is taken relative to the card folder passed to the
  // decoder, so A.mov under /k becomes /k/A.mov.
  const std::string probe = R"({"name":"A.mov","start":1.5,"tag":"2024-05-17","dauer":2,"bildrate":25,"kanaele":2,"abtastrate":48000})";
  auto text = [](const std::string& video) { return R"({"art":"ovrel sound-sync card","videos":[)" + video + R"(],"toene":[]})"; };
  // Replaces the first occurrence of one text in the clip with another and wraps the result as a
  // whole card.
  auto mit = [&](const std::string& alt, const std::string& neu) {
    std::string p = probe;
    p.replace(p.find(alt), alt.size(), neu);
    return text(p);
  };
  ASSERT_TRUE(karten_medien_dekodieren(text(probe), "/k"));
  EXPECT_EQ(karten_medien_dekodieren(text(probe), "/k")->videos[0].pfad, "/k/A.mov");
  struct Fall {
    const char* name;
    std::string text;
  };
  // Each case changes one thing: a name that leaves the card folder or is empty, a day not of the
  // form YYYY-MM-DD, a count outside the unsigned 32-bit range, a start given as text, or a
  // missing duration. Any of these makes the whole card refused.
  for (const auto& fall : {Fall{"not JSON", "{"}, Fall{"another kind", R"({"art":"x","videos":[],"toene":[]})"},
                           Fall{"without sound list", R"({"art":"ovrel sound-sync card","videos":[]})"},
                           Fall{"a name upwards", mit("\"A.mov\"", "\"../A.mov\"")},
                           Fall{"an absolute name", mit("\"A.mov\"", "\"/etc/passwd\"")},
                           Fall{"an empty name", mit("\"A.mov\"", "\"\"")},
                           Fall{"a day of another length", mit("2024-05-17", "2024-5-17")},
                           Fall{"a negative count", mit("48000", "-1")},
                           Fall{"a count too large", mit("48000", "4294967296")},
                           Fall{"a start as text", mit("1.5", "\"1.5\"")},
                           Fall{"a missing duration", mit("\"dauer\":2,", "")}}) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(karten_medien_dekodieren(fall.text, "/k"), std::nullopt);
  }
}

TEST(KartenMedien, ADamagedFileInTheStoreIsNotUsed) {
  test::TempOrdner daten;
  KartenVerzeichnis verzeichnis(daten / "Karten", system_dateisystem());
  KartenMedien m;
  m.videos.push_back(DateiProbe{.start = 3.0, .pfad = "/k/A.mov", .tag = "2024-05-17", .dauer = 2});
  verzeichnis.ablegen("/k", "fp", m);
  ASSERT_TRUE(verzeichnis.laden("/k", "fp"));
  // Each stored file is cut to half its length, which leaves text that can't be read as a card.
  for (const auto& eintrag : std::filesystem::directory_iterator(daten / "Karten")) {
    auto text = test::lesen(eintrag.path());
    std::filesystem::resize_file(eintrag.path(), text.size() / 2);
  }
  EXPECT_EQ(verzeichnis.laden("/k", "fp"), std::nullopt);

  // A digit changed, the file still JSON of the right shape: not used either.
  verzeichnis.ablegen("/k", "fp", m);
  for (const auto& eintrag : std::filesystem::directory_iterator(daten / "Karten")) {
    auto text = test::lesen(eintrag.path());
    auto stelle = text.find("2024-05-17");
    ASSERT_NE(stelle, std::string::npos);
    // stelle + 9 is the last character of the ten-character day, so 2024-05-17 becomes 2024-05-18.
    text[stelle + 9] = '8';
    std::ofstream(eintrag.path(), std::ios::binary | std::ios::trunc) << text;
  }
  EXPECT_EQ(verzeichnis.laden("/k", "fp"), std::nullopt);
  // A name that isn't UTF-8 can't be kept: the card is probed again next time.
  m.videos[0].pfad = std::string("/k/\xff.mov");
  EXPECT_EQ(karten_medien_kodieren(m, "/k"), std::nullopt);
}

}  // namespace
}  // namespace ovrel
