/*
 * Tests for Logbuch, built from test entries. The first test drives appends (anhaengen), removals
 * by predicate (entfernen_wenn) and in-place edits (aendern), and after each step checks geteilt()
 * and both index queries against a plain filter over the entries. The second checks which
 * operations move the per-production and whole-log stand counters.
 */
#include "log/logbuch.h"

#include <gtest/gtest.h>

#include "log_lauf.h"

namespace ovrel {
namespace {

using test::lauf;

// An empty clip name leaves the entry without clips; otherwise the name comes first and
// "later.mov" second, so only the first clip should count for mit_erster_datei.
Entry mit_erstem_clip(std::string production, std::string fingerprint, std::string started, std::string clip) {
  Entry e = lauf(std::move(production), std::move(fingerprint), std::move(started));
  if (!clip.empty()) e.clips = {Clip{.name = std::move(clip)}, Clip{.name = "later.mov"}};
  return e;
}

std::vector<std::string> starts(const std::vector<Entry>& liste) {
  std::vector<std::string> aus;
  for (const Entry& e : liste) aus.push_back(e.started);
  return aus;
}

// The index answers as a walk over every entry would, and the shared copies a
// save takes are the entries, after each kind of change: appended, the newest
// removed, one in the middle removed and several apart (which shift the rest),
// changed in place (fingerprint and first clip too).
TEST(Logbuch, TheIndexAnswersAsAWalkOverEveryEntryAfterEachChange) {
  Logbuch log = {mit_erstem_clip("H", "f1", "1", "A/C1.mov"), mit_erstem_clip("H", "f2", "2", "A/C9.mov"),
                 mit_erstem_clip("Other", "f1", "3", "A/C1.mov"), mit_erstem_clip("H", "f1", "4", ""),
                 mit_erstem_clip("H1", "f1", "5", "")};
  auto pruefen = [&](const char* schritt) {
    ASSERT_EQ(log.geteilt().size(), log.size()) << schritt;
    // Each shared element must equal the entry at the same index, so removals must shift geteilt()
    // exactly as they shift the entries.
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(*log.geteilt()[i], log[i]) << schritt << " " << i;
    // Pairs such as "H1"+"f1" and "H"+"1f1" both concatenate to "H1f1"; the expected list still
    // keeps them apart, so the index must not key on joined text.
    for (std::string production : {"H", "Other", "H1", "", "Hf"}) {
      for (std::string fp : {"f1", "f2", "1f1", ""}) {
        std::vector<std::string> erwartet;
        for (const Entry& e : log)
          if (e.production == production && e.fingerprint == fp) erwartet.push_back(e.started);
        EXPECT_EQ(starts(log.mit_fingerabdruck(production, fp)), erwartet) << schritt << " " << production << fp;
      }
      // Only "A/C1.mov" is ever a first clip; "A" and "later.mov" must not match. Entries with no
      // clips are still expected for their production.
      const std::vector<std::string> namen = {"A/C1.mov", "A", "later.mov"};
      std::vector<std::string> erwartet;
      for (const Entry& e : log)
        if (e.production == production && (e.clips.empty() || e.clips.front().name == "A/C1.mov"))
          erwartet.push_back(e.started);
      EXPECT_EQ(starts(log.mit_erster_datei(production, namen)), erwartet) << schritt << " " << production;
    }
  };
  pruefen("made");
  log.anhaengen(mit_erstem_clip("H", "f2", "6", "A/C1.mov"));
  pruefen("appended");
  EXPECT_EQ(log.entfernen_wenn([](const Entry& e) { return e.started == "6"; }), 1u);
  pruefen("newest removed");
  EXPECT_EQ(log.entfernen_wenn([](const Entry& e) { return e.started == "2"; }), 1u);
  pruefen("middle removed");
  log.anhaengen(mit_erstem_clip("H", "f1", "7", "A/C1.mov"));
  log.anhaengen(mit_erstem_clip("H", "f2", "8", "A/C9.mov"));
  // After the two appends the starts are 1,3,4,5,7,8; removing 1, 4 and 7 leaves 3,5,8, and the
  // count returned is 3.
  EXPECT_EQ(log.entfernen_wenn([](const Entry& e) { return e.started == "1" || e.started == "4" || e.started == "7"; }),
            3u);
  pruefen("several apart removed");
  log.anhaengen(mit_erstem_clip("H", "f1", "9", "A/C1.mov"));
  pruefen("appended after");
  EXPECT_EQ(log.entfernen_wenn([](const Entry&) { return false; }), 0u);
  // Index 0 is now the "Other" entry started at 3, so its fingerprint and first clip both move to
  // another index key.
  log.aendern(0, [](Entry& e) {
    e.fingerprint = "f2";
    e.clips = {Clip{.name = "A/C9.mov"}};
  });
  pruefen("changed in place");
  log.aendern(1, [](Entry& e) { e.clips.clear(); });
  pruefen("clips taken away");
}

// The stand changes with every change of a production's entries and with a
// log put in anew, never with a look, and not with another production's change.
TEST(Logbuch, TheStandFollowsEveryChangeAndNothingElse) {
  Logbuch log = {lauf("H", "f1", "1"), lauf("Other", "f2", "2")};
  const std::uint64_t h = log.stand("H"), anders = log.stand("Other"), ganz = log.stand();
  (void)log.mit_fingerabdruck("H", "f1");
  Logbuch kopie = log;
  EXPECT_EQ(kopie.stand("H"), h);
  EXPECT_EQ(log.stand("H"), h);
  // Entry 1 belongs to "Other", so only that production's stand and the whole-log stand move.
  log.aendern(1, [](Entry& e) { e.bytes = 5; });
  EXPECT_EQ(log.stand("H"), h);
  EXPECT_NE(log.stand("Other"), anders);
  EXPECT_NE(log.stand(), ganz);
  struct Fall {
    const char* name;
    std::function<void(Logbuch&)> aenderung;
  };
  const Fall faelle[] = {
      {"appended", [](Logbuch& l) { l.anhaengen(lauf("H", "f3", "3")); }},
      {"removed", [](Logbuch& l) { l.entfernen_wenn([](const Entry& e) { return e.production == "H"; }); }},
      {"changed", [](Logbuch& l) { l.aendern(0, [](Entry& e) { e.finished = "later"; }); }},
      {"moved away", [](Logbuch& l) { l.aendern(0, [](Entry& e) { e.production = "Elsewhere"; }); }},
      {"set anew", [](Logbuch& l) { l = Logbuch(l.eintraege()); }},
  };
  for (const Fall& fall : faelle) {
    // Each case starts from a fresh log, so cases do not affect one another.
    Logbuch l = {lauf("H", "f1", "1"), lauf("Other", "f2", "2")};
    const std::uint64_t vorher = l.stand("H");
    fall.aenderung(l);
    EXPECT_NE(l.stand("H"), vorher) << fall.name;
  }
}

}  // namespace
}  // namespace ovrel
