/*
 * Tests how abgleich_sicht turns the configuration, whether a project is open, a pending write
 * problem and the last cycle's result into the indicator's JSON. It also tests how
 * abgleich_fuers_telefon condenses that JSON into a state word and a count for the phone.
 */
#include "sync/abgleich_sicht.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

using json = nlohmann::json;

Config einstellungen() {
  Config c;
  c.production = "Harbour";
  c.dest_a = "/mnt/MAIN/Film";
  c.backups = {"/mnt/BACKUP/Film"};
  return c;
}

// Adds the destinations that abgleich_ziele derives from c, so the result looks like one from a
// cycle over exactly those destinations.
json mit_zielen(json daten, const Config& c) {
  daten["destinations"] = abgleich_ziele(c);
  return daten;
}

// The indicator's state for the window and the phone, case by case: what is
// hidden, paused, checking, and where the last cycle's outcome stands.
TEST(AbgleichSicht, TheLastOutcomeStandsOnlyForTheDestinationsItComparedWithNoProblem) {
  const Config c = einstellungen();
  Config zweites = c;
  zweites.backups.push_back("/mnt/BACKUP2/Film");
  Config aus = c;
  aus.sync = false;
  Config ohne = c;
  ohne.backups = {};
  const json ok = mit_zielen({{"state", "ok"}, {"waiting", 0}, {"conflicts", json::array()}}, c);
  const json laeuft_alt = mit_zielen({{"state", "running"}}, c);
  const json pruefend = {{"state", "checking"}};
  const std::string problem = "ovrel can't write to /mnt/BACKUP/Film (Read-only file system) \u2013 no card can be "
                              "saved until it is writable";
  struct Fall {
    const char* name;
    Config config;
    bool offen;
    std::optional<std::string> problem;
    json letzter;
    json erwartet;
  };
  // Null hides the indicator when there is no open project, no backup or sync switched off. A
  // problem overrides an ok result and pauses the indicator. A missing result, or one whose
  // destinations are absent or differ from the configuration, shows checking. A running result is
  // passed through even over older destinations.
  const std::vector<Fall> faelle = {
      {"no project open", c, false, std::nullopt, ok, nullptr},
      {"no backup", ohne, true, std::nullopt, ok, nullptr},
      {"sync switched off", aus, true, std::nullopt, ok, nullptr},
      {"a read-only backup after a cycle said ok", c, true, problem, ok, {{"state", "paused"}, {"message", problem}}},
      {"no cycle yet", c, true, std::nullopt, nullptr, pruefend},
      {"an outcome for the same destinations", c, true, std::nullopt, ok, ok},
      {"a backup added since the cycle", zweites, true, std::nullopt, ok, pruefend},
      {"an outcome naming no destinations", c, true, std::nullopt, json{{"state", "ok"}}, pruefend},
      {"a cycle running over the destinations before", zweites, true, std::nullopt, laeuft_alt, laeuft_alt},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(abgleich_sicht(f.config, f.offen, f.problem, f.letzter), f.erwartet);
  }
}

TEST(AbgleichSicht, ThePhoneSaysInSyncOnlyWhereTheWindowDoes) {
  struct Fall {
    json sicht;
    TelefonAbgleich erwartet;
  };
  // A waiting count above zero turns ok into waiting. The count is the number of conflicts for
  // conflict, and conflicts plus incomplete items for incomplete (1 + 2 = 3). A state that is not
  // a string reads as error with zero.
  const std::vector<Fall> faelle = {
      {nullptr, {"off", 0}},
      {{{"state", "paused"}, {"message", "B is not reachable"}}, {"off", 0}},
      {{{"state", "checking"}}, {"running", 0}},
      {{{"state", "running"}}, {"running", 0}},
      {{{"state", "ok"}, {"waiting", 0}}, {"ok", 0}},
      {{{"state", "ok"}, {"waiting", 3}}, {"waiting", 0}},
      {{{"state", "conflict"}, {"conflicts", {"a", "b"}}}, {"conflict", 2}},
      {{{"state", "incomplete"}, {"conflicts", {"a"}}, {"incomplete", {"x", "y"}}}, {"incomplete", 3}},
      {{{"state", "error"}, {"message", "x"}}, {"error", 0}},
      {{{"state", 7}}, {"error", 0}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.sicht.dump());
    EXPECT_EQ(abgleich_fuers_telefon(f.sicht), f.erwartet);
  }
}

}  // namespace
}  // namespace ovrel
