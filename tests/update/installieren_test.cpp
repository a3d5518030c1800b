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

// Large enough to pass the write buffer several times, in pieces that don't fit it evenly.
const std::string neues_programm = "#!/bin/sh\necho neu\nexit 0\n" + std::string(3 << 20, '#') + "\n";

// Puts `inhalt` in place of `programm` as a download does, piece by piece.
std::expected<void, std::string> ersetzen(Dateisystem& ablage, const fs::path& programm, std::string_view inhalt,
                                          std::size_t stueck = 10007) {
  auto ersatz = ProgrammErsatz::anlegen(ablage, programm);
  if (!ersatz) return std::unexpected(ersatz.error());
  for (std::size_t i = 0; i < inhalt.size(); i += stueck)
    if (auto ok = ersatz->schreiben(inhalt.substr(i, stueck)); !ok) return ok;
  return ersatz->einsetzen();
}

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

// Downloads an ended run cut off are removed; the one this process still
// writes, and every other name, stay.
TEST_F(InstallierenTest, LeftoverDownloadsAreRemovedButNotTheOneInFlight) {
  const std::vector<std::string> reste{".ovrel.update-0123456789abcdef", ".ovrel.update-ffffffffffffffff"};
  for (const auto& name : reste) ordner.datei(name, std::string(4096, 'x'));
  const std::vector<std::string> fremde{".ovrel.update-0123", ".other.update-0123456789abcdef",
                                        ".ovrel.update-0123456789ABCDEF", "ovrel.update-0123456789abcdef"};
  for (const auto& name : fremde) ordner.datei(name, "keep");
  fs::create_directory(ordner / ".ovrel.update-aaaaaaaaaaaaaaaa");
  auto laufend = ProgrammErsatz::anlegen(system_dateisystem(), programm);
  ASSERT_TRUE(laufend) << laufend.error();

  update_reste_entfernen(system_dateisystem(), programm);
  for (const auto& name : reste) EXPECT_FALSE(fs::exists(ordner / name)) << name;
  for (const auto& name : fremde) EXPECT_TRUE(fs::exists(ordner / name)) << name;
  EXPECT_TRUE(fs::is_directory(ordner / ".ovrel.update-aaaaaaaaaaaaaaaa"));
  EXPECT_TRUE(fs::exists(laufend->pfad()));
  ASSERT_TRUE(laufend->schreiben(neues_programm));
  ASSERT_TRUE(laufend->einsetzen());
  EXPECT_EQ(test::lesen(programm), neues_programm);
}

TEST_F(InstallierenTest, TheNewProgramTakesTheOldOnesPlaceAndRuns) {
  auto ok = ersetzen(system_dateisystem(), programm, neues_programm);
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
  test::FehlerDateisystem ablage;
  ablage.ersetzen_scheitert = true;
  auto ok = ersetzen(ablage, programm, neues_programm);
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), "The update could not be installed: " + programm.string() + ": Permission denied");
  EXPECT_EQ(test::lesen(programm), alt);
  EXPECT_EQ(namen(), std::vector<std::string>{"ovrel"});
}

TEST_F(InstallierenTest, AReplacementDroppedBeforeItIsInPlaceLeavesNothing) {
  for (std::size_t geschrieben : {std::size_t{0}, std::size_t{1000}, neues_programm.size()}) {
    {
      auto ersatz = ProgrammErsatz::anlegen(system_dateisystem(), programm);
      ASSERT_TRUE(ersatz.has_value()) << ersatz.error();
      EXPECT_EQ(ersatz->pfad().parent_path(), ordner.pfad()) << "beside the program, for an atomic rename";
      ASSERT_TRUE(ersatz->schreiben(std::string_view(neues_programm).substr(0, geschrieben)));
      EXPECT_EQ(namen().size(), 2u);
    }
    EXPECT_EQ(test::lesen(programm), alt) << geschrieben;
    EXPECT_EQ(namen(), std::vector<std::string>{"ovrel"}) << geschrieben;
  }
}

TEST(Installieren, AFullDiskLeavesTheOldProgramAndNoTemporaryFile) {
  test::TestMount platte(test::Tmpfs{.kilobytes = 256});
  ASSERT_TRUE(platte.ok()) << platte.fehler();
  auto programm = platte.ziel() / "ovrel";
  std::filesystem::copy_file("/bin/true", programm);
  auto alt = test::lesen(programm);
  auto ok = ersetzen(system_dateisystem(), programm, std::string(1024 * 1024, 'n'));
  ASSERT_FALSE(ok.has_value());
  EXPECT_NE(ok.error().find("No space left on device"), std::string::npos) << ok.error();
  EXPECT_EQ(test::lesen(programm), alt);
  EXPECT_EQ(std::distance(fs::directory_iterator(platte.ziel()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace ovrel
