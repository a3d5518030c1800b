#include "update/installieren.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fehler_dateisystem.h"
#include "mount_fixture.h"
#include "platform/prozess.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

const std::string neues_programm = "#!/bin/sh\necho neu\n";

class InstallierenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file("/bin/true", programm);
    fs::permissions(programm, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    alt = test::lesen(programm);
  }
  // The names in the program's folder.
  std::vector<std::string> namen() const {
    std::vector<std::string> aus;
    for (const auto& e : fs::directory_iterator(ordner.pfad())) aus.push_back(e.path().filename().string());
    return aus;
  }

  test::TempOrdner ordner;
  fs::path programm = ordner / "ovrel";
  std::string alt;
};

TEST_F(InstallierenTest, TheNewProgramTakesTheOldOnesPlaceAndRuns) {
  auto ok = programm_ersetzen(system_dateisystem(), programm, neues_programm);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(test::lesen(programm), neues_programm);
  EXPECT_EQ(fs::status(programm).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(namen(), std::vector<std::string>{"ovrel"});
  auto lauf = prozess_ausfuehren({programm.string(), {}});
  ASSERT_TRUE(lauf.has_value()) << lauf.error();
  EXPECT_EQ(lauf->ausgabe, "neu\n");
}

TEST_F(InstallierenTest, AFailedStepLeavesTheOldProgramAndNoTemporaryFile) {
  for (bool beim_schreiben : {true, false}) {
    test::FehlerDateisystem ablage;
    ablage.neu_schreiben_scheitert = beim_schreiben;
    ablage.ersetzen_scheitert = !beim_schreiben;
    auto ok = programm_ersetzen(ablage, programm, neues_programm);
    ASSERT_FALSE(ok.has_value());
    EXPECT_TRUE(ok.error().starts_with("The update could not be installed: " + ordner.pfad().string()))
        << ok.error();
    EXPECT_EQ(ok.error().find('\n'), std::string::npos);
    EXPECT_EQ(test::lesen(programm), alt);
    EXPECT_EQ(namen(), std::vector<std::string>{"ovrel"});
  }
}

TEST(Installieren, AFullDiskLeavesTheOldProgramAndNoTemporaryFile) {
  test::TestMount platte(test::Tmpfs{.kilobytes = 256});
  ASSERT_TRUE(platte.ok()) << platte.fehler();
  auto programm = platte.ziel() / "ovrel";
  std::filesystem::copy_file("/bin/true", programm);
  auto alt = test::lesen(programm);
  auto ok = programm_ersetzen(system_dateisystem(), programm, std::string(1024 * 1024, 'n'));
  ASSERT_FALSE(ok.has_value());
  EXPECT_NE(ok.error().find("No space left on device"), std::string::npos) << ok.error();
  EXPECT_EQ(test::lesen(programm), alt);
  EXPECT_EQ(std::distance(fs::directory_iterator(platte.ziel()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace ovrel
