/*
 * Tests the report commands against a temporary data folder. bericht_daten gathers the current
 * production's entries and settings, open_report writes the card log page and hands its path to an
 * opener, kartenlog_ablegen replaces the page together with its picture folder, and export_befehl
 * writes CSV or XLSX. The BerichtBefehle fixture fills an AppState with sample data plus one entry
 * from another production, and it records opened paths instead of launching anything.
 * KartenlogAblegen adds thumbnails and a previous page, then copies the state onto a
 * FehlerDateisystem so that single steps can be made to fail.
 */
#include "app/befehle/berichte.h"

#include <gtest/gtest.h>

#include "berichte/bericht_beispiel.h"
#include "fake_laufwerke.h"
#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

class BerichtBefehle : public ::testing::Test {
 protected:
  // The inserted entry's production differs from the configured one only by a trailing dot, and
  // the gathering test expects it dropped, so production names must match exactly.
  BerichtBefehle() {
    auto daten = test::beispiel_daten();
    {
      // The braces end the sperren handle before app.entries is set.
      auto config = app.config.sperren();
      config->production = daten.production;
      config->bericht_notiz = "Notes";
    }
    Entry fremd = test::beispiel_eintrag("Other", 1);
    fremd.production = "Dune & Co.";
    daten.entries.insert(daten.entries.begin() + 1, fremd);
    app.entries.setzen(daten.entries);
  }

  // Stands in for the system opener: it records the path and reports success, so tests can count
  // how often a page would have been opened.
  std::expected<void, std::string> merken(std::string_view pfad) {
    geoeffnet.emplace_back(pfad);
    return {};
  }

  test::TempOrdner ordner;
  AppState app{ordner.pfad(), system_umgebung()};
  std::vector<std::string> geoeffnet;
  // The lambda captures this, so the fixture must outlive every call made through oeffner.
  Oeffner oeffner = [this](std::string_view p) { return merken(p); };
};

TEST_F(BerichtBefehle, GathersOnlyTheCurrentProduction) {
  BerichtDaten daten = bericht_daten(app);
  EXPECT_EQ(daten.production, "Dune & Co");
  EXPECT_EQ(daten.notiz, "Notes");
  ASSERT_EQ(daten.entries.size(), 4u);
  // Index 1 holds the sample's second entry, not the inserted one, so the foreign entry is gone
  // and the log order is kept; the markup in the value is still raw at this stage.
  EXPECT_EQ(daten.entries[1].kameramann, "<script>alert(1)</script>") << "log order kept";
}

// The report names each drive by its mount point, as the page does: a
// destination inside a drive gives the drive; one on the system disk or on a
// drive that isn't connected stays as chosen.
TEST(BerichtLaufwerke, EachDestinationByTheDriveItLiesOn) {
  test::TempOrdner ordner;
  test::FakeLaufwerke lw;
  lw.dazu({.wurzel = "/media/crew/A", .label = "A"});
  lw.dazu({.wurzel = "/media/crew/B", .label = "B"});
  lw.dazu({.wurzel = "/", .label = "", .system = true});
  AppState app{ordner.pfad(), test::mit_laufwerken(lw)};
  {
    auto config = app.config.sperren();
    config->production = "Harbour";
    config->dest_a = "/media/crew/A/Shoots";
    config->backups = {"/media/crew/B", "/home/dit/backup", "/media/crew/gone/x"};
  }
  BerichtDaten daten = bericht_daten(app);
  // The main drive is the root that contains dest_a, so "/media/crew/A/Shoots" gives
  // "/media/crew/A".
  EXPECT_EQ(daten.haupt_laufwerk, "/media/crew/A");
  // "/media/crew/B" is a drive root itself, "/home/dit/backup" lies only on the system disk, and
  // "/media/crew/gone/x" is on no connected drive; each of these stays as chosen.
  EXPECT_EQ(daten.sicherungs_laufwerke,
            (std::vector<std::string>{"/media/crew/B", "/home/dit/backup", "/media/crew/gone/x"}));
  app.config.sperren()->dest_a.clear();
  // An empty dest_a gives an empty drive name, not the system root.
  EXPECT_EQ(bericht_daten(app).haupt_laufwerk, "");
}

TEST_F(BerichtBefehle, OpenReportWritesAndOpensTheCardLogEveryTime) {
  const fs::path seite = ordner / "Card log.html";
  ASSERT_TRUE(open_report(app, oeffner));
  EXPECT_EQ(geoeffnet, std::vector<std::string>{seite.string()});
  // The counter in the page reflects the sample entries; the second call with no entries must read
  // 0 / 0, which shows the file was rewritten rather than left in place.
  EXPECT_NE(test::lesen(seite).find("<b>2 / 4</b>cards saved"), std::string::npos);

  app.entries.setzen({});
  ASSERT_TRUE(open_report(app, oeffner));
  EXPECT_EQ(geoeffnet.size(), 2u);
  EXPECT_NE(test::lesen(seite).find("<b>0 / 0</b>cards saved"), std::string::npos) << "replaced";
}

