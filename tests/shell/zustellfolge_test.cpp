#include "shell/zustellfolge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ovrel {
namespace {

using std::chrono::milliseconds;

// A notification waits for the events handed before it, whichever thread
// hands them on, and no longer than it may.
TEST(Zustellfolge, ANotificationWaitsForTheEventsHandedBeforeIt) {
  Zustellfolge folge;
  EXPECT_TRUE(folge.abwarten(milliseconds(0))) << "nothing handed: nothing to wait for";

  folge.gesendet();
  folge.gesendet();
  std::atomic<bool> fertig{false};
  bool rechtzeitig = false;
  std::thread mitteilung([&] {
    rechtzeitig = folge.abwarten(std::chrono::seconds(60));
    fertig = true;
  });
  folge.zugestellt();
  EXPECT_FALSE(fertig) << "shown before the page had handled the second event";
  folge.zugestellt();
  mitteilung.join();
  EXPECT_TRUE(rechtzeitig);

  // A page that doesn't answer holds a notification back only so long.
  folge.gesendet();
  EXPECT_FALSE(folge.abwarten(milliseconds(20)));
  folge.zugestellt();
  EXPECT_TRUE(folge.abwarten(milliseconds(0)));
}

}  // namespace
}  // namespace ovrel
