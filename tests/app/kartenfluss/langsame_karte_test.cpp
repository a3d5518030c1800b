// A slow card and the next one: the first card's reads are let through by the
// block-I/O controller at 1 MiB/s while the real drive watcher runs on real
// mounts; a second card inserted meanwhile gets its tile (queued, or its
// question) within 3 s, while the first is still copying.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "app/karten_fixture.h"
#include "app/karten_sicht.h"
#include "app/kartenfluss/laufwerke_beobachten.h"
#include "fake_laufwerke.h"
#include "gefilterte_laufwerke.h"
#include "shell.h"

namespace ovrel {
namespace {

using namespace test;
using namespace std::chrono_literals;
using json = nlohmann::json;

const fs::path blkio = "/sys/fs/cgroup/blkio";

// Every event, for waiting on from the test's thread while others send.
class Mithoerer : public Ereignisse {
 public:
  void senden(std::string_view name, const json& daten) override {
    {
      std::lock_guard l(mutex_);
      ereignisse_.emplace_back(std::string(name), daten);
    }
    cv_.notify_all();
  }
  // The first `card` event of the source `quelle` for which `passt` holds,
  // waited for at most `dauer`.
  std::optional<json> karte(const fs::path& quelle, const std::function<bool(const json&)>& passt,
                            std::chrono::milliseconds dauer) {
    std::unique_lock l(mutex_);
    std::optional<json> gefunden;
    cv_.wait_for(l, dauer, [&] {
      std::set<std::string> ids{"vol:" + quelle.string()};
      for (const auto& [n, d] : ereignisse_) {
        if (n == "card_id" && ids.contains(d["from"].get<std::string>())) ids.insert(d["to"].get<std::string>());
        if (n == "card" && ids.contains(d["id"].get<std::string>()) && passt(d)) {
          gefunden = d;
          return true;
        }
      }
      return false;
    });
    return gefunden;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, json>> ereignisse_;
};

// The machine's volumes, cut down to the test's own; the set may change while the watcher lists.
class EigeneLaufwerke : public GefilterteLaufwerke {
 public:
  void zeigen(const fs::path& wurzel) {
    std::lock_guard l(mutex_);
    sichtbar_.insert(wurzel);
  }
  std::vector<fs::path> wurzeln() const override {
    std::vector<fs::path> aus;
    std::lock_guard l(mutex_);
    for (const auto& w : system_laufwerke().wurzeln())
      if (sichtbar_.contains(w)) aus.push_back(w);
    return aus;
  }

 private:
  mutable std::mutex mutex_;
  std::set<fs::path> sichtbar_;
};

// This process in a block-I/O group of its own whose reads of one device pass
// at `bytes_pro_sekunde`; lifted, left and removed at the end.
class Drossel {
 public:
  Drossel(const std::string& geraet, std::uint64_t bytes_pro_sekunde) {
    auto [rc, nummer] = ausfuehren("lsblk -dno MAJ:MIN " + shell_wort(geraet));
    std::erase(nummer, ' ');
    std::erase(nummer, '\n');
    if (rc != 0 || nummer.empty()) {
      fehler_ = "no device number for " + geraet;
      return;
    }
    geraet_ = nummer;
    gruppe_ = blkio / ("ovrel-langsam-" + std::to_string(::getpid()));
    std::error_code ec;
    if (!fs::create_directory(gruppe_, ec) && ec) {
      fehler_ = "the block-I/O controller takes no group here (" + ec.message() + ")";
      gruppe_.clear();
      return;
    }
    if (!schreiben(gruppe_ / "blkio.throttle.read_bps_device", geraet_ + " " + std::to_string(bytes_pro_sekunde)) ||
        !schreiben(gruppe_ / "cgroup.procs", std::to_string(::getpid())))
      fehler_ = "the block-I/O controller refused the limit";
    else
      aktiv_ = true;
  }
  ~Drossel() { aufheben(); }
  Drossel(const Drossel&) = delete;
  Drossel& operator=(const Drossel&) = delete;

  bool ok() const { return aktiv_; }
  const std::string& fehler() const { return fehler_; }

  // Reads pass at full speed again, this process back in the root group.
  void aufheben() {
    if (gruppe_.empty()) return;
    (void)schreiben(gruppe_ / "blkio.throttle.read_bps_device", geraet_ + " 0");
    (void)schreiben(blkio / "cgroup.procs", std::to_string(::getpid()));
    std::error_code ec;
    fs::remove(gruppe_, ec);
    gruppe_.clear();
  }

 private:
  static bool schreiben(const fs::path& datei, const std::string& text) {
    std::ofstream f(datei);
    f << text;
    f.flush();
    return f.good();
  }

