/*
 * Tests the XLSX export by writing a workbook from sample report data and reading it back in two
 * ways: unzipped XML parts for styles, panes, column widths and sheet names, and a headless
 * LibreOffice conversion to CSV for cell values and their types. The fixture gives each test its
 * own temporary folder and a target path inside it. The helpers entpackt, als_csv and
 * spaltenbreiten turn the written file into strings the tests compare. A file system that fails on
 * demand checks that a failed write keeps the old target and removes its temporary file.
 */
#include "berichte/xlsx_export.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "bericht_beispiel.h"
#include "fehler_dateisystem.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::TempOrdner;

// Pipes one zip member to stdout. A nonzero exit status is recorded as a failure naming the
// member, but the text is still returned so the test's later checks still run.
std::string entpackt(const fs::path& xlsx, std::string_view teil) {
  auto [status, text] = test::ausfuehren("unzip -p " + test::shell_wort(xlsx) + " " + std::string(teil), false);
  EXPECT_EQ(status, 0) << teil;
  return text;
}

// Every sheet as CSV, converted by LibreOffice: text cells quoted, numbers bare.
std::map<std::string, std::string> als_csv(const TempOrdner& tmp, const fs::path& xlsx) {
  // Converted sheets go to a folder of their own, so the directory scan below finds only
  // LibreOffice's output.
  fs::path aus = tmp / "csv";
  fs::create_directories(aus);
  // HOME and UserInstallation both point into the temporary folder, so LibreOffice starts with a
  // fresh profile there rather than the user's.
  std::string befehl = "HOME=" + test::shell_wort(tmp / "home") +
                       " soffice -env:UserInstallation=file://" + (tmp / "lo").string() +
                       " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,"
                       "false,-1' --outdir " + test::shell_wort(aus) + " " + test::shell_wort(xlsx);
  auto [status, ausgabe] = test::ausfuehren(befehl);
  EXPECT_EQ(status, 0) << ausgabe;
  std::map<std::string, std::string> blaetter;
  // One CSV per sheet, keyed by file name: the Clips sheet of "Card log.xlsx" becomes "Card
  // log-Clips.csv".
  for (const auto& d : fs::directory_iterator(aus)) blaetter[d.path().filename().string()] = test::lesen(d.path());
  return blaetter;
}

// The widths of <col> elements in order; libxlsxwriter adds the cell padding.
std::vector<int> spaltenbreiten(const std::string& blatt) {
  std::vector<int> breiten;
  std::regex col(R"re(<col min="(\d+)" max="\d+" width="([0-9.]+)")re");
  for (std::sregex_iterator it(blatt.begin(), blatt.end(), col), ende; it != ende; ++it) {
    // The cast truncates, so a width of 30.71 counts as 30; the tests compare whole numbers only.
    breiten.push_back(static_cast<int>(std::stod((*it)[2])));
  }
  return breiten;
}

// Members initialise in declaration order, so tmp exists before ziel is built from it.
class XlsxExport : public ::testing::Test {
 protected:
  TempOrdner tmp;
  fs::path ziel = tmp / "Card log.xlsx";
};

// The status cell of a verified card with a warning has a style of its own,
// not the green of a card without one.
TEST_F(XlsxExport, AVerifiedCardWithAWarningIsNotGreen) {
  BerichtDaten daten = test::beispiel_daten();
  // Only Bert's card 10 gets a warning, so exactly one status cell should carry the extra style.
  for (Entry& e : daten.entries)
    if (e.kameramann == "Bert" && e.card_no == 10) e.warnung = "verified \u2013 not in the ASC MHL: x";
  ASSERT_TRUE(xlsx_schreiben(daten, ziel, test::feste_zeit(), system_dateisystem()));
  const std::string blatt = entpackt(ziel, "xl/worksheets/sheet1.xml");
  // The status column is L; each row's style index.
  std::regex zelle(R"re(<c r="L(\d+)" s="(\d+)")re");
  std::set<std::string> stile;
  // A set keeps each style index once; the heading row's cell in column L counts as one of them.
  for (std::sregex_iterator it(blatt.begin(), blatt.end(), zelle), ende; it != ende; ++it) stile.insert((*it)[2]);
  EXPECT_EQ(stile.size(), 4u) << blatt;  // the heading, error, verified, verified with a warning
  EXPECT_NE(entpackt(ziel, "xl/styles.xml").find("FFB7791F"), std::string::npos);
}

