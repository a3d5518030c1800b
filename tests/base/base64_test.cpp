#include "base/base64.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(Base64, PadsTheLastGroup) {
  const std::pair<std::string_view, std::string_view> faelle[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(base64(ein), aus) << ein;
}

}  // namespace
}  // namespace ovrel