TEST_F(BerichtBefehle, OpenReportReplacesTheLastPagesPictureFolder) {
  // A picture folder left by an earlier page must be removed when the new page embeds its few
  // thumbnails.
  ordner.datei("Card log files/old/0001.jpg", "JPEG");
  ASSERT_TRUE(open_report(app, oeffner));
  EXPECT_FALSE(fs::exists(ordner / "Card log files")) << "a few thumbnails go into the page itself";
  // "Card%20log%20files" is the folder name with its spaces percent-encoded, as a link in the page
  // would write it.
  EXPECT_EQ(test::lesen(ordner / "Card log.html").find("Card%20log%20files"), std::string::npos);
  for (const auto& e : fs::directory_iterator(ordner.pfad()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".Card log.html")) << "no temporary file left";
}

// A page whose thumbnails lie beside it, written through a medium that fails
// where each case says, over the last page and its pictures.
class KartenlogAblegen : public BerichtBefehle {
 protected:
  KartenlogAblegen() {
    // The page is built from the sample entries, with thumbnails 0001 and 0003 under Vorschau,
    // over an existing page and one old picture.
    app.entries.setzen(test::beispiel_daten().entries);
    ordner.datei("Vorschau/0011223344556620/0001.jpg", "JPEG-1");
    ordner.datei("Vorschau/0011223344556620/0003.jpg", "JPEG-3");
    ordner.datei("Card log.html", "last page");
    ordner.datei("Card log files/0011223344556620/0001.jpg", "last picture");
  }
  // Everything in the data folder but the thumbnails and the page's two names.
  std::vector<std::string> uebrig() {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner.pfad()))
      if (auto n = e.path().filename().string(); n != "Vorschau" && n != "Card log.html" && n != "Card log files")
        namen.push_back(n);
    return namen;
  }
  // The fixture's state on `medium`.
  std::unique_ptr<AppState> auf(test::FehlerDateisystem& medium) {
    // A fresh state on the same folder that reads and writes through medium, uses the real drive
    // list and a fixed clock so the page text does not depend on the time, and takes copies of the
    // fixture's config and entries.
    auto neu = std::make_unique<AppState>(ordner.pfad(), Umgebung{&medium, &system_laufwerke(), &uhr});
    neu->config.setzen(app.config.kopie());
    neu->entries.setzen(app.entries.kopie());
    return neu;
  }
  struct FesteUhr : Wanduhr {
    std::chrono::system_clock::time_point jetzt() const override { return test::feste_zeit(); }
  } uhr;
};

TEST_F(KartenlogAblegen, ReplacesPageAndPicturesTogether) {
  // A folder under the temporary name, left by an interrupted run, must be cleaned up as well.
  ordner.datei(".Card log files.ovrel-tmp3/0011223344556620/0001.jpg", "cut short");
  test::FehlerDateisystem medium;
  auto auf_medium = auf(medium);
  ASSERT_TRUE(kartenlog_ablegen(*auf_medium, 0));
  const std::string seite = test::lesen(ordner / "Card log.html");
  // The page refers to thumbnail 0003 inside "Card log files", so the page and that folder must
  // end up side by side.
  EXPECT_NE(seite.find(
                R"x(<div class=bild style="background-image:url(Card%20log%20files/0011223344556620/0003.jpg)"></div>)x"),
            std::string::npos);
  // The new folder's 0001 holds the Vorschau picture and replaces the old "last picture".
  EXPECT_EQ(test::lesen(ordner / "Card log files/0011223344556620/0001.jpg"), "JPEG-1");
  EXPECT_EQ(test::lesen(ordner / "Card log files/0011223344556620/0003.jpg"), "JPEG-3");
  EXPECT_EQ(uebrig(), std::vector<std::string>{}) << "the last pictures and what a run cut short are gone";

  // Without hard links the pictures are copied.
  medium.verknuepfen_scheitert = true;
  ASSERT_TRUE(kartenlog_ablegen(*auf_medium, 0));
  EXPECT_EQ(test::lesen(ordner / "Card log files/0011223344556620/0003.jpg"), "JPEG-3");
  // A link count of 1 shows that the pictures were copied, because hard linking was made to fail.
  EXPECT_EQ(fs::hard_link_count(ordner / "Card log files/0011223344556620/0003.jpg"), 1u);
  EXPECT_EQ(uebrig(), std::vector<std::string>{});
}

