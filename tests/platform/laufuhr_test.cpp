// A program's limits count only the time it could have used: one that waits
// for a CPU taken by busy loops beside it is slow and finishes, however long
// that takes on the wall; one that sleeps or spins without an answer is
// ended within its limit, beside the loops or not. Whether waited for or
// kept running for one request after another, with one process or many: a
// tool runs while any of its processes runs, and a ceiling on the wall
// clock ends any run, however busy the machine. Time it waits for this
// process to read its output doesn't count either; time it is blocked on a
// slow card counts only while it gives no answer, or where it has no limit
// without an answer.
#include "platform/dialog_prozess.h"
#include "platform/prozess.h"
#include "drossel.h"
#include "mount_fixture.h"
#include "rechenanteil.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ovrel {
namespace {

using std::chrono::milliseconds;

// Busy loops on one CPU, as many as asked, for as long as the object lives
// (ended and joined however the test ends).
class BusyLoops {
 public:
  BusyLoops(int cpu, int anzahl) {
    for (int i = 0; i < anzahl; ++i)
      threads_.emplace_back([this, cpu] {
        cpu_set_t menge;
        CPU_ZERO(&menge);
        CPU_SET(cpu, &menge);
        ::pthread_setaffinity_np(::pthread_self(), sizeof menge, &menge);
        while (!halt_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyLoops() {
    halt_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> halt_{false};
  std::vector<std::thread> threads_;
};

// The last CPU this process may run on.
int letzte_cpu() {
  cpu_set_t menge;
  CPU_ZERO(&menge);
  if (::sched_getaffinity(0, sizeof menge, &menge) != 0) return 0;
  int letzte = 0;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &menge)) letzte = i;
  return letzte;
}

// A program pinned to `cpus` (a CPU or a list of them) that runs `python`.
ProzessBefehl gepinnt(const std::string& cpus, const std::string& python) {
  return {"/usr/bin/taskset", {"-c", cpus, "/usr/bin/python3", "-c", python}};
}
ProzessBefehl gepinnt(int cpu, const std::string& python) { return gepinnt(std::to_string(cpu), python); }

// Every test here may use a card with a 2 MiB clip on it, read at 512 KiB/s
// once throttled (4 s to read the clip, past the cache); the throttle goes
// before the card, however the test ends.
class Laufuhr : public ::testing::Test {
 protected:
  void langsame_karte() {
    karte.emplace(test::Abbild{.typ = "ext4", .label = "SLOW", .megabytes = 16});
    ASSERT_TRUE(karte->ok()) << karte->fehler();
    clip = (karte->ziel() / "C0001.MOV").string();
    ASSERT_TRUE(prozess_ausfuehren({"/bin/sh", {"-c", "head -c 2M /dev/urandom > \"$0\" && sync", clip}}));
  }
  void drosseln() {
    drossel.emplace(karte->geraet(), 512 << 10, std::vector<pid_t>{::getpid()});
    ASSERT_TRUE(drossel->ok()) << drossel->fehler();
  }

  std::optional<test::TestMount> karte;
  std::string clip;
  std::optional<test::Drossel> drossel;
};

// Spins until it has had 0.5 s of a CPU, then answers: beside 8 busy loops
// on its CPU it gets at most a ninth of it, so it takes 4.5 s or more.
const std::string halbe_sekunde_rechnen = "import time\nwhile time.process_time() < 0.5: pass\nprint('fertig')";

TEST_F(Laufuhr, AProgramWaitingForACpuIsSlowOneWithoutProgressHangs) {
  const int cpu = letzte_cpu();
  struct Fall {
    const char* name;
    int schleifen;  // busy loops on its CPU
    std::string python;
    ProzessGrenzen grenzen;
    std::string fehler;  // empty: it ends well
  };
  const std::vector<Fall> faelle = {
      {"starved by busy loops", 8, halbe_sekunde_rechnen, {milliseconds(2000), 1 << 20, milliseconds(2000)}, ""},
      {"sleeps beside busy loops", 8, "import time\ntime.sleep(600)", {std::chrono::minutes(1), 1 << 20, milliseconds(1000)},
       "/usr/bin/taskset: no answer for 1 s \u2013 ended"},
      {"sleeps beside busy loops, a time in all", 8, "import time\ntime.sleep(600)", {milliseconds(1000), 1 << 20},
       "/usr/bin/taskset: no end after 1 s \u2013 ended"},
      {"spins on a CPU of its own", 0, "while True: pass", {milliseconds(1000), 1 << 20, milliseconds(1000)},
       "/usr/bin/taskset: no end after 1 s \u2013 ended"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    std::optional<BusyLoops> last;
    if (fall.schleifen > 0) last.emplace(cpu, fall.schleifen);
    const auto beginn = std::chrono::steady_clock::now();
    auto r = prozess_ausfuehren(gepinnt(cpu, fall.python), fall.grenzen);
    const auto dauer = std::chrono::steady_clock::now() - beginn;
    last.reset();
    if (fall.fehler.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->ausgabe, "fertig\n");
      // On the wall it took longer than its limits: a wall clock would have ended it.
      EXPECT_GT(dauer, fall.grenzen.zeit);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), fall.fehler);
    }
  }
}

// The CPUs this process may run on.
std::vector<int> erlaubte_cpus() {
  cpu_set_t menge;
  CPU_ZERO(&menge);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof menge, &menge) != 0) return cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &menge)) cpus.push_back(i);
  return cpus;
}

