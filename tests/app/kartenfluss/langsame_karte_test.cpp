// A card read slowly holds up no other: while the drive watcher and the card
// threads run as in the program and a first card is copied at 128 KiB/s
// (its clip takes about a minute), a second card inserted gets its queued
// tile while the first card is still being read. How long it took is
// recorded, not judged: speed is for the benchmarks. The first card is
// mounted by the kernel, or is exFAT mounted through exfat-fuse, whose one
// daemon thread serves every request to the card in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/kartenfluss/laufwerke_beobachten.h"
#include "app/karten_fixture.h"
#include "drossel.h"
#include "fake_laufwerke.h"
#include "gefilterte_laufwerke.h"

namespace ovrel {
namespace {

using namespace test;
using Uhr = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every event with the time it was sent; safe from any thread.
class Zeitaufzeichnung : public Ereignisse {
 public:
  void senden(std::string_view name, const nlohmann::json& daten) override {
    {
      std::lock_guard l(mutex_);
      if (name == "card") karten_.push_back({Uhr::now(), daten});
    }
    cv_.notify_all();
  }

  // When the first `card` event of the card labelled `volume` in `zustand`
  // came, waiting for it until `bis`; none when it didn't come.
  std::optional<Uhr::time_point> warten(const std::string& volume, const std::string& zustand, Uhr::time_point bis) {
    std::unique_lock l(mutex_);
    std::optional<Uhr::time_point> da;
    cv_.wait_until(l, bis, [&] {
      for (const auto& [zeit, d] : karten_)
        if (d.value("volume", "") == volume && d.value("state", "") == zustand) {
          da = zeit;
          return true;
        }
      return false;
    });
    return da;
  }

  // When the card labelled `volume` first left the state `zustand`, once it
  // had shown it; none while it hasn't.
  std::optional<Uhr::time_point> verlassen(const std::string& volume, const std::string& zustand) {
    std::lock_guard l(mutex_);
    bool darin = false;
    for (const auto& [zeit, d] : karten_) {
      if (d.value("volume", "") != volume) continue;
      if (d.value("state", "") == zustand) darin = true;
      else if (darin) return zeit;
    }
    return std::nullopt;
  }

  // The states the card labelled `volume` showed, in order, each with the
  // milliseconds since `ab`, and its last message.
  std::vector<std::string> zustaende(const std::string& volume, Uhr::time_point ab = {}) {
    std::lock_guard l(mutex_);
    std::vector<std::string> aus;
    std::string zuletzt, meldung;
    for (const auto& [zeit, d] : karten_) {
      if (d.value("volume", "") != volume) continue;
      meldung = d.value("message", "");
      if (d.value("state", "") == zuletzt) continue;
      zuletzt = d.value("state", "");
      aus.push_back(fmt::format("{} +{} ms", zuletzt, std::chrono::duration_cast<std::chrono::milliseconds>(zeit - ab).count()));
    }
    aus.push_back(meldung);
    return aus;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<Uhr::time_point, nlohmann::json>> karten_;
};

// The machine's drives as far as the test has inserted them; safe from any thread.
class Steckplaetze : public GefilterteLaufwerke {
 public:
  void stecken(const fs::path& wurzel) {
    std::lock_guard l(mutex_);
    gesteckt_.insert(wurzel);
  }
  std::vector<fs::path> wurzeln() const override {
    std::set<fs::path> gesteckt;
    {
      std::lock_guard l(mutex_);
      gesteckt = gesteckt_;
    }
    std::vector<fs::path> aus;
    for (const auto& w : system_laufwerke().wurzeln())
      if (gesteckt.contains(w)) aus.push_back(w);
    return aus;
  }

 private:
  mutable std::mutex mutex_;
  std::set<fs::path> gesteckt_;
};

constexpr std::uint64_t langsam = 128 << 10;  // bytes per second

class LangsameKarte : public KartenTest, public ::testing::WithParamInterface<const char*> {
 protected:
  LangsameKarte() { app = std::make_shared<AppState>(daten.pfad(), test::mit_laufwerken(lw)); }

