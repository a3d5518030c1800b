// A test in a PID namespace of its own: there the process ids are the
// test's alone, handed out in order and placeable (ns_last_pid), and /proc
// shows only its processes. Root only.
//
//   TEST(X, Y) {
//     if (!im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
//     … the test, as process 1 of the namespace …
//   }
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/prozess.h"
#include "platform/prozesse_sehen.h"

namespace ovrel::test {

inline constexpr const char* pid_raum_variable = "OVREL_TEST_PID_RAUM";

// Whether this test runs in its namespace already.
inline bool im_pid_raum() { return std::getenv(pid_raum_variable) != nullptr; }

// Runs the current test again as process 1 of a PID namespace of its own
// and takes its result; skips it without root.
inline void im_eigenen_pid_raum_laufen() {
  if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  ::setenv(pid_raum_variable, "1", 1);
  auto r = prozess_ausfuehren({"unshare",
                               {"--pid", "--fork", "--mount-proc", eigene_programmdatei().string(),
                                std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}},
                              {std::chrono::seconds(240), 16 << 20});
  ::unsetenv(pid_raum_variable);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0) << r->ausgabe << r->fehlerausgabe;
  EXPECT_NE(r->ausgabe.find("[  PASSED  ] 1 test"), std::string::npos) << r->ausgabe;
}

// The next process made in the namespace gets the id `pid`.
inline void naechste_pid(pid_t pid) { std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1; }

// The guards running (`ovrel-waechter`, of this process and of the programs it forked).
inline std::set<pid_t> waechter() {
  std::set<pid_t> pids;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(e.path() / "comm");
    std::string wort;
    const pid_t pid = std::stoi(name);
    if (std::getline(comm, wort) && wort == "ovrel-waechter" && laeuft(pid)) pids.insert(pid);
  }
  return pids;
}

// Waits (up to 10 s) until `bedingung` holds, reaping what ended here
// meanwhile (process 1 takes in the namespace's orphans).
inline bool bis(const std::function<bool()>& bedingung) {
  for (int i = 0; i < 1000; ++i) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace ovrel::test
