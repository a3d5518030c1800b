#include "platform/systemversion.h"

#include <gtest/gtest.h>

#include "platform/prozess.h"

namespace ovrel {
namespace {

TEST(Systemversion, IsTheKernelRelease) {
  auto r = prozess_ausfuehren({"uname", {"-r"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(system_version() + "\n", r->ausgabe);
  EXPECT_EQ(system_name(), "Linux");
}

}  // namespace
}  // namespace ovrel