// Python that starts `prozesse` processes in all (itself and the ones it
// forks), each running `arbeit`; the first ends once the others have.
std::string prozesse_mit(int prozesse, const std::string& arbeit) {
  return "import os, time\n"
         "kinder = 0\n"
         "for i in range(" + std::to_string(prozesse - 1) + "):\n"
         "    if os.fork() == 0:\n"
         "        kinder = -1\n"
         "        break\n"
         "    kinder += 1\n" + arbeit +
         "while kinder > 0:\n"
         "    os.wait()\n"
         "    kinder -= 1\n";
}

// A tool is hung when none of its processes makes progress while it could:
// processes (or the threads of one) that take turns on one CPU, or three on
// two, spin together and are ended at the limit, as one spinning alone would
// be; one that sleeps at its limit without an answer. A tool starved of its
// CPU by busy loops is slow, not hung: one that computes finishes beside 12
// busy loops a core, with one process or four, in a time on the wall past
// its limit. One that
// spins there is told from that only by its ceiling on the wall clock,
// which ends it. Each end is looked at on the wall clock only against the
// ceiling, which ends every run.
TEST_F(Laufuhr, AToolOfManyProcessesThatSpinsIsEndedAndEveryRunByItsCeiling) {
  const auto cpus = erlaubte_cpus();
  ASSERT_FALSE(cpus.empty());
  if (cpus.size() < 2) GTEST_SKIP() << "one CPU: three processes on two can't be tried";
  const int cpu = cpus.back();
  const std::string zwei_cpus = std::to_string(cpus[cpus.size() - 2]) + "," + std::to_string(cpu);
  const std::string drehen = "while True: pass\n";
  // A quarter of a second of a CPU, then the answer: beside 12 busy loops on
  // its CPU a process gets at most a thirteenth of it, so that takes 3.25 s
  // or more.
  const std::string rechnen = "while time.process_time() < 0.25: pass\nprint('fertig', flush=True)\n";
  enum class Ende { fertig, zeit, stille, decke };
  struct Fall {
    const char* name;
    std::string cpus;        // for taskset; empty: any
    int schleifen_dort;      // busy loops on the last CPU
    int schleifen_ueberall;  // busy loops on every CPU
    int prozesse;
    std::string arbeit;  // of each process
    ProzessGrenzen grenzen;
    Ende ende;
    std::optional<ProzessBefehl> befehl = std::nullopt;  // run instead of the processes of Python
  };
  const std::vector<Fall> faelle = {
      {"two processes spinning on one CPU", std::to_string(cpu), 0, 0, 2, drehen,
       {milliseconds(1000), 1 << 20}, Ende::zeit},
      {"three processes spinning on two CPUs", zwei_cpus, 0, 0, 3, drehen,
       {milliseconds(1000), 1 << 20}, Ende::zeit},
      {"one process spinning beside 12 busy loops on its CPU", std::to_string(cpu), 12, 0, 1, drehen,
       {milliseconds(1000), 1 << 20}, Ende::decke},
      // ffmpeg encoding without end and without a word, its threads taking
      // turns on one CPU: one of them always runs.
      {"one process of several threads spinning on one CPU", std::to_string(cpu), 0, 0, 1, "",
       {milliseconds(1000), 1 << 20}, Ende::zeit,
       ProzessBefehl{"/usr/bin/taskset",
                     {"-c", std::to_string(cpu), "ffmpeg", "-nostdin", "-nostats", "-loglevel", "error", "-f", "lavfi",
                      "-i", "testsrc2=size=1280x720:rate=1000", "-c:v", "mpeg4", "-threads", "4", "-f", "null", "-"}}},
      {"two processes sleeping", std::to_string(cpu), 0, 0, 2, "time.sleep(600)\n",
       {std::chrono::minutes(1), 1 << 20, milliseconds(1000)}, Ende::stille},
      {"one process computing beside 12 busy loops a core", "", 0, 12, 1, rechnen,
       {milliseconds(3000), 1 << 20, milliseconds(3000)}, Ende::fertig},
      {"four processes computing beside 12 busy loops a core", "", 0, 12, 4, rechnen,
       {milliseconds(3000), 1 << 20, milliseconds(3000)}, Ende::fertig},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    std::vector<std::unique_ptr<BusyLoops>> last;
    if (fall.schleifen_dort > 0) last.push_back(std::make_unique<BusyLoops>(cpu, fall.schleifen_dort));
    if (fall.schleifen_ueberall > 0)
      for (int c : cpus) last.push_back(std::make_unique<BusyLoops>(c, fall.schleifen_ueberall));
    const std::string python = prozesse_mit(fall.prozesse, fall.arbeit);
    const ProzessBefehl befehl = fall.befehl             ? *fall.befehl
                                 : fall.cpus.empty() ? ProzessBefehl{"/usr/bin/python3", {"-c", python}}
                                                     : gepinnt(fall.cpus, python);
    ProzessGrenzen grenzen = fall.grenzen;
    if (fall.ende == Ende::fertig) {
      // A machine busy besides (other work in other groups of processes)
      // stretches its time on the wall further than the loops alone: its
      // limit stretches as much, so that its ceiling stays twice what its
      // run takes there (about 0.35 s of a CPU with Python's start).
      const double faktor = test::cpu_anteil_kehrwert(milliseconds(500));
      grenzen.zeit = grenzen.stille =
          std::max(grenzen.zeit, milliseconds(static_cast<std::int64_t>(2 * 350 * faktor / decke_faktor)));
    }
    const auto decke = deckenzeit(grenzen);
    const auto beginn = std::chrono::steady_clock::now();
    auto r = prozess_ausfuehren(befehl, grenzen);
    const auto dauer = std::chrono::steady_clock::now() - beginn;
    last.clear();
    std::fprintf(stderr, "%s: %s after %.2f s (limit %.1f s, ceiling %.1f s)\n", fall.name,
                 r ? "done" : r.error().c_str(), std::chrono::duration<double>(dauer).count(),
                 std::chrono::duration<double>(grenzen.zeit).count(),
                 std::chrono::duration<double>(decke).count());
    // However it ends, it ends by its ceiling (and a look at the clock after).
    EXPECT_LT(dauer, decke + std::chrono::seconds(2));
    switch (fall.ende) {
      case Ende::fertig:
        ASSERT_TRUE(r) << r.error();
        // Every process said it was done; their lines may cross in the pipe.
        EXPECT_EQ(std::count(r->ausgabe.begin(), r->ausgabe.end(), '\n'), fall.prozesse) << r->ausgabe;
        EXPECT_EQ([&] {
          std::string ohne_zeilen = r->ausgabe;
          std::erase(ohne_zeilen, '\n');
          return ohne_zeilen;
        }(), [&] {
          std::string alle;
          for (int i = 0; i < fall.prozesse; ++i) alle += "fertig";
          return alle;
        }());
        // A wall clock would have ended it.
        EXPECT_GT(dauer, grenzen.zeit);
        break;
      case Ende::zeit:
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), zeitgrenze_text(befehl.programm, grenzen.zeit));
        break;
      case Ende::stille:
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), stillegrenze_text(befehl.programm, grenzen.stille));
        break;
      case Ende::decke:
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), zeitgrenze_text(befehl.programm, decke));
        EXPECT_TRUE(zeitgrenze_erreicht(r.error(), befehl.programm, grenzen));
        break;
    }
  }
}

