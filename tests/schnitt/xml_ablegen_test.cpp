/*
 * Tests xml_ablegen, which writes an XML text to a temporary file and renames it over the target
 * name in a folder, and xml_namensteil, which cleans a part of that name. FehlerDateisystem logs
 * each file-system step and can be set to fail a chosen one. This lets a test check the order of
 * steps and that each failure names the path and leaves no file behind.
 */
#include "schnitt/xml_ablegen.h"

#include <gtest/gtest.h>

#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// File names in a folder, sorted so a test can compare them as a list.
std::vector<std::string> namen(const std::filesystem::path& ordner) {
  std::vector<std::string> liste;
  for (auto& e : std::filesystem::directory_iterator(ordner)) liste.push_back(e.path().filename().string());
  std::sort(liste.begin(), liste.end());
  return liste;
}

TEST(XmlAblegen, WritesThroughATemporaryFileIntoNewFolders) {
  test::TempOrdner tmp;
  test::FehlerDateisystem ablage;
  auto ordner = tmp / "Videos/ovrel/Prod";
  auto pfad = xml_ablegen(ablage, ordner, "Prod \u2013 A Card 01.xml", "<xmeml/>\n");
  ASSERT_TRUE(pfad.has_value()) << pfad.error();
  EXPECT_EQ(*pfad, ordner / "Prod \u2013 A Card 01.xml");
  EXPECT_EQ(test::lesen(*pfad), "<xmeml/>\n");
  EXPECT_EQ(namen(ordner), (std::vector<std::string>{"Prod \u2013 A Card 01.xml"}));
  auto schritte = ablage.schritte();
  // Only one folder step is logged, though three levels are missing. The temporary .ovrel-xml-
  // file is written next and then renamed onto the final name.
  ASSERT_EQ(schritte.size(), 4u);
  EXPECT_EQ(schritte[0], "ordner_anlegen Prod");
  EXPECT_TRUE(schritte[1].starts_with("neu_schreiben .ovrel-xml-"));
  EXPECT_TRUE(schritte[2].starts_with("ersetzen .ovrel-xml-"));
}

TEST(XmlAblegen, AnEarlierXmlIsReplacedAndAFolderOfItsNameKept) {
  test::TempOrdner tmp;
  auto alt = tmp.datei("X.xml", "earlier");
  auto pfad = xml_ablegen(system_dateisystem(), tmp.pfad(), "X.xml", "new");
  ASSERT_TRUE(pfad.has_value()) << pfad.error();
  EXPECT_EQ(test::lesen(alt), "new");
  EXPECT_EQ(namen(tmp.pfad()), (std::vector<std::string>{"X.xml"}));

  // A link of that name is replaced itself; what it points to is untouched.
  auto opfer = tmp.datei("victim", "keep");
  std::filesystem::create_symlink(opfer, tmp / "L.xml");
  ASSERT_TRUE(xml_ablegen(system_dateisystem(), tmp.pfad(), "L.xml", "xml"));
  EXPECT_EQ(test::lesen(opfer), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "L.xml"));

  // A folder with the target name, and what is inside it, must not be replaced. The error starts
  // with its path, and the listing shows that no temporary file was left.
  std::filesystem::create_directories(tmp / "D.xml/inner");
  auto ordner = xml_ablegen(system_dateisystem(), tmp.pfad(), "D.xml", "xml");
  ASSERT_FALSE(ordner.has_value());
  EXPECT_TRUE(ordner.error().starts_with((tmp / "D.xml").string() + ": ")) << ordner.error();
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "D.xml/inner"));
  EXPECT_EQ(namen(tmp.pfad()), (std::vector<std::string>{"D.xml", "L.xml", "X.xml", "victim"}));
}

TEST(XmlAblegen, FailuresNameThePathAndLeaveNothing) {
  struct Fall {
    const char* name;
    // Pointer to the bool member of FehlerDateisystem that makes one step fail.
    bool test::FehlerDateisystem::*schalter;
    std::string fehler;
  };
  Fall faelle[] = {
      {"folder", &test::FehlerDateisystem::ordner_anlegen_scheitert, "/neu: Read-only file system"},
      {"write", &test::FehlerDateisystem::neu_schreiben_scheitert, ": No space left on device"},
      {"rename", &test::FehlerDateisystem::ersetzen_scheitert, "/neu/X.xml: Permission denied"},
  };
  for (const auto& f : faelle) {
    test::TempOrdner tmp;
    test::FehlerDateisystem ablage;
    ablage.*f.schalter = true;
    auto pfad = xml_ablegen(ablage, tmp / "neu", "X.xml", "text");
    ASSERT_FALSE(pfad.has_value()) << f.name;
    // The write error ends only with the OS message, since the test does not fix the temporary
    // file's full name. The other two errors end with the folder path or the target path.
    EXPECT_TRUE(pfad.error().starts_with(tmp.pfad().string())) << pfad.error();
    EXPECT_TRUE(pfad.error().ends_with(f.fehler)) << pfad.error();
    // Whether or not the folder was made, nothing may remain in it.
    if (std::filesystem::exists(tmp / "neu")) { EXPECT_EQ(namen(tmp / "neu"), std::vector<std::string>{}) << f.name; }
  }
}

TEST(XmlAblegen, NameMustBeOneLevelInsideTheFolder) {
  test::TempOrdner tmp;
  // Empty, dot, dot-dot and names containing a slash are refused before anything is created, so
  // neither the folder nor a file beside it appears.
  for (const char* name : {"", ".", "..", "../X.xml", "a/X.xml"}) {
    auto pfad = xml_ablegen(system_dateisystem(), tmp / "o", name, "text");
    EXPECT_FALSE(pfad.has_value()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "o"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "X.xml"));
}

TEST(XmlNamensteil, CleansLikeAFolderName) {
  // Cleaned like a folder name: trimmed, with '?' and '/' turned into '-', while dots inside a
  // longer name stay.
  EXPECT_EQ(xml_namensteil("  Take 1?  "), "Take 1-");
  EXPECT_EQ(xml_namensteil("../a/b"), "..-a-b");
  EXPECT_EQ(xml_namensteil("Ilvy Card 03"), "Ilvy Card 03");
}

}  // namespace
}  // namespace ovrel
