#include "berichte/eintraege_sortieren.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

Entry eintrag(std::string kameramann, std::uint32_t karte, std::string folder = {}) {
  Entry e;
  e.kameramann = std::move(kameramann);
  e.card_no = karte;
  e.folder = std::move(folder);
  return e;
}

// Upper case before lower case, a prefix first, non-ASCII after ASCII,
// numbers as numbers, ties in log order.
TEST(EintraegeSortieren, ByteOrderThenCardNumberThenLogOrder) {
  std::vector<Entry> log = {eintrag("anna", 1),     eintrag("Bert", 10),          eintrag("Bert", 2, "first"),
                            eintrag("Ann", 5),      eintrag("Bert", 2, "second"), eintrag("\xc3\x89mile", 1),
                            eintrag("anna", 0)};
  std::vector<std::string> reihe;
  for (const Entry* e : eintraege_sortieren(log)) {
    reihe.push_back(e->kameramann + " " + std::to_string(e->card_no) + e->folder);
  }
  EXPECT_EQ(reihe, (std::vector<std::string>{"Ann 5", "Bert 2first", "Bert 2second", "Bert 10", "anna 0", "anna 1",
                                              "\xc3\x89mile 1"}));
}

}  // namespace
}  // namespace ovrel
