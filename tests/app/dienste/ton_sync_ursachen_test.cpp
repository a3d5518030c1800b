// The causes the sound-sync service holds: real cards' folders, the real
// ExifTool and ffmpeg, and the service's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/dienste/ton_sync_dienst.h"
#include "aufzeichnung.h"
#include "temp_ordner.h"
#include "tonsync/ton_medien.h"
#include "tonsync/ton_sync.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// A card folder of the production "Harbour" and its verified entry, named as
// the folder ("Ilvy_Card 02" is Ilvy's card 2).
struct Karte {
  std::filesystem::path ordner;
  std::vector<std::string> dateien;

  Entry eintrag() const {
    Entry e;
    e.production = "Harbour";
    e.dest_a = ordner.string();
    e.status = Kartenstatus::verifiziert();
    for (const auto& name : dateien) e.clips.push_back(Clip{.name = name, .dauer = 1});
    const std::string name = ordner.filename().string();
    const auto stelle = name.find("_Card ");
    e.kameramann = name.substr(0, stelle);
    e.card_no = static_cast<std::uint32_t>(std::stoul(name.substr(stelle + 6)));
    return e;
  }
  std::string label() const { return fmt::format("{} Card {:02}", eintrag().kameramann, eintrag().card_no); }
  std::string anzeige() const { return fmt::format("{} \u00b7 Card {:02}", eintrag().kameramann, eintrag().card_no); }
};

void verlinken(const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  std::filesystem::create_directories(ziel.parent_path());
  std::filesystem::create_hard_link(quelle, ziel);
}

class TonSyncUrsachen : public ::testing::Test {
 protected:
  void SetUp() override {
    dienst_.ausgabe_setzen({.melden = [this](const std::string& zeile) {
                              aufzeichnung_.senden("notice", nlohmann::json{{"message", zeile}});
                            },
                            .lage = [this] {
                              return TonSyncDienst::Kartenlage{karte_kommt_.load(), durchgaenge_.load()};
                            },
                            .hoechstens = 60s});
  }

  // A card's sync handed to the service, as the card flow does once its entry is verified.
  void einreihen(const Karte& k) {
    dienst_.einreihen([this, k](std::stop_token halt) {
      ton_sync({kartenlog_, daten_ / "log.json"}, aufzeichnung_, "Harbour", false, k.ordner, k.label(),
               daten_ / "Videos", system_dateisystem(), halt, {}, &dienst_.ursachen());
    });
  }
  // How long a sync may take here before it counts as never ending: about
  // 2 s on a quiet machine, but the service runs its syncs at a low
  // priority, and beside busy loops on every core one takes minutes.
  static constexpr auto sync_frist = std::chrono::seconds(240);

