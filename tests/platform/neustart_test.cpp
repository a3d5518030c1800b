#include "platform/neustart.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/prozess.h"

namespace ovrel {
namespace {

// Started with OVREL_NEUSTART=1, this test program starts itself again once
// and, as the second start, prints its arguments instead of running tests.
[[maybe_unused]] const bool neustart_probe = [] {
  const char* stufe = std::getenv("OVREL_NEUSTART");
  if (!stufe) return false;
  if (std::string(stufe) == "1") {
    setenv("OVREL_NEUSTART", "2", 1);
    std::printf("%s", programm_neu_starten(eigene_programmdatei()).c_str());
    std::exit(1);
  }
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string roh{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::string argumente = roh.substr(roh.find('\0') + 1);
  for (char& c : argumente)
    if (c == '\0') c = '|';
  std::printf("%s", argumente.c_str());
  std::exit(0);
}();

TEST(Neustart, TheProgramStartsAgainWithItsArguments) {
  setenv("OVREL_NEUSTART", "1", 1);
  auto r = prozess_ausfuehren({eigene_programmdatei().string(), {"a b", "", "--gtest_filter=-*"}});
  unsetenv("OVREL_NEUSTART");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->exit_code, 0) << r->ausgabe;
  EXPECT_EQ(r->ausgabe, "a b||--gtest_filter=-*|");
}

TEST(Neustart, AProgramThatCanNotStartLeavesThisProcessRunning) {
  EXPECT_EQ(programm_neu_starten("/nicht/da/ovrel"), "/nicht/da/ovrel: No such file or directory (os error 2)");
  // Files stay usable for this process.
  auto r = prozess_ausfuehren({"/bin/echo", {"weiter"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->ausgabe, "weiter\n");
}

}  // namespace
}  // namespace ovrel
