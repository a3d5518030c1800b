#include "platform/prioritaet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/prozess.h"

namespace ovrel {
namespace {

std::string ausgabe(const char* programm) {
  auto lauf = prozess_ausfuehren({programm, {}});
  return lauf ? lauf->ausgabe : lauf.error();
}

// The lowered thread's programs run at its priority; the rest of the process keeps its own.
TEST(Prioritaet, TheThreadAndWhatItStartsRunLow) {
  std::string nice, ionice;
  std::thread([&] {
    thread_niedrig_einstufen();
    nice = ausgabe("nice");
    ionice = ausgabe("ionice");
  }).join();
  EXPECT_EQ(nice, "10\n");
  EXPECT_EQ(ionice, "best-effort: prio 7\n");
  EXPECT_EQ(ausgabe("nice"), "0\n");
}

}  // namespace
}  // namespace ovrel