TEST_F(XlsxExport, LibreOfficeReadsValuesAndTypes) {
  ASSERT_TRUE(xlsx_schreiben(test::beispiel_daten(), ziel, test::feste_zeit(), system_dateisystem()));
  auto blaetter = als_csv(tmp, ziel);
  // Each of the two sheets yields its own CSV file.
  ASSERT_EQ(blaetter.size(), 2u);
  // Text cells come back quoted with inner quotes doubled, and numbers come back bare. The script
  // tag and the HYPERLINK-like folder stay plain text rather than markup or a formula.
  EXPECT_EQ(blaetter["Card log-Card log.csv"],
            "\"ovrel \u00b7 Card log \u00b7 Dune & Co\",,,,,,,,,,,\n"
            "\"Created 2025-03-01 14:05\",,,,,,,,,,,\n"
            ",,,,,,,,,,,\n"
            "\"Operator\",\"Card\",\"Device\",\"Folder\",\"Files\",\"Size\",\"Runtime\",\"Main drive\",\"Backup\","
            "\"Start\",\"End\",\"Status\"\n"
            "\"<script>alert(1)</script>\",7,\"Sony FX6\",\"=HYPERLINK(\"\"http://x\"\")\",3,\"1.0 KB\",\"1:01:40\","
            "\"/mnt/A\",\"/mnt/B\",\"2025-03-01 09:00:00\",,\"Error: Disk full, stopped\"\n"
            "\"Bert\",2,\"Label \"\"B\"\" <cam>\",\"/mnt/A/Dune & Co/Bert/Bert_Card 02, take \"\"2\"\"\",4,\"999 B\",,"
            "\"/mnt/A\",,\"2025-03-01 09:00:00\",\"2025-03-01 09:40:12\",\"Saved and verified \u2013 no backup\"\n"
            "\"Bert\",10,\"ARRI ALEXA 35 \u00b7 SN 12345\",\"/mnt/A/Dune & Co/Bert/Bert_Card 10\",120,\"256.0 GB\","
            "\"1:01:01\",\"/mnt/A\",\"/mnt/B | /mnt/C\",\"2025-03-01 09:00:00\",\"2025-03-01 09:40:12\","
            "\"Saved and verified\"\n"
            "\"anna\",1,\"Zoom F8n\",\"-anna\",8,\"5.5 MB\",,\"/mnt/A\",,\"2025-03-01 09:00:00\",,\"Running\"\n");
  EXPECT_EQ(blaetter["Card log-Clips.csv"],
            "\"Operator\",\"Card\",\"Clip\",\"Duration\",\"Resolution\",\"fps\",\"Codec\",\"Timecode\",\"Synced with\"\n"
            "\"<script>alert(1)</script>\",7,\"C0001.MP4\",\"1:01:40\",\"1920\u00d71080\",50,\"XAVC\",,\n"
            "\"Bert\",10,\"A001C001.mov\",\"1:02\",\"3840\u00d72160\",25,\"ProRes 422 HQ\",\"10:00:00:00\","
            "\"A001.wav \u00b7 timecode\"\n"
            "\"Bert\",10,\"Clips/A001C002.mov\",\"0:00\",,,,,\n"
            "\"Bert\",10,\"A001C003.mov\",\"59:59\",\"1920\u00d70\",29.97,\"H.264\",,\n");
}

