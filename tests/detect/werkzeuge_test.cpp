#include "detect/werkzeuge.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(ExiftoolPfad, CandidatesInOrder) {
  test::TempOrdner tmp;
  auto system = tmp.datei("usr/bin/exiftool", "#!");
  auto beiliegend = tmp.datei("app/exiftool/exiftool", "#!");
  for (const auto& p : {system, beiliegend})
    std::filesystem::permissions(p, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  std::filesystem::create_directories(tmp / "ordner/exiftool/exiftool");  // a folder doesn't count
  tmp.datei("gesperrt/exiftool/exiftool", "#!");                       // nor a file that can't be run

  EXPECT_EQ(exiftool_suchen(tmp / "app", system).programm, (tmp / "app/exiftool/exiftool").string());
  EXPECT_EQ(exiftool_suchen(tmp / "ordner", system).programm, system.string());
  EXPECT_EQ(exiftool_suchen(tmp / "gesperrt", system).programm, system.string());
  EXPECT_EQ(exiftool_suchen({}, tmp / "gesperrt/exiftool/exiftool").programm, "exiftool");
  EXPECT_EQ(exiftool_suchen({}, system).programm, system.string());
  EXPECT_EQ(exiftool_suchen(tmp / "ordner", tmp / "missing").programm, "exiftool");
  EXPECT_TRUE(exiftool_pfad().argumente.empty());
}

TEST(ExiftoolJson, PathsReachExiftoolUnchanged) {
  test::TempOrdner tmp;
  std::vector<std::filesystem::path> dateien;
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
  std::sort(quellen.begin(), quellen.end());
  std::sort(erwartet.begin(), erwartet.end());
  EXPECT_EQ(quellen, erwartet);
}

TEST(ExiftoolJson, RelativePathsBecomeAbsolute) {
  test::TempOrdner tmp;
  tmp.datei("-v.mov", "x");
  auto vorher = std::filesystem::current_path();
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
