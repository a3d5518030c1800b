#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace ovrel {
namespace {

const Version laufend = version_lesen("0.57.0").value();

std::string manifest(const std::string& version, const std::string& weiteres = R"(, "notes": "Faster copies")") {
  return R"({"version": ")" + version + R"(", "pub_date": "2026-12-01T10:00:00Z")" + weiteres +
         R"(, "platforms": {"linux-x86_64": {"url": "https://example.org/ovrel", "signature": "c2ln"},
                            "windows-x86_64": {"url": "https://example.org/ovrel.exe", "signature": "eA=="}}})";
}

TEST(Manifest, ANewerReleaseGivesItsPackageForThisSystem) {
  auto r = manifest_lesen(manifest("0.58.0"), laufend, "linux-x86_64");
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->version, "0.58.0");
  EXPECT_EQ((*r)->notes, "Faster copies");
  EXPECT_EQ((*r)->url, "https://example.org/ovrel");
  EXPECT_EQ((*r)->signatur, "c2ln");

  for (const char* ohne : {"", R"(, "notes": null)"}) {
    auto v = manifest_lesen(manifest("v0.58.0", ohne), laufend, "linux-x86_64");
    ASSERT_TRUE(v.has_value() && v->has_value()) << ohne;
    EXPECT_EQ((*v)->version, "v0.58.0");
    EXPECT_FALSE((*v)->notes.has_value());
  }
}

TEST(Manifest, AReleaseThatIsNotNewerGivesNothing) {
  for (const char* version : {"0.57.0", "0.56.9", "0.57.0-rc.1"}) {
    auto r = manifest_lesen(manifest(version), laufend, "linux-x86_64");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(r->has_value()) << version;
  }
  // Packages of an old release are not looked at.
  auto ohne_pakete = manifest_lesen(R"({"version": "0.50.0"})", laufend, "linux-x86_64");
  ASSERT_TRUE(ohne_pakete.has_value());
  EXPECT_FALSE(ohne_pakete->has_value());
}

TEST(Manifest, MalformedManifestsFailWithOneLine) {
  struct Fall {
    std::string json;
    std::string fehler;
  };
  const std::string vorn = "The update information can't be read: ";
  for (const auto& [json, fehler] : std::vector<Fall>{
           {"<html>404</html>", vorn + "it is no JSON object"},
           {"[]", vorn + "it is no JSON object"},
           {"", vorn + "it is no JSON object"},
           {R"({"notes": "x"})", vorn + "no valid \"version\""},
           {R"({"version": 58})", vorn + "no valid \"version\""},
           {R"({"version": "next"})", vorn + "no valid \"version\""},
           {manifest("0.58.0", R"(, "notes": 5)"), vorn + "\"notes\" is no text"},
           {R"({"version": "0.58.0"})", vorn + "no \"platforms\""},
           {R"({"version": "0.58.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})",
            vorn + "the package for linux-x86_64 lacks \"url\" or \"signature\""},
           {manifest("0.58.0"), ""},
       }) {
    auto r = manifest_lesen(json, laufend, fehler.empty() ? "linux-riscv64" : "linux-x86_64");
    ASSERT_FALSE(r.has_value()) << json;
    EXPECT_EQ(r.error(), fehler.empty() ? "The update 0.58.0 has no package for this system (linux-riscv64)" : fehler);
  }
}

}  // namespace
}  // namespace ovrel
