/*
 * Checks that Ursachen collects clip findings over several runs and reports them as text lines.
 * Each case starts from a fresh Ursachen and feeds its steps in turn through aufnehmen. On steps
 * that ask for output, it compares ausgeben with the expected lines and expects wartet to be false
 * right after. The cases show the rules: the newest finding per clip counts, a cause already told
 * stays quiet, and lines come per card in arrival order, with the missing-day line before the
 * others.
 */
#include "tonsync/ursachen.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

// Expected lines for Card 01 and Card 02; the count switches the wording between "1 clip" and "2
// clips".
const std::string fehlt1 = "Sound sync for Ilvy \u00b7 Card 01: 1 clip not synced \u2013 no sound of its day is in yet";
const std::string fehlt2 =
    "Sound sync for Ilvy \u00b7 Card 01: 2 clips not synced \u2013 no sound of their day is in yet";
const std::string datum1 = "Sound sync for Ilvy \u00b7 Card 01: 1 clip meets a sound file of another day by timecode "
                           "\u2013 not synced; is the camera's date right?";
const std::string datum_b2 = "Sound sync for Ilvy \u00b7 Card 02: 2 clips meet a sound file of another day by "
                             "timecode \u2013 not synced; is the camera's date right?";

// The card defaults to Card 01. An empty cause stands for a clip the run synced, which removes any
// earlier cause for it.
ClipBefund befund(const char* clip, std::optional<Ursache> u, const char* karte = "Ilvy \u00b7 Card 01") {
  return ClipBefund{clip, karte, u};
}

// Runs' findings handed in one after another, the lines taken after each
// step where the step says so: the newest finding of a clip wins, a cause
// told is not told again for the clip, a card's clips without their day's
// sound come first, cards in the order they came.
TEST(Ursachen, TheNewestFindingOfAClipWinsAndEachCauseIsToldOnce) {
  // zeilen is compared only when ausgeben is set; otherwise the step just adds findings that later
  // steps build on.
  struct Schritt {
    std::vector<ClipBefund> befunde;
    bool ausgeben;
    std::vector<std::string> zeilen;  // when taken
  };
  struct Fall {
    const char* name;
    std::vector<Schritt> schritte;
  };
  const auto fehlt = Ursache::tag_fehlt;
  const auto anders = Ursache::anderer_tag;
  for (const auto& fall : {
           Fall{"one run, told at its end",
                {{{befund("/a/1", fehlt), befund("/a/2", fehlt), befund("/a/3", std::nullopt)}, true, {fehlt2}}}},
           Fall{"a later run syncs the clips: nothing is told",
                {{{befund("/a/1", anders), befund("/a/2", anders)}, false, {}},
                 {{befund("/a/1", std::nullopt), befund("/a/2", std::nullopt)}, true, {}}}},
           Fall{"a later run finds the other cause: only it is told",
                {{{befund("/a/1", fehlt)}, false, {}}, {{befund("/a/1", anders)}, true, {datum1}}}},
           Fall{"a later run that doesn't look at a clip leaves its cause",
                {{{befund("/a/1", fehlt), befund("/a/2", fehlt)}, false, {}},
                 {{befund("/a/2", std::nullopt)}, true, {fehlt1}}}},
           Fall{"the same cause found again is not told again",
                {{{befund("/a/1", fehlt)}, true, {fehlt1}},
                 {{befund("/a/1", fehlt)}, true, {}},
                 {{befund("/a/1", anders)}, true, {datum1}}}},
           Fall{"clips no sound file meets, told last; one a later run syncs is left out",
                {{{befund("/a/1", Ursache::ohne_ton), befund("/a/2", Ursache::ohne_ton), befund("/a/3", fehlt)},
                  false,
                  {}},
                 {{befund("/a/2", std::nullopt)}, true,
                  {fehlt1, "Sound sync for Ilvy \u00b7 Card 01: 1 clip without sound"}}}},
           Fall{"by card in the order they came, the missing day first",
                {{{befund("/b/1", anders, "Ilvy \u00b7 Card 02"), befund("/a/1", anders), befund("/a/2", fehlt)},
                  false,
                  {}},
                 {{befund("/b/2", anders, "Ilvy \u00b7 Card 02")}, true, {datum_b2, fehlt1, datum1}}}},
       }) {
    // Tags every failure with the case name, since all cases share one loop.
    SCOPED_TRACE(fall.name);
    // A new Ursachen per case keeps findings and already-told causes from leaking between cases.
    Ursachen u;
    for (const Schritt& s : fall.schritte) {
      u.aufnehmen(s.befunde);
      if (!s.ausgeben) continue;
      // In the last case, Card 02 arrived first, so its two other-day clips (/b/1, /b/2) give
      // datum_b2 first. Card 01 follows with fehlt1 before datum1.
      EXPECT_EQ(u.ausgeben(), s.zeilen);
      EXPECT_FALSE(u.wartet());
    }
  }
}

}  // namespace
}  // namespace ovrel
