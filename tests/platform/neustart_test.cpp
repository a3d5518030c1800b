#include "platform/neustart.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/dialog_prozess.h"
#include "platform/prozess.h"

namespace ovrel {
namespace {

// The zombies among this process's children, once there are none or 5 s on.
std::string zombies() {
  std::string liste;
  for (int i = 0; i < 250; ++i) {
    liste.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream kinder(task.path() / "children");
      for (long pid; kinder >> pid;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string zeile;
        std::getline(stat, zeile);
        if (auto klammer = zeile.rfind(')'); klammer != std::string::npos && zeile.substr(klammer + 1, 3) == " Z ")
          liste += zeile.substr(0, klammer + 1) + " ";
      }
    }
    if (liste.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return liste;
}

// Started with OVREL_NEUSTART=1, this test program starts itself again once
// and, as the second start, prints its arguments instead of running tests.
// With OVREL_NEUSTART=werkzeug it starts again while a program it started
// still runs, and the second start prints the zombies among its children.
[[maybe_unused]] const bool neustart_probe = [] {
  const char* stufe = std::getenv("OVREL_NEUSTART");
  if (!stufe) return false;
  if (std::string(stufe) == "werkzeug") {
    auto laeuft = DialogProzess::starten({"/bin/sh", {"-c", "exec sleep 600"}});
    if (!laeuft) std::exit(2);
    setenv("OVREL_NEUSTART", "zombies", 1);
    std::printf("%s", programm_neu_starten(eigene_programmdatei()).c_str());
    std::exit(1);
  }
  if (std::string(stufe) == "zombies") {
    (void)prozess_ausfuehren({"/bin/true", {}});
    std::printf("zombies: [%s]", zombies().c_str());
    std::exit(0);
  }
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

// Started again while a program it started runs, the new start holds no
// zombie: neither of that program (which ends with the old start) nor of
// the old start's guard.
TEST(Neustart, AStartAgainLeavesNoZombie) {
  setenv("OVREL_NEUSTART", "werkzeug", 1);
  auto r = prozess_ausfuehren({eigene_programmdatei().string(), {"--gtest_filter=-*"}}, {std::chrono::seconds(60), 1 << 20});
  unsetenv("OVREL_NEUSTART");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->exit_code, 0) << r->ausgabe;
  EXPECT_EQ(r->ausgabe, "zombies: []");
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
