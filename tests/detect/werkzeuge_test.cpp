/*
 * Tests how the ExifTool program is located and how exiftool_json passes files to it.
 * exiftool_suchen is given a folder beside the program, a system path and a search path. The table
 * fixes the order in which these are tried and what is returned when none can run. The
 * ExiftoolJson tests check that SourceFile in the JSON equals each path as given, that relative
 * paths come back absolute, and that no output gives no value.
 */
#include "detect/werkzeuge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(ExiftoolPfad, CandidatesInOrder) {
  test::TempOrdner tmp;
  // Each real candidate is marked executable for its owner below. The locked copy and the folders
  // are made to fail that test.
  auto system = tmp.datei("usr/bin/exiftool", "#!");
  auto beiliegend = tmp.datei("app/exiftool/exiftool", "#!");
  auto auf_pfad = tmp.datei("pfad/exiftool", "#!");
  for (const auto& p : {system, beiliegend, auf_pfad})
    std::filesystem::permissions(p, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  std::filesystem::create_directories(tmp / "ordner/exiftool/exiftool");  // a folder doesn't count
  auto gesperrt = tmp.datei("gesperrt/exiftool/exiftool", "#!");        // nor a file that can't be run
  std::filesystem::create_directories(tmp / "pfad-ordner/exiftool");
  const std::string pfad = (tmp / "pfad").string(), pfad_ordner = (tmp / "pfad-ordner").string();

  struct Fall {
    const char* name;
    std::filesystem::path ordner, system;
    std::string suchpfad, erwartet;
  };
  // The order is the copy inside the program folder, then the system file, then a bare "exiftool"
  // left for the search path. When nothing can run, the first candidate that exists is returned so
  // that starting it reports why; when nothing exists, the result is the bare name.
  const std::vector<Fall> faelle = {
      {"the copy beside the program first", tmp / "app", system, pfad, beiliegend.string()},
      {"then the system's", tmp / "ordner", system, pfad, system.string()},
      {"a copy that can't be run is passed over", tmp / "gesperrt", system, "", system.string()},
      {"then PATH's", {}, gesperrt, pfad, "exiftool"},
      {"PATH's that can't be run tells why", {}, tmp / "missing", pfad_ordner, "exiftool"},
      // None can run: one that is there is started all the same, to say why.
      {"a system file that can't be run", {}, gesperrt, "", gesperrt.string()},
      {"a copy beside the program that can't be run", tmp / "gesperrt", tmp / "missing", "", gesperrt.string()},
      {"a folder beside the program", tmp / "ordner", tmp / "missing", "",
       (tmp / "ordner/exiftool/exiftool").string()},
      {"none there at all", tmp / "missing", tmp / "missing", "", "exiftool"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(exiftool_suchen(f.ordner, f.system, f.suchpfad).programm, f.erwartet);
  }
  // The default lookup passes no extra arguments.
  EXPECT_TRUE(exiftool_pfad().argumente.empty());
}

TEST(ExiftoolJson, PathsReachExiftoolUnchanged) {
  test::TempOrdner tmp;
  std::vector<std::filesystem::path> dateien;
  // The names begin with dashes, hash or space, or contain backslashes, newlines, tabs, carriage
  // returns, shell variables, @ or invalid UTF-8. Each must reach ExifTool exactly as the path
  // reads.
  for (std::string name : {"-n.mp4", "#x.mov", " lead.mov", "trail .mov", "back\\slash.mov", "new\nline.mov",
                           "$HOME @x.mov", "-@", "x\ty.mov", "new\nline $HOME @x.mov", "cr\r$1.mov", "not utf-8 \xff\xfe.mov",
                           "\xc3(\n@.mov"})
    dateien.push_back(tmp.datei(name, "not media"));
  auto json = exiftool_json({"-j", "-FileSize#"}, dateien);
  ASSERT_TRUE(json.has_value());
  std::vector<std::string> quellen;
  for (auto& o : *json) quellen.push_back(o.value("SourceFile", ""));
  std::vector<std::string> erwartet;
  for (auto& d : dateien) erwartet.push_back(d.string());
  // Both lists are sorted, so the order of the output is not relied upon.
  std::sort(quellen.begin(), quellen.end());
  std::sort(erwartet.begin(), erwartet.end());
  EXPECT_EQ(quellen, erwartet);
}

TEST(ExiftoolJson, RelativePathsBecomeAbsolute) {
  test::TempOrdner tmp;
  tmp.datei("-v.mov", "x");
  auto vorher = std::filesystem::current_path();
  // The working directory is restored before any assertion can return early from the test. A name
  // that looks like an option must come back as the full path under the temporary folder.
  std::filesystem::current_path(tmp.pfad());
  auto json = exiftool_json({"-j"}, {"-v.mov"});
  std::filesystem::current_path(vorher);
  ASSERT_TRUE(json.has_value());
  ASSERT_EQ(json->size(), 1u);
  EXPECT_EQ((*json)[0].value("SourceFile", ""), (tmp / "-v.mov").string());
}

TEST(ExiftoolJson, NoFilesOrNoOutput) {
  // ExifTool prints nothing for a missing file, which is no JSON array.
  EXPECT_FALSE(exiftool_json({"-j"}, {"/nonexistent/ovrel.mov"}).has_value());
}

}  // namespace
}  // namespace ovrel