// Its output waits in a full pipe while this process is slow to read it
// (here: a listener that takes 0.2 s a piece, 3 s for 1 MiB): the program
// waits for this process, which is no time of its own.
TEST_F(Laufuhr, TimeAProgramWaitsForThisProcessToReadDoesNotCount) {
  const ProzessGrenzen grenzen{milliseconds(1000), 4 << 20};
  const auto beginn = std::chrono::steady_clock::now();
  auto r = prozess_ausfuehren({"/bin/sh", {"-c", "head -c 1048576 /dev/zero"}}, grenzen,
                              [](std::string_view) { std::this_thread::sleep_for(milliseconds(200)); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ausgabe.size(), 1048576u);
  EXPECT_GT(std::chrono::steady_clock::now() - beginn, grenzen.zeit);
}

// A card read at 512 KiB/s: a program that reads it in pieces of 128 KiB
// and answers after each (2 MiB, 4 s) is blocked on it most of the time
// and goes on past its time in all of 1 s; one that reads it all before it
// answers goes 1 s without an answer, blocked or not, and is ended.
TEST_F(Laufuhr, TimeBlockedOnASlowCardCountsOnlyWithoutAnAnswer) {
  ASSERT_NO_FATAL_FAILURE(langsame_karte());
  // Read past the cache: every piece comes from the card. One process, so
  // that the clock sees all of it (a shell's short-lived children would come
  // and go between two looks).
  const std::string stueckweise =
      "import mmap, os, sys\n"
      "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECT)\n"
      "puffer = mmap.mmap(-1, 131072)\n"
      "for i in range(16): print(os.preadv(fd, [puffer], i * 131072), flush=True)\n";
  const std::string am_stueck = "dd if=\"$0\" bs=2M count=1 iflag=direct status=none | wc -c";
  ASSERT_NO_FATAL_FAILURE(drosseln());
  const ProzessGrenzen grenzen{milliseconds(1000), 1 << 20, milliseconds(1000)};
  const auto beginn = std::chrono::steady_clock::now();
  auto r = prozess_ausfuehren({"/usr/bin/python3", {"-c", stueckweise, clip}}, grenzen);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ausgabe, [] {
    std::string zeilen;
    for (int i = 0; i < 16; ++i) zeilen += "131072\n";
    return zeilen;
  }());
  EXPECT_GT(std::chrono::steady_clock::now() - beginn, grenzen.zeit);
  auto still = prozess_ausfuehren({"/bin/sh", {"-c", am_stueck, clip}}, {std::chrono::minutes(1), 1 << 20, milliseconds(1000)});
  ASSERT_FALSE(still);
  EXPECT_EQ(still.error(), "/bin/sh: no answer for 1 s \u2013 ended");
}

