// The mount table's changes as the drive watcher waits for them, on real
// mounts: a tmpfs mounted and unmounted is each told, once.
#include <gtest/gtest.h>

#include <chrono>

#include "mount_fixture.h"
#include "platform/mountwechsel.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

TEST(Mountwechsel, AMountAndItsUnmountAreEachTold) {
  Mountwechsel wechsel;
  {
    test::TestMount t(test::Tmpfs{});
    ASSERT_TRUE(t.ok()) << t.fehler();
    EXPECT_TRUE(wechsel.abwarten(30s));
  }
  // Told once: the unmount is a change of its own.
  EXPECT_TRUE(wechsel.abwarten(30s));
}

}  // namespace
}  // namespace ovrel