  void SetUp() override {
    KartenTest::SetUp();
    if (std::string(GetParam()) == "exfat") {
      if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
      if (ausfuehren("command -v mount.exfat-fuse").status != 0) GTEST_SKIP() << "exfat-fuse is not installed";
    }
    erste.emplace(Abbild{.typ = GetParam(), .label = "SLOW", .megabytes = 48});
    ASSERT_TRUE(erste->ok()) << erste->fehler();
    // One clip of 8 MiB: about a minute to read at the limit.
    const fs::path clip = erste->ziel() / "DCIM/100MEDIA/C0001.MP4";
    fs::create_directories(clip.parent_path());
    ASSERT_EQ(ausfuehren("head -c 8M /dev/urandom > " + shell_wort(clip.string())).status, 0);
    name_geben(erste->ziel(), "Ann");
    kamera_karte();
    name_geben("Bea");
    // Mounted anew with the device's cache emptied, so the card is read from the device.
    ASSERT_TRUE(erste->abhaengen());
    ASSERT_EQ(ausfuehren("blockdev --flushbufs " + shell_wort(erste->geraet())).status, 0);
    ASSERT_TRUE(erste->einhaengen());
    // The card is slow for every reader of its device: this process and the FUSE daemon.
    std::vector<pid_t> leser{::getpid()};
    if (std::string(GetParam()) == "exfat") {
      auto daemon = erste->fuse_treiber();
      ASSERT_TRUE(daemon) << "no exfat-fuse process for " << erste->geraet();
      leser.push_back(*daemon);
    }
    drossel.emplace(erste->geraet(), langsam, leser);
    ASSERT_TRUE(drossel->ok()) << drossel->fehler();
  }

  // Every thread ends on every way the test ends: the first card is read at
  // full speed again and finishes.
  void TearDown() override {
    if (drossel) drossel->lockern();
    pause.stoppen();
    if (waechter.joinable()) waechter.join();
    std::lock_guard l(threads_mutex);
    for (auto& t : threads) t.join();
  }

  void waechter_starten() {
    waechter = std::thread([this] { laufwerke_beobachten(*app, zeiten, starten, pause); });
  }

  Steckplaetze lw;
  std::optional<TestMount> erste;
  std::optional<Drossel> drossel;
  Zeitaufzeichnung zeiten;
  Pause pause{laufwerke_takt};
  std::thread waechter;
  std::mutex threads_mutex;
  std::vector<std::thread> threads;
  KartenStarter starten = [this](const fs::path& q) {
    std::lock_guard l(threads_mutex);
    threads.emplace_back([this, q] { karten_thread(*app, zeiten, q, hooks); });
  };
};

TEST_P(LangsameKarte, ASecondCardIsQueuedWhileTheFirstIsStillRead) {
  lw.stecken(haupt.ziel());
  lw.stecken(backup.ziel());
  lw.stecken(erste->ziel());
  waechter_starten();
  ASSERT_TRUE(zeiten.warten("SLOW", "copying", Uhr::now() + 30s)) << ::testing::PrintToString(zeiten.zustaende("SLOW"));
  const auto gesteckt = Uhr::now();
  lw.stecken(karte.ziel());
  // Within a guard against a hang, not a bound on its speed.
  const auto eingereiht = zeiten.warten("CARD", "queued", gesteckt + 60s);
  ASSERT_TRUE(eingereiht) << ::testing::PrintToString(zeiten.zustaende("CARD", gesteckt));
  RecordProperty("queued_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*eingereiht - gesteckt).count()));
  const auto erste_fertig = zeiten.verlassen("SLOW", "copying");
  EXPECT_TRUE(!erste_fertig || *eingereiht < *erste_fertig)
      << "the second card was queued only once the first was read: "
      << ::testing::PrintToString(zeiten.zustaende("SLOW", gesteckt)) << " "
      << ::testing::PrintToString(zeiten.zustaende("CARD", gesteckt));
}

INSTANTIATE_TEST_SUITE_P(Karten, LangsameKarte, ::testing::Values("ext4", "exfat"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace ovrel