// Without a limit without an answer nothing else would end a program
// blocked on a drive for good: its time blocked counts towards its time in
// all. Reading 2 MiB at 512 KiB/s takes 4 s; it is ended after 1 s.
TEST_F(Laufuhr, TimeBlockedCountsTowardsTheTimeInAllWithoutALimitWithoutAnAnswer) {
  ASSERT_NO_FATAL_FAILURE(langsame_karte());
  ASSERT_NO_FATAL_FAILURE(drosseln());
  auto r = prozess_ausfuehren({"/bin/sh", {"-c", "dd if=\"$0\" bs=2M count=1 iflag=direct status=none | wc -c", clip}},
                              {milliseconds(1000), 1 << 20});
  ASSERT_FALSE(r) << r->ausgabe;
  EXPECT_EQ(r.error(), "/bin/sh: no end after 1 s \u2013 ended");
}

// A program that closed its output can answer no more: blocked on a drive
// for its limit without an answer after that, it hangs (reading 2 MiB at
// 512 KiB/s takes 4 s; it is ended after 1 s). One that closes its output
// and ends at once is no worse for it.
TEST_F(Laufuhr, AProgramBlockedAfterItsOutputClosedIsHeldToItsLimitWithoutAnAnswer) {
  ASSERT_NO_FATAL_FAILURE(langsame_karte());
  ASSERT_NO_FATAL_FAILURE(drosseln());
  const ProzessGrenzen grenzen{std::chrono::minutes(1), 1 << 20, milliseconds(1000)};
  auto r = prozess_ausfuehren(
      {"/bin/sh", {"-c", "echo da; exec >&- 2>&-; dd if=\"$0\" of=/dev/null bs=2M count=1 iflag=direct status=none", clip}},
      grenzen);
  ASSERT_FALSE(r) << r->ausgabe;
  EXPECT_EQ(r.error(), "/bin/sh: no answer for 1 s \u2013 ended");
  auto schnell = prozess_ausfuehren({"/bin/sh", {"-c", "echo da; exec >&- 2>&-; sleep 0.2"}}, grenzen);
  ASSERT_TRUE(schnell) << schnell.error();
  EXPECT_EQ(schnell->ausgabe, "da\n");
}

