/*
 * Checks how a production name becomes the single folder below <base>/ovrel that holds its edit
 * files.
 */
#include "schnitt/schnitt_ordner.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(SchnittOrdner, ProductionAsOneFolderLevel) {
  struct Fall {
    std::string production, ordner;
  };
  Fall faelle[] = {
      {"  Night Shoot  ", "/home/u/Videos/ovrel/Night Shoot"},
      {" Take 1? ", "/home/u/Videos/ovrel/Take 1-"},
      {"a/b\\c:d*e\"f<g>h|i", "/home/u/Videos/ovrel/a-b-c-d-e-f-g-h-i"},
      {"", "/home/u/Videos/ovrel/ovrel"},
      {"   ", "/home/u/Videos/ovrel/ovrel"},
      {"..", "/home/u/Videos/ovrel/--"},
      {".", "/home/u/Videos/ovrel/-"},
  };
  for (const auto& f : faelle) EXPECT_EQ(schnitt_ordner_unter("/home/u/Videos", f.production), f.ordner) << f.production;
}

}  // namespace
}  // namespace ovrel