TEST_F(XlsxExport, FormatsPanesAndWidths) {
  ASSERT_TRUE(xlsx_schreiben(test::beispiel_daten(), ziel, test::feste_zeit(), system_dateisystem()));
  std::string stile = entpackt(ziel, "xl/styles.xml");
  EXPECT_NE(stile.find(R"(<font><b/><sz val="16"/>)"), std::string::npos) << stile;
  EXPECT_NE(stile.find(R"(<font><b/><sz val="11"/><color rgb="FF0B0F0D"/>)"), std::string::npos);
  EXPECT_NE(stile.find(R"(<font><b/><sz val="11"/><color rgb="FF1A8F4C"/>)"), std::string::npos);
  EXPECT_NE(stile.find(R"(<font><b/><sz val="11"/><color rgb="FFC0392B"/>)"), std::string::npos);
  EXPECT_NE(stile.find(R"(<patternFill patternType="solid"><fgColor rgb="FF39FF88"/>)"), std::string::npos);
  EXPECT_NE(stile.find(R"(<alignment horizontal="right"/>)"), std::string::npos);

  std::string kartenlog = entpackt(ziel, "xl/worksheets/sheet1.xml");
  // Four frozen rows keep the title, the date, the gap and the headings in view while scrolling.
  EXPECT_NE(kartenlog.find(R"(<pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/>)"),
            std::string::npos)
      << kartenlog;
  // Twelve widths, one for each column from Operator (A) to Status (L).
  EXPECT_EQ(spaltenbreiten(kartenlog), (std::vector<int>{18, 7, 30, 22, 9, 11, 10, 34, 34, 18, 18, 26}));
  std::string clips = entpackt(ziel, "xl/worksheets/sheet2.xml");
  // The Clips sheet has no title block, so only its heading row is frozen.
  EXPECT_NE(clips.find(R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"),
            std::string::npos);
  EXPECT_EQ(spaltenbreiten(clips), (std::vector<int>{18, 7, 40, 10, 12, 8, 16, 14, 28}));
  // Both sheets are checked by name and in order, Card log first.
  EXPECT_NE(entpackt(ziel, "xl/workbook.xml").find(R"(<sheet name="Card log" sheetId="1" r:id="rId1"/><sheet )"
                                                   R"(name="Clips" sheetId="2" r:id="rId2"/>)"),
            std::string::npos);
}

TEST_F(XlsxExport, EmptyProductionHasHeadingsOnly) {
  BerichtDaten daten;
  daten.production = "Empty";
  // With Camera naming, the first heading reads "Camera" instead of "Operator".
  daten.benennung = Benennung::Camera;
  ASSERT_TRUE(xlsx_schreiben(daten, ziel, test::feste_zeit(), system_dateisystem()));
  auto blaetter = als_csv(tmp, ziel);
  // With no entries, each sheet ends right after its heading row.
  EXPECT_EQ(blaetter["Card log-Card log.csv"],
            "\"ovrel \u00b7 Card log \u00b7 Empty\",,,,,,,,,,,\n\"Created 2025-03-01 14:05\",,,,,,,,,,,\n,,,,,,,,,,,\n"
            "\"Camera\",\"Card\",\"Device\",\"Folder\",\"Files\",\"Size\",\"Runtime\",\"Main drive\",\"Backup\","
            "\"Start\",\"End\",\"Status\"\n");
  EXPECT_EQ(blaetter["Card log-Clips.csv"],
            "\"Camera\",\"Card\",\"Clip\",\"Duration\",\"Resolution\",\"fps\",\"Codec\",\"Timecode\",\"Synced with\"\n");
}

// A failed export leaves the file at the target as it was and no temporary file beside it.
TEST_F(XlsxExport, FailureLeavesTargetAlone) {
  test::FehlerDateisystem ablage;
  // The workbook is made beside the target, then copied there through a second temporary file.
  ablage.schreiben_scheitert(tmp / ".Card log.xlsx.ovrel-tmp1", 0);
  // The target already holds "old", so the test can see whether a failed export overwrote it.
  tmp.datei("Card log.xlsx", "old");
  auto ergebnis = xlsx_schreiben(test::beispiel_daten(), ziel, test::feste_zeit(), ablage);
  ASSERT_FALSE(ergebnis);
  // The error reports the target path, not the temporary file's, followed by the system's error
  // text.
  EXPECT_EQ(ergebnis.error(), ziel.string() + ": No space left on device");
  EXPECT_EQ(test::lesen(ziel), "old");
  // Only the target remains in the folder, so the temporary file was deleted after the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.pfad()), fs::directory_iterator()), 1);

  // A target whose parent folder doesn't exist also fails, and its error starts with that path.
  auto fehlt = xlsx_schreiben(test::beispiel_daten(), tmp / "missing/log.xlsx", test::feste_zeit(), system_dateisystem());
  ASSERT_FALSE(fehlt);
  EXPECT_TRUE(fehlt.error().starts_with((tmp / "missing/log.xlsx").string() + ": ")) << fehlt.error();
}

}  // namespace
}  // namespace ovrel