TEST_F(Laufuhr, AProgramKeptRunningIsHeldToTheSameClock) {
  const int cpu = letzte_cpu();
  // Reads a request a line, spins for half a second of a CPU and answers;
  // a request "schlafen" it never answers.
  const std::string python =
      "import sys, time\n"
      "for zeile in sys.stdin:\n"
      "    if zeile.strip() == 'schlafen': time.sleep(600)\n"
      "    ende = time.process_time() + 0.5\n"
      "    while time.process_time() < ende: pass\n"
      "    print('fertig', flush=True)\n";
  auto prozess = DialogProzess::starten(gepinnt(cpu, python));
  ASSERT_TRUE(prozess) << prozess.error();
  const ProzessGrenzen grenzen{milliseconds(2000), 1 << 20, milliseconds(2000)};
  {
    BusyLoops last(cpu, 8);
    const auto beginn = std::chrono::steady_clock::now();
    auto antwort = (*prozess)->fragen("rechnen\n", "fertig\n", grenzen);
    EXPECT_TRUE(antwort) << antwort.error();
    EXPECT_GT(std::chrono::steady_clock::now() - beginn, grenzen.zeit);
    auto still = (*prozess)->fragen("schlafen\n", "fertig\n", {std::chrono::minutes(1), 1 << 20, milliseconds(1000)});
    ASSERT_FALSE(still);
    EXPECT_EQ(still.error(), "/usr/bin/taskset: no answer for 1 s \u2013 ended");
  }
}

}  // namespace
}  // namespace ovrel
