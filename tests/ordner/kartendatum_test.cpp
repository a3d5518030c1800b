#include "ordner/kartendatum.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;
namespace fs = std::filesystem;
using namespace std::chrono;

// Noon UTC, so the local date is the same in every usual time zone.
system_clock::time_point mittag(year_month_day tag) { return sys_days(tag) + hours(12); }

void datieren(const fs::path& p, year_month_day tag) {
  fs::last_write_time(p, file_clock::from_sys(mittag(tag)));
}

TEST(Kartendatum, EarliestMediaFile) {
  TempOrdner t;
  datieren(t.datei("DCIM/A.MOV", "x"), 2021y / March / 4);
  datieren(t.datei("AUDIO/take.wav", "x"), 2020y / January / 2);
  datieren(t.datei("notes.txt", "x"), 2010y / January / 1);              // not media
  datieren(t.datei("DCIM/.old.mov", "x"), 2009y / January / 1);          // hidden
  datieren(t.datei("System Volume Information", "x"), 2009y / January / 1);  // system name, no extension
  TempOrdner anderswo;  // a link to an older clip outside the card doesn't count
  auto ziel = anderswo.datei("old.mov", "x");
  datieren(ziel, 2008y / May / 1);
  fs::create_symlink(ziel, t / "DCIM/link.mov");
  fs::create_directory_symlink(anderswo.pfad(), t / "linked-folder");
  EXPECT_EQ(kartendatum(t.pfad(), mittag(2026y / December / 13), system_dateisystem()), "2020-01-02");
}

TEST(Kartendatum, BeforeNineteenSeventyStillGivesADate) {
  TempOrdner t;
  datieren(t.datei("A001C001.mxf", "x"), 1965y / June / 7);
  EXPECT_EQ(kartendatum(t.pfad(), mittag(2026y / December / 13), system_dateisystem()), "1965-06-07");
}

TEST(Kartendatum, NoMediaFileGivesToday) {
  TempOrdner t;
  t.datei("readme.txt", "x");
  EXPECT_EQ(kartendatum(t.pfad(), mittag(2026y / December / 13), system_dateisystem()), "2026-12-13");
  EXPECT_EQ(kartendatum(t / "missing", mittag(2026y / December / 14), system_dateisystem()), "2026-12-14");
}

}  // namespace
}  // namespace ovrel