  fs::path gruppe_;
  std::string geraet_, fehler_;
  bool aktiv_ = false;
};

// Threads of the test: the card threads the watcher starts and the watcher
// itself, stopped and joined at the end.
struct Faeden {
  Pause pause{200ms};
  std::mutex mutex;
  std::vector<std::thread> faeden;
  ~Faeden() {
    pause.stoppen();
    for (;;) {
      std::vector<std::thread> jetzt;
      {
        std::lock_guard l(mutex);
        jetzt.swap(faeden);
      }
      if (jetzt.empty()) return;
      for (auto& t : jetzt) t.join();
    }
  }
  void dazu(std::function<void()> f) {
    std::lock_guard l(mutex);
    faeden.emplace_back(std::move(f));
  }
};

class LangsameKarte : public KartenTest {
 protected:
  LangsameKarte() { app = std::make_shared<AppState>(daten.pfad(), test::mit_laufwerken(laufwerke)); }
  EigeneLaufwerke laufwerke;
  TestMount erste{Abbild{.typ = "exfat", .label = "CARD1", .megabytes = 48}};
  TestMount zweite{Abbild{.typ = "ext4", .label = "CARD2", .megabytes = 16}};
};

bool gefragt_oder_wartend(const json& d) {
  const std::string z = d["state"];
  return z == "queued" || z == "unknown" || z == "choose" || z == "decide";
}

bool endgueltig(const json& d) {
  const std::string z = d["state"];
  return z == "done" || z == "single" || z == "warn" || z == "error" || z == "dupe";
}

TEST_F(LangsameKarte, ASecondCardGetsItsTileWithinThreeSecondsWhileTheFirstIsReadAtOneMiBPerSecond) {
  if (::geteuid() != 0 || !fs::is_directory(blkio)) GTEST_SKIP() << "needs root and the block-I/O controller";
  // The first card: the camera's two clips and 12 MiB more, mounted afresh
  // so that every byte comes from the device.
  ASSERT_TRUE(erste.ok()) << erste.fehler();
  for (const char* clip : {"DCIM/100MEDIA/C0001.MP4", "DCIM/100MEDIA/C0002.MP4"}) {
    clip_machen(erste.ziel() / clip);
    tags_setzen(erste.ziel() / clip, {"-Model=FX6", "-SerialNumber=4012345"});
  }
  name_geben(erste.ziel(), "A");
  {
    std::mt19937_64 zufall(54);
    std::string block(1 << 20, '\0');
    std::ofstream f(erste.ziel() / "DCIM/100MEDIA/C0003.BIN", std::ios::binary);
    for (int i = 0; i < 20; ++i) {
      for (auto& c : block) c = static_cast<char>(zufall());
      f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  // The second card, from the same camera, made ready beforehand.
  ASSERT_TRUE(zweite.ok()) << zweite.fehler();
  clip_machen(zweite.ziel() / "DCIM/100MEDIA/C0011.MP4");
  tags_setzen(zweite.ziel() / "DCIM/100MEDIA/C0011.MP4", {"-Model=FX6", "-SerialNumber=4012345"});
  Mithoerer hoerer;
  Faeden faeden;
  Drossel drossel(erste.geraet(), 1 << 20);
  ASSERT_TRUE(drossel.ok()) << drossel.fehler();
  ASSERT_TRUE(erste.abhaengen() && erste.einhaengen()) << erste.fehler();

  KartenStarter starten = [&](const fs::path& quelle) {
    faeden.dazu([this, &hoerer, quelle] { karten_thread(*app, hoerer, quelle, hooks); });
  };
  laufwerke.zeigen(haupt.ziel());
  laufwerke.zeigen(backup.ziel());
  laufwerke.zeigen(erste.ziel());
  faeden.dazu([&] { laufwerke_beobachten(*app, hoerer, starten, faeden.pause); });

  auto kopiert = hoerer.karte(erste.ziel(), [](const json& d) { return d["state"] == "copying"; }, 60s);
  ASSERT_TRUE(kopiert) << "the first card never started copying";

  // Inserted while the first copies.
  laufwerke.zeigen(zweite.ziel());

  auto kachel = hoerer.karte(zweite.ziel(), gefragt_oder_wartend, 3s);
  EXPECT_TRUE(kachel) << "the second card got no tile within 3 s";
  if (kachel) {
    EXPECT_EQ((*kachel)["state"], "queued") << *kachel;
  }
  EXPECT_FALSE(hoerer.karte(erste.ziel(), endgueltig, 0ms)) << "the first card ended before the second was seen";

  // Full speed: both cards end verified.
  drossel.aufheben();
  EXPECT_EQ((*hoerer.karte(erste.ziel(), endgueltig, 120s))["state"], "done");
  auto zweites_ende = hoerer.karte(zweite.ziel(), endgueltig, 120s);
  ASSERT_TRUE(zweites_ende);
  EXPECT_EQ((*zweites_ende)["state"], "done") << *zweites_ende;
  for (int i = 0; i < 200 && !test::laufend(*app).empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(test::laufend(*app).empty());
}

}  // namespace
}  // namespace ovrel
