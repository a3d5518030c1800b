// A program held to a time without an answer: one that keeps answering runs
// on past it, one that goes quiet for it, or only trickles what isn't an
// answer, is ended, whether it is waited for or kept running for one
// request after another.
#include "platform/dialog_prozess.h"
#include "platform/prozess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ovrel {
namespace {

using std::chrono::milliseconds;

TEST(Stille, AProgramThatKeepsPrintingRunsOnOneThatGoesQuietIsEnded) {
  struct Fall {
    const char* name;
    std::string skript;
    ProzessGrenzen grenzen;
    std::string fehler;  // empty: it ends well
  };
  const std::vector<Fall> faelle = {
      // 2 s in all, never 0.2 s without a word, under a limit of 3 s without one.
      {"prints every 0.2 s", "for i in 1 2 3 4 5 6 7 8 9 10; do echo $i; sleep 0.2; done",
       {std::chrono::minutes(1), 1 << 20, milliseconds(3000)}, ""},
      {"prints on standard error only", "for i in 1 2 3 4 5 6 7 8 9 10; do echo $i >&2; sleep 0.2; done",
       {std::chrono::minutes(1), 1 << 20, milliseconds(3000)}, ""},
      {"goes quiet after a start", "echo los; exec sleep 600", {std::chrono::minutes(1), 1 << 20, milliseconds(500)},
       "/bin/sh: no answer for 0.5 s \u2013 ended"},
      {"says nothing", "exec sleep 600", {std::chrono::minutes(1), 1 << 20, milliseconds(1000)},
       "/bin/sh: no answer for 1 s \u2013 ended"},
      // Where an answer is a record's mark, or so many bytes, what trickles in between is none.
      {"a record every 0.2 s", "for i in 1 2 3 4 5 6 7 8 9 10; do echo \"{\\\"Rec\\\": $i}\"; sleep 0.2; done",
       {std::chrono::minutes(1), 1 << 20, milliseconds(1000), "\"Rec\":"}, ""},
      {"trickles without a record", "while true; do printf x; printf y >&2; sleep 0.1; done",
       {std::chrono::minutes(1), 1 << 20, milliseconds(500), "\"Rec\":"}, "/bin/sh: no answer for 0.5 s \u2013 ended"},
      {"trickles less than an answer", "while true; do printf 0123456789; sleep 0.1; done",
       {std::chrono::minutes(1), 1 << 20, milliseconds(500), {}, 1000}, "/bin/sh: no answer for 0.5 s \u2013 ended"},
      {"gives an answer's bytes every 0.2 s", "for i in 1 2 3 4 5 6 7 8 9 10; do head -c 1000 /dev/zero; sleep 0.2; done",
       {std::chrono::minutes(1), 1 << 20, milliseconds(1000), {}, 1000}, ""},
      // The time in all still holds one that keeps printing.
      {"prints past its time", "while true; do echo x; sleep 0.1; done", {milliseconds(700), 1 << 20, milliseconds(500)},
       "/bin/sh: no end after 0.7 s \u2013 ended"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto r = prozess_ausfuehren({"/bin/sh", {"-c", fall.skript}}, fall.grenzen);
    if (fall.fehler.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      // A machine so busy that the shell mostly waits for a CPU ends it at
      // its ceiling in wall-clock time instead, and says that time.
      if (r.error() != zeitgrenze_text("/bin/sh", deckenzeit(fall.grenzen))) EXPECT_EQ(r.error(), fall.fehler);
      EXPECT_TRUE(zeitgrenze_erreicht(r.error(), "/bin/sh", fall.grenzen));
    }
  }
  EXPECT_FALSE(zeitgrenze_erreicht("/bin/sh: printed more than 65536 bytes \u2013 ended", "/bin/sh",
                                   {milliseconds(700), 65536, milliseconds(500)}));
  EXPECT_FALSE(zeitgrenze_erreicht("/bin/sh: no answer for 0.5 s \u2013 ended", "/bin/sh", {milliseconds(700), 65536}));
}

TEST(Stille, ARequestThatGoesQuietEndsTheProgramOneThatAnswersOnRunsOn) {
  // Answers a number after as many tenths of a second, a dot every tenth
  // meanwhile; "h" gives five dots, then nothing more.
  auto prozess = DialogProzess::starten(
      {"/bin/sh", {"-c", "while read n; do if [ \"$n\" = h ]; then printf .....; exec sleep 600; fi; i=0; "
                         "while [ $i -lt $n ]; do printf .; sleep 0.1; i=$((i+1)); done; echo fertig; done"}});
  ASSERT_TRUE(prozess) << prozess.error();
  const ProzessGrenzen grenzen{std::chrono::minutes(1), 1 << 20, milliseconds(1500)};
  // 4 s in all, past the 1.5 s without a word.
  auto lang = (*prozess)->fragen("40\n", "fertig\n", grenzen);
  ASSERT_TRUE(lang) << lang.error();
  EXPECT_EQ(*lang, std::string(40, '.'));
  auto haengt = (*prozess)->fragen("h\n", "fertig\n", grenzen);
  ASSERT_FALSE(haengt);
  EXPECT_EQ(haengt.error(), "/bin/sh: no answer for 1.5 s \u2013 ended");
  EXPECT_TRUE(zeitgrenze_erreicht(haengt.error(), "/bin/sh", grenzen));

  // Where only a '!' is an answer, the dots that trickle are none.
  auto neu = DialogProzess::starten({"/bin/sh", {"-c", "read n; while true; do printf .; sleep 0.1; done"}});
  ASSERT_TRUE(neu) << neu.error();
  const ProzessGrenzen nur_punkt{std::chrono::minutes(1), 1 << 20, milliseconds(1000), "!"};
  auto troepfelt = (*neu)->fragen("1\n", "fertig\n", nur_punkt);
  ASSERT_FALSE(troepfelt);
  EXPECT_EQ(troepfelt.error(), "/bin/sh: no answer for 1 s \u2013 ended");
}

}  // namespace
}  // namespace ovrel