// Each case fails a different step: writing the temporary page, moving the old picture folder
// aside, or replacing the page after the pictures were swapped. In every case the old page and the
// old picture stay, 0003 never appears, and no temporary names remain.
TEST_F(KartenlogAblegen, AFailureOnTheWayLeavesTheLastPageWhole) {
  const struct {
    const char* fall;
    std::function<void(test::FehlerDateisystem&)> fehler;
    std::string meldung;
  } faelle[] = {
      {"the page can't be written",
       [&](test::FehlerDateisystem& m) { m.schreiben_scheitert(ordner / ".Card log.html.ovrel-tmp", 0); },
       (ordner / "Card log.html").string() + ": No space left on device"},
      {"the last pictures can't be moved aside",
       [](test::FehlerDateisystem& m) { m.umbenennen_ohne_ersetzen_scheitert = true; },
       (ordner / "Card log files").string() + ": Permission denied"},
      {"the page can't replace the last one once the pictures did",
       [](test::FehlerDateisystem& m) { m.ersetzen_scheitert = true; },
       (ordner / "Card log.html").string() + ": Permission denied"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    // Each case gets a fresh medium and a fresh state, so one case's injected failure cannot reach
    // the next.
    test::FehlerDateisystem medium;
    f.fehler(medium);
    auto ergebnis = kartenlog_ablegen(*auf(medium), 0);
    ASSERT_FALSE(ergebnis);
    EXPECT_EQ(ergebnis.error(), f.meldung);
    EXPECT_EQ(test::lesen(ordner / "Card log.html"), "last page");
    EXPECT_EQ(test::lesen(ordner / "Card log files/0011223344556620/0001.jpg"), "last picture");
    EXPECT_FALSE(fs::exists(ordner / "Card log files/0011223344556620/0003.jpg"));
    EXPECT_EQ(uebrig(), std::vector<std::string>{}) << "nothing temporary left";
  }
}

TEST_F(BerichtBefehle, OpenReportThatCannotWriteOpensNothing) {
  // A data folder that does not exist makes the page write fail, so the opener is never called;
  // the error is the page path followed by the system message.
  AppState ohne_ordner(ordner / "missing", system_umgebung());
  auto ergebnis = open_report(ohne_ordner, oeffner);
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), (ordner / "missing/Card log.html").string() + ": No such file or directory");
  EXPECT_TRUE(geoeffnet.empty());

  // A failure of the opener is returned unchanged, and the page that was already written stays.
  auto scheitert = open_report(app, [](std::string_view) -> std::expected<void, std::string> {
    return std::unexpected(std::string("xdg-open: not found on the search path"));
  });
  EXPECT_EQ(scheitert.error(), "xdg-open: not found on the search path");
  EXPECT_TRUE(fs::exists(ordner / "Card log.html")) << "the page stays written";
}

TEST_F(BerichtBefehle, PdfReportAlwaysRefersToTheBrowser) {
  // Both an empty target and a real path fail the same way, and no file is written.
  for (std::string ziel : {std::string(), (ordner / "log.pdf").string()}) {
    auto ergebnis = pdf_bericht(ziel);
    ASSERT_FALSE(ergebnis);
    EXPECT_EQ(ergebnis.error(), "PDF export is not available on Linux \u2013 use the browser report");
  }
  EXPECT_FALSE(fs::exists(ordner / "log.pdf"));
}

TEST_F(BerichtBefehle, ExportKinds) {
  // Only the exact lowercase names "csv" and "xlsx" are accepted; a name in other case, "pdf", or
  // an empty name gives "Unknown format" and writes nothing.
  for (std::string_view kind : {"XLSX", "Csv", "pdf", ""}) {
    auto ergebnis = export_befehl(app, kind, (ordner / "x").string());
    ASSERT_FALSE(ergebnis);
    EXPECT_EQ(ergebnis.error(), "Unknown format");
  }
  EXPECT_FALSE(fs::exists(ordner / "x"));

  ASSERT_TRUE(export_befehl(app, "csv", (ordner / "log.csv").string()));
  ASSERT_TRUE(export_befehl(app, "xlsx", (ordner / "log.xlsx").string()));
  // The CSV starts with a UTF-8 byte-order mark and then its header, and the XLSX starts with the
  // zip container's "PK" signature.
  EXPECT_TRUE(test::lesen(ordner / "log.csv").starts_with("\xEF\xBB\xBFOperator,Card,"));
  EXPECT_TRUE(test::lesen(ordner / "log.xlsx").starts_with("PK"));
  // The entry from the other production is left out of the export.
  EXPECT_EQ(test::lesen(ordner / "log.csv").find("Other"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 2) << "no temporary files";
}

TEST_F(BerichtBefehle, CsvExportReplacesOrFailsWhole) {
  ordner.datei("log.csv", "old");
  // An existing file at the target is replaced.
  ASSERT_TRUE(export_befehl(app, "csv", (ordner / "log.csv").string()));
  EXPECT_NE(test::lesen(ordner / "log.csv"), "old");

  auto fehlt = export_befehl(app, "csv", (ordner / "missing/log.csv").string());
  ASSERT_FALSE(fehlt);
  // A missing parent folder fails, with the target path in the error.
  EXPECT_EQ(fehlt.error(), (ordner / "missing/log.csv").string() + ": No such file or directory");

  fs::create_directory(ordner / "folder.csv");
  auto ordner_ziel = export_befehl(app, "csv", (ordner / "folder.csv").string());
  ASSERT_FALSE(ordner_ziel);
  // A folder at the target stays a folder, and the two entries counted below are log.csv and
  // folder.csv.
  EXPECT_TRUE(fs::is_directory(ordner / "folder.csv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 2) << "no temporary files";
}

}  // namespace
}  // namespace ovrel
