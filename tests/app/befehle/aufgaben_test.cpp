/*
 * Checks that Aufgaben runs each started task without waiting for earlier ones. Twelve tasks block
 * on one shared future, a thirteenth throws, and a fourteenth must still run while the twelve
 * wait; leaving the scope must then wait for all twelve.
 */
#include "app/befehle/aufgaben.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

namespace ovrel {
namespace {

using namespace std::chrono_literals;

TEST(Aufgaben, ATaskNeverWaitsForTheTasksBeforeIt) {
  std::promise<void> los;
  std::shared_future<void> warten = los.get_future().share();
  std::atomic<int> fertig{0};
  std::promise<void> letzte;
  {
    Aufgaben aufgaben;
    for (int i = 0; i < 12; ++i)
      aufgaben.starten([&, warten] {
        warten.wait();
        ++fertig;
      });
    // A task that throws must not stop the tasks started after it.
    aufgaben.starten([] { throw std::runtime_error("kaputt"); });
    aufgaben.starten([&] { letzte.set_value(); });
    EXPECT_EQ(letzte.get_future().wait_for(5s), std::future_status::ready)
        << "the last task ran while twelve others were still blocked";
    EXPECT_EQ(fertig, 0);
    los.set_value();
  }  // the runtime's end waits for every task
  EXPECT_EQ(fertig, 12);
}

}  // namespace
}  // namespace ovrel
