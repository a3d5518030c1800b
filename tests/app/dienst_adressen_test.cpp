#include "app/dienst_adressen.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(DienstAdressen, OnlyALocalServerTakesTheMakersPlace) {
  constexpr const char* feed = "https://ovrel.example/update/latest.json";
  struct Fall {
    const char* testdienst;
    const char* adresse;
  };
  const Fall faelle[] = {
      {nullptr, feed},
      {"", feed},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123/update/latest.json"},
      {"http://127.0.0.1:65535", "http://127.0.0.1:65535/update/latest.json"},
      {"http://127.0.0.1:65536", feed},
      {"http://127.0.0.1:0", feed},
      {"http://127.0.0.1:08123", feed},
      {"http://127.0.0.1:", feed},
      {"http://127.0.0.1:8123/", feed},
      {"http://127.0.0.1:8123@evil.example", feed},
      {"http://127.0.0.1.evil.example:8123", feed},
      {"https://evil.example", feed},
      {"http://localhost:8123", feed},
  };
  for (const Fall& f : faelle)
    EXPECT_EQ(dienst_adresse_mit(feed, f.testdienst), f.adresse) << (f.testdienst ? f.testdienst : "(unset)");
}

TEST(DienstAdressen, PathAndQueryStay) {
  EXPECT_EQ(dienst_adresse_mit("https://relay.example/api/relay.php?a=b", "http://127.0.0.1:9"),
            "http://127.0.0.1:9/api/relay.php?a=b");
  EXPECT_EQ(dienst_adresse_mit("https://relay.example", "http://127.0.0.1:9"), "http://127.0.0.1:9/");
}

}  // namespace
}  // namespace ovrel
