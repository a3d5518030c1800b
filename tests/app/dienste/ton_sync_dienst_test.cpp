/*
 * Tests the sound-sync service's queue. Syncs handed to einreihen run one after another, in order,
 * on one worker thread that is not the caller's, at nice level 10. A sync that throws does not
 * stop the ones after it. anhalten asks the running sync to stop through its stop_token and drops
 * the waiting ones. beenden stops and joins within a time limit. beschaeftigt reports a sync
 * waiting or running. abwarten waits up to a given time for the queue to run empty. An optional
 * second callable is called once for a sync that is dropped before it ran.
 */
#include "app/dienste/ton_sync_dienst.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <set>
#include <vector>

namespace ovrel {
namespace {

using namespace std::chrono_literals;

TEST(TonSyncDienst, RunsTheSyncsOneAfterAnotherOnAThreadOfItsOwnAtLowPriority) {
  TonSyncDienst dienst;
  std::mutex sperre;
  std::vector<int> reihenfolge;
  std::set<std::thread::id> threads;
  std::set<int> prioritaeten;
  for (int i = 0; i < 3; ++i)
    dienst.einreihen([&, i](std::stop_token) {
      std::this_thread::sleep_for(5ms);
      std::lock_guard lock(sperre);
      reihenfolge.push_back(i);
      threads.insert(std::this_thread::get_id());
      // On Linux the nice value belongs to each thread, so getpriority with the kernel thread id
      // from SYS_gettid reads the worker's own priority.
      prioritaeten.insert(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))));
    });
  // The fourth sync throws; the fifth must still run, so the order ends with 3.
  dienst.einreihen([](std::stop_token) { throw std::runtime_error("a sync that fails"); });
  // This sync pushes without the mutex, since the service never runs two syncs at once and
  // abwarten returns only after the last one.
  dienst.einreihen([&](std::stop_token) { reihenfolge.push_back(3); });
  ASSERT_TRUE(dienst.abwarten(10s));
  EXPECT_EQ(reihenfolge, (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_EQ(prioritaeten, std::set<int>{10});
  // The test thread still has priority 0, so the lowering reached the worker alone.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), 0);
}

TEST(TonSyncDienst, StoppingEndsTheRunningSyncAndDropsTheWaitingOnes) {
  TonSyncDienst dienst;
  std::promise<void> begonnen;
  std::atomic<bool> beendet{false}, spaeter{false};
  dienst.einreihen([&](std::stop_token halt) {
    begonnen.set_value();
    while (!halt.stop_requested()) std::this_thread::sleep_for(1ms);
    beendet = true;
  });
  dienst.einreihen([&](std::stop_token) { spaeter = true; });
  // The test waits until the first sync has begun, so anhalten meets a running sync and a waiting
  // one rather than two waiting ones.
  begonnen.get_future().wait();
  dienst.anhalten();
  ASSERT_TRUE(dienst.abwarten(10s));
  EXPECT_TRUE(beendet);
  // A sync handed in after anhalten is not run: abwarten still returns true, but spaeter stays
  // false.
  dienst.einreihen([&](std::stop_token) { spaeter = true; });
  EXPECT_TRUE(dienst.abwarten(1s));
  EXPECT_FALSE(spaeter);
}

TEST(TonSyncDienst, TheEndStopsTheSyncAndJoinsItsThreadWithinItsTime) {
  TonSyncDienst nie_gestartet;
  // A service that never ran a sync has no thread to join, so even a zero limit succeeds.
  EXPECT_TRUE(nie_gestartet.beenden(0ms));

  TonSyncDienst dienst;
  std::promise<void> begonnen;
  std::promise<void> los;
  std::shared_future<void> frei = los.get_future().share();
  dienst.einreihen([&, frei](std::stop_token) {
    begonnen.set_value();
    frei.wait();  // a step that takes long and doesn't look at the stop
  });
  begonnen.get_future().wait();
  // beenden gives up after 100 ms and returns false, because the step waits on the future and
  // ignores the stop token.
  EXPECT_FALSE(dienst.beenden(100ms)) << "the running step has not ended yet";
  los.set_value();
  EXPECT_TRUE(dienst.beenden(10s));
  EXPECT_TRUE(dienst.beenden(0ms));
}

// Quitting asks while a sync waits or runs; the syncs the end drops before
// they ran are handed back, each once, so that the next start runs them.
TEST(TonSyncDienst, SaysWhileASyncWaitsOrRunsAndHandsBackTheSyncsTheEndDrops) {
  TonSyncDienst dienst;
  EXPECT_FALSE(dienst.beschaeftigt());
  std::promise<void> begonnen;
  std::atomic<int> zurueck{0}, gelaufen{0};
  dienst.einreihen([&](std::stop_token halt) {
    begonnen.set_value();
    while (!halt.stop_requested()) std::this_thread::sleep_for(1ms);
  }, [&] { ++zurueck; });
  dienst.einreihen([&](std::stop_token) { ++gelaufen; }, [&] { ++zurueck; });
  // This sync has no hand-back, so dropping it changes no counter; zurueck stays 1.
  dienst.einreihen([&](std::stop_token) { ++gelaufen; });
  begonnen.get_future().wait();
  EXPECT_TRUE(dienst.beschaeftigt());
  dienst.anhalten();
  ASSERT_TRUE(dienst.abwarten(10s));
  EXPECT_FALSE(dienst.beschaeftigt());
  EXPECT_EQ(zurueck, 1) << "only the waiting sync is handed back; the running one keeps itself";
  EXPECT_EQ(gelaufen, 0);
  // A card that finishes as the program quits hands its sync over after the end began.
  dienst.einreihen([&](std::stop_token) { ++gelaufen; }, [&] { ++zurueck; });
  // After the end, einreihen runs nothing and calls the hand-back at once, raising zurueck from 1
  // to 2.
  EXPECT_EQ(zurueck, 2) << "a sync handed over after the end is handed back too";
  EXPECT_EQ(gelaufen, 0);
}

}  // namespace
}  // namespace ovrel
