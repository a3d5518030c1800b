#include "app/karte_melden.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovrel {
namespace {

struct Sammler : Ereignisse {
  void senden(std::string_view name, const nlohmann::json& daten) override {
    namen.emplace_back(name);
    nutzlast.push_back(daten);
  }
  std::vector<std::string> namen;
  std::vector<nlohmann::json> nutzlast;
};

TEST(KarteMelden, SendsCardEventWithSortedKeysAndNullForNonFiniteProgress) {
  Sammler app;
  karte_melden(app, "fp", "/media/ann/A001", "Ann", 3, "error", "Failed",
               std::numeric_limits<double>::quiet_NaN());
  karte_melden(app, "fp", "/media/ann/A001/", "Ann", 3, "copying", "", 0.25);
  ASSERT_EQ(app.namen, (std::vector<std::string>{"card", "card"}));
  EXPECT_EQ(app.nutzlast[0].dump(),
            R"({"card_no":3,"id":"fp","message":"Failed","operator":"Ann","progress":null,"state":"error","volume":"A001"})");
  EXPECT_EQ(app.nutzlast[1]["volume"], "A001");
  EXPECT_EQ(karten_daten("", "/", "", 0, "", "", std::numeric_limits<double>::infinity())["progress"],
            nullptr);
}

TEST(KarteMelden, UsesTheInstalledDriveNames) {
  Sammler app;
  laufwerk_namen_setzen([](const std::string& pfad) { return "LABEL of " + pfad; });
  karte_melden(app, "fp", "/media/x", "Ann", 1, "done", "", 1.0);
  laufwerk_namen_setzen(nullptr);
  karte_melden(app, "fp", "/media/x", "Ann", 1, "done", "", 1.0);
  EXPECT_EQ(app.nutzlast[0]["volume"], "LABEL of /media/x");
  EXPECT_EQ(app.nutzlast[1]["volume"], "x");
}

}  // namespace
}  // namespace ovrel
