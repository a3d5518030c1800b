#include "app/datenordner.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(DatenordnerPfad, XdgDataHomeElseHomeLocalShare) {
  using O = std::optional<std::string>;
  struct Fall {
    O xdg;
    O home;
    std::string ordner;  // empty: an error
  };
  const Fall faelle[] = {
      {"/data", "/home/u", "/data/de.halvenstrom.ovrel"},
      {std::nullopt, "/home/u", "/home/u/.local/share/de.halvenstrom.ovrel"},
      {"", "/home/u", "/home/u/.local/share/de.halvenstrom.ovrel"},
      {"relative/dir", "/home/u", "/home/u/.local/share/de.halvenstrom.ovrel"},
      {"/data", std::nullopt, "/data/de.halvenstrom.ovrel"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
      {"/d\xFF", "/home/u", ""},
      {std::nullopt, "/home/\xC3", ""},
  };
  for (const auto& f : faelle) {
    auto p = datenordner_pfad(f.xdg, f.home);
    if (f.ordner.empty()) {
      ASSERT_FALSE(p) << (f.xdg ? *f.xdg : "-") << " " << (f.home ? *f.home : "-");
      EXPECT_EQ(p.error().find('\n'), std::string::npos);
    } else {
      ASSERT_TRUE(p) << p.error();
      EXPECT_EQ(*p, std::filesystem::path(f.ordner));
    }
  }
  EXPECT_NE(datenordner_pfad(std::nullopt, "/home/\xC3").error().find("invalid UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace ovrel
