#include "platform/wachhalten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ovrel {
namespace {

// Without a system bus (as on a build machine) the guard does nothing and says so once.
TEST(WachHalter, WithoutLoginManagerSaysSoOnce) {
  testing::internal::CaptureStderr();
  bool aktiv1, aktiv2;
  {
    WachHalter a;
    aktiv1 = a.aktiv();
    WachHalter b;
    aktiv2 = b.aktiv();
  }
  std::string meldung = testing::internal::GetCapturedStderr();
  EXPECT_EQ(aktiv1, aktiv2);
  if (aktiv1) GTEST_SKIP() << "a login manager answered on this machine";
  EXPECT_EQ(std::count(meldung.begin(), meldung.end(), '\n'), 1) << meldung;
  EXPECT_TRUE(meldung.starts_with("Keep-awake unavailable")) << meldung;
}

}  // namespace
}  // namespace ovrel