  // Waits until the syncs are done and the causes told, the drive watcher
  // looking every 50 ms meanwhile.
  void fertig_abwarten() {
    const auto ende = std::chrono::steady_clock::now() + sync_frist;
    while (dienst_.ursachen().wartet() || dienst_.beschaeftigt()) {
      ASSERT_LT(std::chrono::steady_clock::now(), ende) << "the causes were never told";
      ++durchgaenge_;
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(dienst_.abwarten(60s));
  }
  std::vector<std::string> meldungen() {
    std::vector<std::string> aus;
    for (auto& [name, daten] : aufzeichnung_.ereignisse) {
      auto text = daten.at("message").get<std::string>();
      if (!text.ends_with(" files compared")) aus.push_back(std::move(text));
    }
    return aus;
  }

  test::TempOrdner wurzel_, daten_;
  Nachgeladen<Logbuch> kartenlog_;
  test::Aufzeichnung aufzeichnung_;
  std::atomic<bool> karte_kommt_{false};
  std::atomic<std::uint64_t> durchgaenge_{0};
  TonSyncDienst dienst_;
};

// A camera card whose sync runs while the recorder card with its day's sound
// is still being copied: the sound of the cards in before meets two of its
// clips by timecode only on another day (a recorder card of the 16th at the
// same time of day, and sound of its own day at another time) and its third
// not at all. What its sync finds waits; the recorder card's sync then pairs
// the clips, and no cause is told, nor a clip without sound. With a camera clock a day off, the camera card's sync finds no
// sound of the day it claims, the recorder card's the camera's date: one
// line says so, once, and a later sync that finds the same says nothing.
TEST_F(TonSyncUrsachen, ACauseWaitsForTheRecorderCardsStillComingAndIsToldOnce) {
  const auto& m = test::ton_medien();
  const auto medien = wurzel_ / "medien";
  test::rekorder_machen(medien / "REC000.WAV", "40", 11, "2073600000", "2024-05-16");
  test::rekorder_machen(medien / "REC015.WAV", "20", 9, "2592000000", "2024-05-17");
  test::rekorder_machen(medien / "REC018.WAV", "20", 12, "2592000000", "2024-05-18");
  test::kameraclip_machen(medien / "T_zwanzig.mov", "10", "[1:a]atrim=start=20,asetpts=PTS-STARTPTS[a]", m.rekorder,
                          "2024-05-17", {"-timecode", "12:00:20:00"});
  test::kameraclip_machen(medien / "G_uhr_falsch.mov", "10", "anullsrc=r=48000:cl=stereo[a]", {}, "2024-05-18",
                          {"-timecode", "12:00:05:00"});
  auto karte = [&](const char* ordner, std::vector<std::pair<std::filesystem::path, const char*>> dateien) {
    Karte k{wurzel_ / "Harbour" / ordner, {}};
    for (const auto& [quelle, name] : dateien) {
      verlinken(quelle, k.ordner / name);
      k.dateien.push_back(name);
    }
    return k;
  };
  const std::string datum = "is the camera's date right?";
  struct Fall {
    const char* name;
    std::vector<Karte> vorher;  // verified before
    Karte kamera;               // its sync runs while `rekorder` is copied
    Karte rekorder;
    std::vector<std::string> erwartet;
    std::vector<std::string> nochmal;  // the recorder card's sync once more
  };
  const Fall faelle[] = {
      {"the day's sound on the recorder card still copied",
       {karte("Ton_Card 01", {{medien / "REC000.WAV", "REC000.WAV"}, {medien / "REC015.WAV", "REC015.WAV"}})},
       karte("Ilvy_Card 01", {{m.versetzt, "A_versetzt.mov"}, {m.timecode, "C_timecode.mov"},
                              {medien / "T_zwanzig.mov", "T_zwanzig.mov"}}),
       karte("Ton_Card 02", {{m.rekorder, "REC001.WAV"}}),
       {"Syncing sound to picture for Ilvy \u00b7 Card 01 \u2026",
        "Syncing sound to picture for Ton \u00b7 Card 02 \u2026",
        "Sound sync for Ton \u00b7 Card 02: 3 clips synced with sound (2 by timecode, 1 by waveform)"},
       {"Syncing sound to picture for Ton \u00b7 Card 02 \u2026",
        "Sound sync for Ton \u00b7 Card 02: its sound is synced with 3 clips already"}},
      {"a camera clock a day off, the recorder card right after it",
       {karte("Ton_Card 03", {{medien / "REC000.WAV", "REC000.WAV"}})},
       karte("Ilvy_Card 02", {{medien / "G_uhr_falsch.mov", "G_uhr_falsch.mov"}}),
       karte("Ton_Card 04", {{m.rekorder, "REC001.WAV"}, {medien / "REC018.WAV", "REC018.WAV"}}),
       {"Syncing sound to picture for Ilvy \u00b7 Card 02 \u2026",
        "Syncing sound to picture for Ton \u00b7 Card 04 \u2026",
        "Sound sync for Ilvy \u00b7 Card 02: 1 clip meets a sound file of another day by timecode \u2013 not synced; " +
            datum},
       {"Syncing sound to picture for Ton \u00b7 Card 04 \u2026"}},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    std::filesystem::remove_all(daten_ / "Tonsync");
    aufzeichnung_.ereignisse.clear();
    std::vector<Entry> log;
    for (const Karte& k : fall.vorher) log.push_back(k.eintrag());
    log.push_back(fall.kamera.eintrag());
    kartenlog_.setzen(log);

    // The recorder card is being copied while the camera card's sync runs:
    // whatever that sync finds of the clips' causes waits.
    karte_kommt_ = true;
    einreihen(fall.kamera);
    ASSERT_TRUE(dienst_.abwarten(sync_frist));
    for (int i = 0; i < 5; ++i) {
      ++durchgaenge_;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(meldungen(), std::vector<std::string>{fall.erwartet.front()});
    EXPECT_TRUE(dienst_.ursachen().wartet());

    // The recorder card is verified and hands its sync over; no card comes any more.
    log = kartenlog_.kopie();
    log.push_back(fall.rekorder.eintrag());
    kartenlog_.setzen(log);
    einreihen(fall.rekorder);
    karte_kommt_ = false;
    ASSERT_NO_FATAL_FAILURE(fertig_abwarten());
    EXPECT_EQ(meldungen(), fall.erwartet);

    aufzeichnung_.ereignisse.clear();
    einreihen(fall.rekorder);
    ASSERT_NO_FATAL_FAILURE(fertig_abwarten());
    EXPECT_EQ(meldungen(), fall.nochmal);
  }
}

// Without a card coming, the causes wait for the drive watcher to look twice
// (a card inserted just now is found by then); without a watcher, until all
// was quiet for the longest wait.
TEST_F(TonSyncUrsachen, ACauseWaitsForTheDriveWatcherToLookTwice) {
  TonSyncDienst dienst;
  test::Aufzeichnung gesagt;
  std::atomic<std::uint64_t> durchgaenge{0};
  auto ausgabe = [&](std::chrono::milliseconds hoechstens) {
    dienst.ausgabe_setzen({.melden = [&](const std::string& zeile) { gesagt.senden("notice", {{"message", zeile}}); },
                           .lage = [&] { return TonSyncDienst::Kartenlage{false, durchgaenge.load()}; },
                           .hoechstens = hoechstens});
  };
  ausgabe(60s);
  dienst.einreihen([&](std::stop_token) {
    dienst.ursachen().aufnehmen(
        {ClipBefund{"/Harbour/Ilvy/Ilvy_Card 01/A.mov", "Ilvy \u00b7 Card 01", Ursache::tag_fehlt}});
  });
  ASSERT_TRUE(dienst.abwarten(10s));
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(dienst.ursachen().wartet()) << "told before the watcher looked";
  ++durchgaenge;
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(dienst.ursachen().wartet()) << "told after one look, which may have begun before all was quiet";
  ++durchgaenge;
  const auto ende = std::chrono::steady_clock::now() + 10s;
  while (dienst.ursachen().wartet() && std::chrono::steady_clock::now() < ende) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(dienst.abwarten(10s));
  ASSERT_EQ(gesagt.ereignisse.size(), 1u);
  EXPECT_EQ(gesagt.ereignisse[0].second.at("message"),
            "Sound sync for Ilvy \u00b7 Card 01: 1 clip not synced \u2013 no sound of its day is in yet");

  // The watcher stands still: told after the longest wait.
  ausgabe(1500ms);
  dienst.einreihen([&](std::stop_token) {
    dienst.ursachen().aufnehmen(
        {ClipBefund{"/Harbour/Ilvy/Ilvy_Card 01/B.mov", "Ilvy \u00b7 Card 01", Ursache::anderer_tag}});
  });
  ASSERT_TRUE(dienst.abwarten(10s));
  const auto begonnen = std::chrono::steady_clock::now();
  while (dienst.ursachen().wartet() && std::chrono::steady_clock::now() < begonnen + 10s)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(dienst.ursachen().wartet());
  EXPECT_GE(std::chrono::steady_clock::now() - begonnen, 1200ms);
  ASSERT_TRUE(dienst.abwarten(10s));
  EXPECT_EQ(gesagt.ereignisse.size(), 2u);
}

}  // namespace
}  // namespace ovrel
