#include "app/befehle/berichte.h"

#include <gtest/gtest.h>

#include "berichte/bericht_beispiel.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

class BerichtBefehle : public ::testing::Test {
 protected:
  BerichtBefehle() {
    auto daten = test::beispiel_daten();
    {
      auto config = app.config.sperren();
      config->production = daten.production;
      config->bericht_notiz = "Notes";
    }
    Entry fremd = test::beispiel_eintrag("Other", 1);
    fremd.production = "Dune & Co.";
    daten.entries.insert(daten.entries.begin() + 1, fremd);
    app.entries.setzen(daten.entries);
  }

  std::expected<void, std::string> merken(std::string_view pfad) {
    geoeffnet.emplace_back(pfad);
    return {};
  }

  test::TempOrdner ordner;
  AppState app{ordner.pfad(), system_umgebung()};
  std::vector<std::string> geoeffnet;
  Oeffner oeffner = [this](std::string_view p) { return merken(p); };
};

TEST_F(BerichtBefehle, GathersOnlyTheCurrentProduction) {
  BerichtDaten daten = bericht_daten(app);
  EXPECT_EQ(daten.production, "Dune & Co");
  EXPECT_EQ(daten.notiz, "Notes");
  ASSERT_EQ(daten.entries.size(), 4u);
  EXPECT_EQ(daten.entries[1].kameramann, "<script>alert(1)</script>") << "log order kept";
}

TEST_F(BerichtBefehle, OpenReportWritesAndOpensTheCardLogEveryTime) {
  const fs::path seite = ordner / "Card log.html";
  ASSERT_TRUE(open_report(app, oeffner));
  EXPECT_EQ(geoeffnet, std::vector<std::string>{seite.string()});
  EXPECT_NE(test::lesen(seite).find("<b>2 / 4</b>cards saved"), std::string::npos);

  app.entries.setzen({});
  ASSERT_TRUE(open_report(app, oeffner));
  EXPECT_EQ(geoeffnet.size(), 2u);
  EXPECT_NE(test::lesen(seite).find("<b>0 / 0</b>cards saved"), std::string::npos) << "replaced";
}

TEST_F(BerichtBefehle, OpenReportReplacesTheLastPagesPictureFolder) {
  ordner.datei("Card log files/old/0001.jpg", "JPEG");
  ASSERT_TRUE(open_report(app, oeffner));
  EXPECT_FALSE(fs::exists(ordner / "Card log files")) << "a few thumbnails go into the page itself";
  EXPECT_EQ(test::lesen(ordner / "Card log.html").find("Card%20log%20files"), std::string::npos);
  for (const auto& e : fs::directory_iterator(ordner.pfad()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".Card log.html")) << "no temporary file left";
}

TEST_F(BerichtBefehle, OpenReportThatCannotWriteOpensNothing) {
  AppState ohne_ordner(ordner / "missing", system_umgebung());
  auto ergebnis = open_report(ohne_ordner, oeffner);
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), (ordner / "missing/Card log.html").string() + ": No such file or directory");
  EXPECT_TRUE(geoeffnet.empty());

  auto scheitert = open_report(app, [](std::string_view) -> std::expected<void, std::string> {
    return std::unexpected(std::string("xdg-open: not found on the search path"));
  });
  EXPECT_EQ(scheitert.error(), "xdg-open: not found on the search path");
  EXPECT_TRUE(fs::exists(ordner / "Card log.html")) << "the page stays written";
}

TEST_F(BerichtBefehle, PdfReportAlwaysRefersToTheBrowser) {
  for (std::string ziel : {std::string(), (ordner / "log.pdf").string()}) {
    auto ergebnis = pdf_bericht(ziel);
    ASSERT_FALSE(ergebnis);
    EXPECT_EQ(ergebnis.error(), "PDF export is not available on Linux \u2013 use the browser report");
  }
  EXPECT_FALSE(fs::exists(ordner / "log.pdf"));
}

TEST_F(BerichtBefehle, ExportKinds) {
  for (std::string_view kind : {"XLSX", "Csv", "pdf", ""}) {
    auto ergebnis = export_befehl(app, kind, (ordner / "x").string());
    ASSERT_FALSE(ergebnis);
    EXPECT_EQ(ergebnis.error(), "Unknown format");
  }
  EXPECT_FALSE(fs::exists(ordner / "x"));

  ASSERT_TRUE(export_befehl(app, "csv", (ordner / "log.csv").string()));
  ASSERT_TRUE(export_befehl(app, "xlsx", (ordner / "log.xlsx").string()));
  EXPECT_TRUE(test::lesen(ordner / "log.csv").starts_with("\xEF\xBB\xBFOperator,Card,"));
  EXPECT_TRUE(test::lesen(ordner / "log.xlsx").starts_with("PK"));
  EXPECT_EQ(test::lesen(ordner / "log.csv").find("Other"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 2) << "no temporary files";
}

TEST_F(BerichtBefehle, CsvExportReplacesOrFailsWhole) {
  ordner.datei("log.csv", "old");
  ASSERT_TRUE(export_befehl(app, "csv", (ordner / "log.csv").string()));
  EXPECT_NE(test::lesen(ordner / "log.csv"), "old");

  auto fehlt = export_befehl(app, "csv", (ordner / "missing/log.csv").string());
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error(), (ordner / "missing/log.csv").string() + ": No such file or directory");

  fs::create_directory(ordner / "folder.csv");
  auto ordner_ziel = export_befehl(app, "csv", (ordner / "folder.csv").string());
  ASSERT_FALSE(ordner_ziel);
  EXPECT_TRUE(fs::is_directory(ordner / "folder.csv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner.pfad()), fs::directory_iterator()), 2) << "no temporary files";
}

}  // namespace
}  // namespace ovrel
