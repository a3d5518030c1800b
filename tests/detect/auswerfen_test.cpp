/*
 * Tests laufwerk_auswerfen, which retries ejecting a drive through an AuswurfUmgebung of four
 * callbacks: is it a drive, is it mounted, eject it, and wait. A scripted environment counts the
 * attempts and records the pauses instead of sleeping. Real loop mounts then check a busy card and
 * a folder that isn't a drive root.
 */
#include "detect/auswerfen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "meldungen.h"
#include "mount_fixture.h"
#include "platform/auswerfen.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// A scripted system: the eject fails `besetzt` times, and the card may vanish after a failed attempt.
struct Skript {
  // Answers ist_laufwerk and also gates eingehaengt.
  bool laufwerk = true;
  int besetzt = 0;
  int verschwindet_nach = -1;  // failed attempt after which the mount table no longer lists it
  // Counts eject calls, which also decides when eingehaengt turns false.
  int versuche = 0;
  // Each wait is recorded here instead of sleeping.
  std::vector<std::chrono::milliseconds> pausen;

  AuswurfUmgebung umgebung() {
    return {
        .ist_laufwerk = [this](const std::filesystem::path&) { return laufwerk; },
        .eingehaengt = [this](const std::filesystem::path&) { return laufwerk && versuche != verschwindet_nach; },
        .auswerfen = [this](const std::filesystem::path&) -> std::expected<void, std::string> {
          // The first `besetzt` calls fail as busy, and later calls succeed.
          if (++versuche <= besetzt) return std::unexpected("Drive is in use (busy)");
          return {};
        },
        .warten = [this](std::chrono::milliseconds d) { pausen.push_back(d); },
    };
  }
};


TEST(LaufwerkAuswerfen, AttemptsPausesAndLines) {
  struct Fall { const char* name; Skript s; bool ok; int pausen; int zeilen; std::string fehler; };
  // Traced: "busy twice" fails attempts 1 and 2 with a pause after each, then succeeds on attempt
  // 3. "busy always" makes 6 attempts, 6 lines and 5 pauses between them. In "vanishes", versuche
  // is 1 after the first failure, so eingehaengt is false and that counts as success without a
  // pause.
  Fall faelle[] = {
      {"at once", Skript{}, true, 0, 0, ""},
      {"busy twice", Skript{.besetzt = 2}, true, 2, 2, ""},
      {"busy always", Skript{.besetzt = 99}, false, 5, 6, "Drive is in use (busy)"},
      {"vanishes during the first attempt", Skript{.besetzt = 99, .verschwindet_nach = 1}, true, 0, 1, ""},
      {"not a drive", Skript{.laufwerk = false}, false, 5, 6, "/media/x/Footage is not a drive"},
  };
  for (auto& f : faelle) {
    test::Meldungen meldungen;
    auto ergebnis = laufwerk_auswerfen("/media/x/Footage", f.s.umgebung());
    EXPECT_EQ(ergebnis.has_value(), f.ok) << f.name;
    if (!ergebnis) {
      EXPECT_EQ(ergebnis.error(), f.fehler) << f.name;
    }
    EXPECT_EQ(int(f.s.pausen.size()), f.pausen) << f.name;
    // Every pause lasts 2 seconds.
    EXPECT_TRUE(std::all_of(f.s.pausen.begin(), f.s.pausen.end(), [](auto d) { return d == 2s; })) << f.name;
    EXPECT_EQ(int(meldungen.zeilen().size()), f.zeilen) << f.name;
  }
  test::Meldungen meldungen;
  Skript s{.besetzt = 1};
  (void)laufwerk_auswerfen("/media/x/Footage", s.umgebung());
  // One line per failed attempt, with the path, the attempt number and the error.
  EXPECT_EQ(meldungen.zeilen(),
            (std::vector<std::string>{"Auswerfen /media/x/Footage (Versuch 1): Drive is in use (busy)"}));
}

// The file stays open for 3 s while attempts come at 0, 2 and 4 s, so two attempts fail as busy
// and the third ejects.
TEST(LaufwerkAuswerfen, BusyLoopMountIsEjectedOnceTheFileCloses) {
  test::TestMount karte(test::Abbild{.typ = "ext4", .label = "CARD"});
  ASSERT_TRUE(karte.ok()) << karte.fehler();
  ASSERT_TRUE(ist_eingehaengt(karte.ziel()));
  std::ofstream(karte.ziel() / "A001.MOV") << "clip";

  // Held through a pointer so the other thread can close the file by resetting it.
  auto offen = std::make_unique<std::ifstream>(karte.ziel() / "A001.MOV");
  std::jthread halter([&] {
    std::this_thread::sleep_for(3s);
    offen.reset();
  });
  test::Meldungen aufzeichnung;
  auto ergebnis = laufwerk_auswerfen(karte.ziel());
  auto meldungen = aufzeichnung.zeilen();

  EXPECT_TRUE(ergebnis.has_value()) << ergebnis.error();
  ASSERT_EQ(meldungen.size(), 2u);
  EXPECT_NE(meldungen[0].find("(Versuch 1): Drive is in use ("), std::string::npos) << meldungen[0];
  EXPECT_NE(meldungen[1].find("(Versuch 2): Drive is in use ("), std::string::npos) << meldungen[1];
  EXPECT_FALSE(ist_eingehaengt(karte.ziel()));
}

TEST(LaufwerkAuswerfen, RefusesAFolderThatIsNoDriveRoot) {
  test::TestMount karte(test::Abbild{.typ = "ext4", .label = "CARD"});
  ASSERT_TRUE(karte.ok()) << karte.fehler();
  std::filesystem::create_directory(karte.ziel() / "Footage");
  AuswurfUmgebung umgebung = system_auswurf();
  // A no-op wait makes the six attempts run at once.
  umgebung.warten = [](std::chrono::milliseconds) {};
  test::Meldungen meldungen;
  auto ergebnis = laufwerk_auswerfen(karte.ziel() / "Footage", umgebung);
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), (karte.ziel() / "Footage").string() + " is not a drive");
  EXPECT_EQ(meldungen.zeilen().size(), 6u);
  // The refused eject leaves the card mounted.
  EXPECT_TRUE(ist_eingehaengt(karte.ziel()));
}

TEST(LaufwerkAuswerfen, MountTableLookup) {
  EXPECT_TRUE(ist_eingehaengt("/"));
  // Only a mount point itself counts, not a path below one.
  EXPECT_FALSE(ist_eingehaengt("/usr/bin"));
}

}  // namespace
}  // namespace ovrel
