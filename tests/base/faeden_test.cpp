/*
 * Exercises Faeden, an owner of named threads whose bodies get a std::stop_token. starten launches
 * a body and returns false once anhalten has been called. anhalten asks every body to stop,
 * abwarten waits at most the given time and reports whether all bodies have ended, and laufend
 * counts the bodies still running. A body that throws is reported through the meldung sink as one
 * line naming the thread. The tests also show that threads which ended on their own no longer
 * count, and that a body may call starten on the owner that runs it.
 */
#include "base/faeden.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/meldung.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

TEST(Faeden, StoppingWakesWaitingBodiesAndTheWaitJoinsThem) {
  Faeden faeden;
  std::atomic<int> beendet{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(faeden.starten("waiting", [&](std::stop_token halt) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      // The predicate never holds, so only a stop request on halt can end this wait. The
      // stop_token overload of wait exists only on condition_variable_any, which is why that type
      // is used.
      cv.wait(lock, halt, [] { return false; });
      ++beendet;
    }));
  // Nothing has asked the three bodies to stop, so they stay blocked and a 50 ms wait has to time
  // out and return false.
  EXPECT_FALSE(faeden.abwarten(50ms)) << "nothing asked them to stop";
  EXPECT_EQ(faeden.laufend(), 3u);
  faeden.anhalten();
  ASSERT_TRUE(faeden.abwarten(10s));
  EXPECT_EQ(beendet, 3);
  EXPECT_EQ(faeden.laufend(), 0u);
  EXPECT_FALSE(faeden.starten("late", [](std::stop_token) {})) << "nothing starts after the stop";
}

TEST(Faeden, AWaitIsBoundedAndAThrowingBodyEndsWithOneLine) {
  std::vector<std::string> zeilen;
  std::mutex zeilen_sperre;
  auto alt = meldungsziel_setzen([&](std::string_view z) {
    std::lock_guard l(zeilen_sperre);
    zeilen.emplace_back(z);
  });
  {
    Faeden faeden;
    std::promise<void> los;
    std::shared_future<void> frei = los.get_future().share();
    // The body holds its own copy of the shared_future and ignores the stop request, so only
    // los.set_value releases it.
    ASSERT_TRUE(faeden.starten("stubborn", [frei](std::stop_token) { frei.wait(); }));
    // Faeden is expected to catch this exception and turn it into exactly one line in the sink set
    // above, naming the thread and the message.
    ASSERT_TRUE(faeden.starten("failing", [](std::stop_token) { throw std::runtime_error("broken"); }));
    faeden.anhalten();
    const auto vorher = std::chrono::steady_clock::now();
    EXPECT_FALSE(faeden.abwarten(200ms)) << "a body that ignores the stop is still running";
    // abwarten has to give up after about its timeout even while a body still runs; the 5 s bound
    // catches a wait that blocks until the body ends.
    EXPECT_LT(std::chrono::steady_clock::now() - vorher, 5s);
    // Only "stubborn" still counts, because the throwing body has already ended.
    EXPECT_EQ(faeden.laufend(), 1u);
    los.set_value();
    EXPECT_TRUE(faeden.abwarten(10s));
  }
  // The previous sink is restored before the check so later tests don't append to this vector. The
  // Faeden scope above has already ended, so no thread is left to write a line.
  meldungsziel_setzen(alt);
  EXPECT_EQ(zeilen, std::vector<std::string>{"the failing thread ended: broken"});
}

TEST(Faeden, ThreadsThatEndedByThemselvesAreJoinedAtTheNextStart) {
  Faeden faeden;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(faeden.starten("short", [](std::stop_token) {}));
  ASSERT_TRUE(faeden.abwarten(10s));
  EXPECT_EQ(faeden.laufend(), 0u);
  // A body may start another on the same owner (a command's thread starting a card thread).
  std::promise<void> zweiter;
  ASSERT_TRUE(faeden.starten("first", [&](std::stop_token) {
    // starten is called from inside a running body of the same owner; the promise below proves
    // that the second body ran.
    faeden.starten("second", [&](std::stop_token) { zweiter.set_value(); });
  }));
  EXPECT_EQ(zweiter.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace ovrel
