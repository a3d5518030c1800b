#include "karte/kartenordner_anlegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "fehler_dateisystem.h"
#include "platform/dateisystem_huelle.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::TempOrdner;

TEST(KartenordnerAnlegen, CreatesEveryDestinationAndStopsOnAnExistingFolder) {
  TempOrdner t;
  std::vector<fs::path> angelegt;
  fs::create_directories(t / "b/Film");
  Kartenordner k{t / "a/Film/Ilvy/Ilvy_Card 01", {t / "b/Film/Ilvy/Ilvy_Card 01"}};
  ASSERT_TRUE(kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01", angelegt).has_value());
  EXPECT_TRUE(fs::is_directory(k.sicherungen[0]));
  // Each folder made, in the order made; what was there is not among them.
  EXPECT_EQ(angelegt, (std::vector<fs::path>{t / "a", t / "a/Film", t / "a/Film/Ilvy", k.haupt, t / "b/Film/Ilvy",
                                             k.sicherungen[0]}));
  angelegt.clear();
  auto zweimal = kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01", angelegt);
  EXPECT_EQ(zweimal.error(), "Folder Ilvy/Ilvy_Card 01 already exists \u2013 stopped");
  EXPECT_TRUE(angelegt.empty());

  t.datei("c/Film/Ilvy/Ilvy_Card 02", "a file in the way");
  Kartenordner d{t / "a/Film/Ilvy/Ilvy_Card 02", {t / "c/Film/Ilvy/Ilvy_Card 02"}};
  EXPECT_EQ(kartenordner_anlegen(system_dateisystem(), d, "Ilvy/Ilvy_Card 02", angelegt).error(),
            "Folder Ilvy/Ilvy_Card 02 already exists \u2013 stopped");
  EXPECT_TRUE(fs::is_directory(d.haupt));
  EXPECT_EQ(angelegt, std::vector<fs::path>{d.haupt});
  EXPECT_EQ(test::lesen(d.sicherungen[0]), "a file in the way");
}

// A folder that can't be made is named in the folder that holds it, once,
// with the system's reason after it, whichever level of the way it is.
TEST(KartenordnerAnlegen, AFolderThatCantBeMadeIsNamedInItsParent) {
  struct Fall {
    const char* name;
    const char* ordner;  // the level that fails, below the temp folder
    std::errc fehler;
    const char* text;  // after "Couldn't create the folder "
  };
  const std::vector<Fall> faelle{
      {"a parent on the backup", "b/Film/Ilvy", std::errc::read_only_file_system, "Ilvy in {}/b/Film: Read-only file system"},
      {"the card folder itself", "a/Film/Ilvy/Ilvy_Card 01", std::errc::illegal_byte_sequence,
       "Ilvy_Card 01 in {}/a/Film/Ilvy: Invalid or incomplete multibyte or wide character"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    TempOrdner t;
    fs::create_directories(t / "b/Film");
    test::FehlerDateisystem medium;
    medium.ordner_scheitert(t / f.ordner, f.fehler);
    std::vector<fs::path> angelegt;
    Kartenordner k{t / "a/Film/Ilvy/Ilvy_Card 01", {t / "b/Film/Ilvy/Ilvy_Card 01"}};
    auto ok = kartenordner_anlegen(medium, k, "Ilvy/Ilvy_Card 01", angelegt);
    ASSERT_FALSE(ok);
    std::string text = f.text;
    text.replace(text.find("{}"), 2, t.pfad().string());
    EXPECT_EQ(ok.error(), "Couldn't create the folder " + text);
    EXPECT_FALSE(fs::exists(t / f.ordner));
  }
}

// Only the folders made are taken away again, the last made first, each only
// while it is empty; limited to one destination, the others' stay.
TEST(KartenordnerAnlegen, OnlyTheEmptyFoldersMadeAreRemovedAgain) {
  TempOrdner t;
  fs::create_directories(t / "a/Film/Anna");
  fs::create_directories(t / "b");
  std::vector<fs::path> angelegt;
  Kartenordner k{t / "a/Film/Ilvy/Ilvy_Card 01", {t / "b/Film/Ilvy/Ilvy_Card 01"}};
  ASSERT_TRUE(kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01", angelegt).has_value());
  t.datei("a/Film/Ilvy/notiz.txt", "someone else's");

  angelegte_entfernen(system_dateisystem(), angelegt, t / "b");
  EXPECT_TRUE(fs::is_directory(t / "b"));
  EXPECT_TRUE(fs::is_empty(t / "b"));
  EXPECT_TRUE(fs::is_directory(k.haupt));

  angelegte_entfernen(system_dateisystem(), angelegt);
  EXPECT_TRUE(angelegt.empty());
  EXPECT_FALSE(fs::exists(k.haupt));
  EXPECT_EQ(test::lesen(t / "a/Film/Ilvy/notiz.txt"), "someone else's");
  EXPECT_TRUE(fs::is_directory(t / "a/Film/Anna"));
}


// Card A takes away the empty folders it made while card B makes its folders
// under the same day folder, round after round: B's folders are always made,
// and A leaves nothing of its own behind but what B now uses.
TEST(KartenordnerAnlegen, AnotherCardRemovingItsEmptyParentsDoesntFailTheOneMakingItsFolders) {
  TempOrdner t;
  fs::create_directories(t / "main");
  fs::create_directories(t / "backup");
  const Kartenordner a{t / "main/Prod/Day/A_Card 01", {t / "backup/Prod/Day/A_Card 01"}};
  const Kartenordner b{t / "main/Prod/Day/B_Card 01", {t / "backup/Prod/Day/B_Card 01"}};
  for (int runde = 0; runde < 300; ++runde) {
    SCOPED_TRACE(runde);
    std::vector<fs::path> von_a, von_b;
    ASSERT_TRUE(kartenordner_anlegen(system_dateisystem(), a, "Day/A_Card 01", von_a).has_value());
    std::latch los(2);
    std::expected<void, std::string> ergebnis_b;
    std::thread karte_b([&] {
      los.arrive_and_wait();
      ergebnis_b = kartenordner_anlegen(system_dateisystem(), b, "Day/B_Card 01", von_b);
    });
    los.arrive_and_wait();
    angelegte_entfernen(system_dateisystem(), von_a);
    karte_b.join();
    ASSERT_TRUE(ergebnis_b.has_value()) << ergebnis_b.error();
    EXPECT_TRUE(fs::is_directory(b.haupt));
    EXPECT_TRUE(fs::is_directory(b.sicherungen[0]));
    EXPECT_FALSE(fs::exists(a.haupt));
    EXPECT_FALSE(fs::exists(a.sicherungen[0]));
    EXPECT_TRUE(von_a.empty());
    // B made again what A took away before B's folder was in it.
    for (const auto& o : von_b) EXPECT_TRUE(fs::is_directory(o)) << o;
    fs::remove_all(t / "main/Prod");
    fs::remove_all(t / "backup/Prod");
  }
}

// A parent removed from outside (another program) just as a card makes the
// next level in it is made again, and counts as made by the card.
TEST(KartenordnerAnlegen, AParentRemovedFromOutsideWhileTheCardMakesItsFolderIsMadeAgain) {
  struct Wegnehmer : DateisystemHuelle {
    Wegnehmer() : DateisystemHuelle(system_dateisystem()) {}
    fs::path vor, weg;  // before `vor` is made the first time, `weg` goes
    std::expected<void, std::error_code> ordner_neu_anlegen(const fs::path& o) override {
      if (o == vor && !weg.empty()) {
        EXPECT_TRUE(innen().ordner_entfernen(weg).has_value());
        weg.clear();
      }
      return innen().ordner_neu_anlegen(o);
    }
  };
  struct Fall {
    const char* was;
    const char* vor;
    const char* weg;
  };
  const Fall faelle[] = {
      {"the day folder, before the card folder", "main/Prod/Day/B_Card 01", "main/Prod/Day"},
      {"the production folder, before the day folder", "main/Prod/Day", "main/Prod"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.was);
    TempOrdner t;
    fs::create_directories(t / "main/Prod/Day");
    Wegnehmer wegnehmer;
    wegnehmer.vor = t / fall.vor;
    wegnehmer.weg = t / fall.weg;
    if (wegnehmer.vor == t / "main/Prod/Day") fs::remove(t / "main/Prod/Day");
    std::vector<fs::path> angelegt;
    const Kartenordner b{t / "main/Prod/Day/B_Card 01", {}};
    auto ok = kartenordner_anlegen(wegnehmer, b, "Day/B_Card 01", angelegt);
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_TRUE(wegnehmer.weg.empty()) << "the folder was not taken away";
    EXPECT_TRUE(fs::is_directory(b.haupt));
    EXPECT_NE(std::ranges::find(angelegt, t / fall.weg), angelegt.end()) << "made again by the card";
    EXPECT_EQ(angelegt.back(), b.haupt);
  }
}

}  // namespace
}  // namespace ovrel
