#include "platform/dialog_prozess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ovrel {
namespace {

std::unique_ptr<DialogProzess> starten(std::string skript, std::string abschied = {}) {
  auto p = DialogProzess::starten({"/bin/sh", {"-c", std::move(skript)}}, std::move(abschied));
  EXPECT_TRUE(p) << p.error();
  return p ? std::move(*p) : nullptr;
}

// A line-by-line echo that ends each answer with "{ready}", as ExifTool does.
constexpr const char* echo_skript = "while IFS= read -r z; do if [ \"$z\" = go ]; then echo '{ready}'; "
                                    "elif [ \"$z\" = bye ]; then exit 0; else echo \"got $z\"; fi; done";

TEST(DialogProzess, AnswersOneRequestAfterAnother) {
  auto p = starten(echo_skript, "bye\n");
  ASSERT_TRUE(p);
  auto a = p->fragen("a\nb\ngo\n", "{ready}\n");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(*a, "got a\ngot b\n");
  auto b = p->fragen("go\n", "{ready}\n");
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b, "");
  // A request far beyond a pipe's buffer, answered while it is written.
  std::string gross;
  for (int i = 0; i < 20000; ++i) gross += "line " + std::to_string(i) + "\n";
  auto c = p->fragen(gross + "go\n", "{ready}\n");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->size(), gross.size() + 20000 * 4);
}

// A program that ends, reads nothing or can't be started gives an error
// and never a signal that would end ours.
TEST(DialogProzess, AProgramThatIsGoneGivesAnError) {
  auto weg = starten("exit 0");
  ASSERT_TRUE(weg);
  auto a = weg->fragen(std::string(1 << 20, 'x') + "\n", "{ready}\n");
  ASSERT_FALSE(a);
  EXPECT_FALSE(weg->fragen("go\n", "{ready}\n"));

  auto halb = starten("read -r z; echo partial");
  ASSERT_TRUE(halb);
  auto b = halb->fragen("go\n", "{ready}\n");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "/bin/sh: ended before it answered");

  auto fehlt = DialogProzess::starten({"/nonexistent/tool", {}});
  ASSERT_FALSE(fehlt);
  EXPECT_TRUE(fehlt.error().starts_with("/nonexistent/tool: ")) << fehlt.error();
}

// Destroying the object ends a program that ignores its input's end.
TEST(DialogProzess, AProgramThatHangsIsEndedWithTheObject) {
  auto p = starten("trap '' TERM; exec sleep 600");
  ASSERT_TRUE(p);
  p.reset();  // returns: the test would hang otherwise
}

// A request past its time or its output limit kills the program at once;
// the object is of no further use, and its end doesn't wait for anything.
TEST(DialogProzess, ARequestPastItsLimitEndsTheProgram) {
  struct Fall {
    const char* skript;
    ProzessGrenzen grenzen;
    std::string fehler;
  };
  for (const auto& [skript, grenzen, fehler] :
       {Fall{"trap '' TERM; read -r z; exec sleep 600", {std::chrono::milliseconds(300), 1 << 20},
             "/bin/sh: no end after 0.3 s \u2013 ended"},
        Fall{"read -r z; exec yes", {std::chrono::minutes(10), 100000},
             "/bin/sh: printed more than 100000 bytes \u2013 ended"}}) {
    SCOPED_TRACE(skript);
    auto p = starten(skript);
    ASSERT_TRUE(p);
    auto a = p->fragen("go\n", "{ready}\n", grenzen);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(), fehler);
    EXPECT_FALSE(p->fragen("go\n", "{ready}\n"));
    p.reset();
  }
}

}  // namespace
}  // namespace ovrel
