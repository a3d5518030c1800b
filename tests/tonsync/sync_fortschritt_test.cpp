#include "tonsync/sync_fortschritt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "aufzeichnung.h"

namespace ovrel {
namespace {

std::vector<std::string> notices(const test::Aufzeichnung& a) {
  std::vector<std::string> aus;
  for (const auto& [name, daten] : a.ereignisse) {
    EXPECT_EQ(name, "notice");
    aus.push_back(daten.at("message").get<std::string>());
  }
  return aus;
}

// A slow run tells how far it is, never in the words of its start ("Syncing
// sound to picture for … …"): a loaded machine showed the start line twice,
// the second time with a count after it. Nothing is told for the last file
// (the run's outcome follows) nor before the interval has passed.
TEST(SyncFortschritt, ProgressIsToldInWordsOfItsOwnAndNotForTheLastFile) {
  struct Fall {
    const char* name;
    std::chrono::milliseconds abstand;
    std::size_t gesamt;
    std::size_t gesagt;   // notices told
    std::string letzte;   // the last of them
  };
  const std::vector<Fall> faelle = {
      {"every file past the interval", std::chrono::milliseconds(0), 3, 2,
       "Sound to picture for Ilvy \u00b7 Card 01: 2 of 3 files compared"},
      {"thousands grouped", std::chrono::milliseconds(0), 1200, 1199,
       "Sound to picture for Ilvy \u00b7 Card 01: 1,199 of 1,200 files compared"},
      {"within the interval", std::chrono::hours(1), 3, 0, ""},
      {"one file", std::chrono::milliseconds(0), 1, 0, ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::Aufzeichnung a;
    SyncFortschritt fortschritt(a, "Ilvy \u00b7 Card 01", f.gesamt, f.abstand);
    for (std::size_t i = 0; i < f.gesamt; ++i) fortschritt.eins_fertig();
    const auto gesagt = notices(a);
    ASSERT_EQ(gesagt.size(), f.gesagt);
    if (!gesagt.empty()) {
      EXPECT_EQ(gesagt.back(), f.letzte);
    }
    for (const std::string& zeile : gesagt) {
      EXPECT_FALSE(zeile.starts_with("Syncing sound to picture")) << zeile;
      EXPECT_TRUE(zeile.ends_with(" files compared")) << zeile;
    }
  }
}

}  // namespace
}  // namespace ovrel
