// What the README says a card leaves on the drives and in the data folder,
// checked against what a real card's run writes: each statement is quoted
// from the README (so a changed sentence fails here until it is checked
// again) and looked for on disk, and the checksum lists are run through the
// tools the README names, from the folder it says.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "app/befehle/berichte.h"
#include "app/karten_fixture.h"
#include "shell.h"

namespace ovrel {
namespace {

using namespace test;

// The README with every run of white space as one blank.
std::string readme() {
  static const std::string text =
      std::regex_replace(lesen(fs::path(OVREL_SOURCE_DIR) / "README.md"), std::regex("\\s+"), " ");
  return text;
}

struct Aussage {
  std::string zitat;                  // as the README says it
  std::function<bool()> stimmt;       // what the disk shows
};

TEST_F(KartenTest, TheReadmesFilesAreWhereACardsRunWritesThem) {
  kamera_karte();
  name_geben("Ilvy");
  sichern(karte.ziel());
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  ASSERT_TRUE(kartenlog_ablegen(*app));

  const fs::path produktion = haupt.ziel() / "Test";
  const fs::path kartenordner = produktion / "Ilvy/Ilvy_Card 01";
  const fs::path d = daten.pfad();
  auto ist_ordner = [](const fs::path& p) { return fs::is_directory(p); };
  auto ist_datei = [](const fs::path& p) { return fs::is_regular_file(p); };
  // Run in the folder that holds the card folder.
  auto pruefen = [&](const std::string& befehl) {
    auto aus = ausfuehren("cd " + shell_wort(kartenordner.parent_path().string()) + " && " + befehl);
    EXPECT_EQ(aus.status, 0) << befehl << "\n" << aus.text;
    return aus.status == 0;
  };

  const Aussage aussagen[] = {
      {"the folder structure under the production folder, on the main drive and on every backup, e.g. "
       "`SSD_A/Townhall/Ilvy/Ilvy_Card 02`",
       [&] { return ist_ordner(kartenordner) && ist_ordner(backup.ziel() / "Test/Ilvy/Ilvy_Card 01"); }},
      {"In each card folder: `ascmhl/`, the card's ASC MHL history (one generation per copy and per drive check, "
       "and `ascmhl_chain.xml`)",
       [&] { return ist_datei(kartenordner / "ascmhl/ascmhl_chain.xml"); }},
      {"the offload certificate `<card folder> certificate.html`",
       [&] { return ist_datei(kartenordner / "Ilvy_Card 01 certificate.html"); }},
      {"In each card folder too, for each additional checksum chosen in Settings: a list such as "
       "`Ilvy_Card 02.md5`.",
       [&] { return ist_datei(kartenordner / "Ilvy_Card 01.md5") && ist_datei(kartenordner / "Ilvy_Card 01.xxh64"); }},
      {"Its lines name the files from the folder that holds the card folder, so run there "
       "`md5sum -c \"Ilvy_Card 02/Ilvy_Card 02.md5\"` (or `sha256sum -c`, `xxhsum -c`, … for the other lists) "
       "to check the copy.",
       [&] {
         return pruefen("md5sum -c 'Ilvy_Card 01/Ilvy_Card 01.md5'") &&
                pruefen("xxhsum -c 'Ilvy_Card 01/Ilvy_Card 01.xxh64'");
       }},
      {"the card log (`log.json`) live in `$XDG_DATA_HOME/de.halvenstrom.ovrel`",
       [&] { return ist_datei(d / "log.json"); }},
      {"Clip thumbnails go to `Vorschau/` in the same folder.",
       [&] { return ist_ordner(d / "Vorschau") && !fs::is_empty(d / "Vorschau"); }},
      {"The card log's browser report is `Card log.html` in the data folder itself",
       [&] { return ist_datei(d / "Card log.html") && !fs::exists(d / "Vorschau/Card log.html"); }},
      {"its pictures in `Card log files/` beside it when they are too large to put into the page.",
       [&] {
         // Every picture counts as too large here.
         return !ist_ordner(d / "Card log files") && kartenlog_ablegen(*app, 0) && ist_ordner(d / "Card log files") &&
                !fs::is_empty(d / "Card log files");
       }},
  };
  for (const Aussage& a : aussagen) {
    SCOPED_TRACE(a.zitat);
    EXPECT_NE(readme().find(a.zitat), std::string::npos) << "the README no longer says it";
    EXPECT_TRUE(a.stimmt()) << "not so on disk";
  }
}

}  // namespace
}  // namespace ovrel
