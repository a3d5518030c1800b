#include "tonsync/ton_sync.h"

#include <gtest/gtest.h>

#include "aufzeichnung.h"
#include "temp_ordner.h"
#include "ton_medien.h"
#include "xmeml_pruefen.h"

namespace ovrel {
namespace {

void verlinken(const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  std::filesystem::create_directories(ziel.parent_path());
  std::filesystem::create_hard_link(quelle, ziel);
}

// A production "Harbour" with a recorder card and a camera card on the main drive.
class TonSyncLauf : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& m = test::ton_medien();
    verlinken(m.rekorder, rekorder_ / "REC001.WAV");
    verlinken(m.rekorder, rekorder_ / "ascmhl/REC001.WAV");
    for (const auto& clip : {m.versetzt, m.frueher, m.timecode, m.fremd})
      verlinken(clip, kamera_ / "CLIP" / clip.filename());
  }

  Entry eintrag(const std::filesystem::path& ordner, std::vector<std::string> clips,
                Kartenstatus status = Kartenstatus::verifiziert(), std::string production = "Harbour") {
    Entry e;
    e.production = std::move(production);
    e.dest_a = ordner.string();
    e.status = std::move(status);
    for (auto& name : clips) e.clips.push_back(Clip{.name = std::move(name), .dauer = 1});
    return e;
  }
  Entry rekorder_eintrag() { return eintrag(rekorder_, {"REC001.WAV"}); }
  Entry kamera_eintrag() {
    return eintrag(kamera_, {"CLIP/A_versetzt.mov", "CLIP/B_frueher.mov", "CLIP/C_timecode.mov", "CLIP/D_fremd.mov"});
  }

  std::vector<std::string> notizen() {
    std::vector<std::string> aus;
    for (auto& e : eintraege_)
      for (auto& c : e.clips) aus.push_back(c.sync);
    return aus;
  }
  std::vector<std::string> meldungen() {
    std::vector<std::string> aus;
    for (auto& [name, daten] : aufzeichnung_.ereignisse) {
      EXPECT_EQ(name, "notice");
      auto text = daten.at("message").get<std::string>();
      // A slow machine may see progress in between.
      if (!text.ends_with(" files compared")) aus.push_back(std::move(text));
    }
    return aus;
  }
  void lauf(const std::filesystem::path& karte, const char* label, bool schnitt_xml = true) {
    kartenlog_.setzen(eintraege_);
    ton_sync({kartenlog_, daten_ / "log.json"}, aufzeichnung_, "Harbour", schnitt_xml, karte, label,
             videos_ / "Harbour", system_dateisystem());
    eintraege_ = kartenlog_.kopie();
  }

  test::TempOrdner wurzel_, daten_, videos_;
  std::filesystem::path rekorder_ = wurzel_ / "Harbour/Ton/Ton_Card 01";
  std::filesystem::path kamera_ = wurzel_ / "Harbour/Ilvy/Ilvy_Card 01";
  std::vector<Entry> eintraege_;  // set before a run, read after it
  Nachgeladen<std::vector<Entry>> kartenlog_;
  test::Aufzeichnung aufzeichnung_;
};

const std::vector<std::string> erwartete_notizen = {
    "A_versetzt.mov \u00b7 waveform, B_frueher.mov \u00b7 waveform, C_timecode.mov \u00b7 timecode",
    "REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 timecode", ""};

TEST_F(TonSyncLauf, CameraCardAfterTheRecorderCard) {
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  EXPECT_EQ(meldungen(), (std::vector<std::string>{
                             "Syncing sound to picture for Ilvy Card 01 \u2026",
                             "3 clips synced with sound (1 by timecode, 2 by waveform) \u00b7 XML for Premiere and "
                             "Resolve in Videos \u203a ovrel"}));
  EXPECT_EQ(notizen(), erwartete_notizen);

  auto gespeichert = test::lesen(daten_ / "log.json");
  EXPECT_NE(gespeichert.find("REC001.WAV \u00b7 timecode"), std::string::npos);

  auto xml = videos_ / "Harbour" / "Harbour \u2013 Synced \u00b7 Ilvy Card 01.xml";
  pugi::xml_document dok;
  ASSERT_NO_FATAL_FAILURE(test::xmeml_pruefen(xml, dok));
  EXPECT_EQ(dok.select_nodes("//sequence").size(), 4u);
  // Pairs are in clip path order: A (waveform, -12.345 s), B (+2 s), C (timecode, -5 s).
  auto ton = [&](int k, const char* feld) {
    return dok.select_node(("//clipitem[@id='st1-" + std::to_string(k) + "']/" + feld).c_str()).node().text().as_int();
  };
  EXPECT_NEAR(ton(0, "in"), 309, 1);
  EXPECT_EQ(ton(1, "start"), 50);
  EXPECT_EQ(ton(2, "in"), 125);
}

TEST_F(TonSyncLauf, RecorderCardAfterTheCameraCard) {
  eintraege_ = {kamera_eintrag(), rekorder_eintrag()};
  lauf(rekorder_, "Ton Card 01", false);
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ton Card 01 \u2026",
                                                   "3 clips synced with sound (1 by timecode, 2 by waveform)"}));
  std::vector<std::string> erwartet(erwartete_notizen.begin() + 1, erwartete_notizen.end());
  erwartet.push_back(erwartete_notizen.front());
  EXPECT_EQ(notizen(), erwartet);
  EXPECT_FALSE(std::filesystem::exists(videos_ / "Harbour"));
}

TEST_F(TonSyncLauf, OnlyVerifiedExistingCardsOfTheProductionTakePart) {
  auto fehler = rekorder_eintrag();
  fehler.status = Kartenstatus::fehler("Interrupted");
  auto andere = rekorder_eintrag();
  andere.production = "Other";
  auto weg = eintrag(wurzel_ / "Harbour/Ton/Ton_Card 02", {"REC001.WAV"});
  eintraege_ = {fehler, andere, weg, kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  EXPECT_TRUE(meldungen().empty());
  EXPECT_FALSE(std::filesystem::exists(daten_ / "log.json"));
  EXPECT_FALSE(std::filesystem::exists(videos_ / "Harbour"));
}

TEST_F(TonSyncLauf, NoMatchLeavesTheLogAlone) {
  std::filesystem::remove(kamera_ / "CLIP/A_versetzt.mov");
  std::filesystem::remove(kamera_ / "CLIP/B_frueher.mov");
  std::filesystem::remove(kamera_ / "CLIP/C_timecode.mov");
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ilvy Card 01 \u2026",
                                                   "Sound sync: no matching clips for Ilvy Card 01"}));
  EXPECT_EQ(notizen(), std::vector<std::string>(5, ""));
  EXPECT_FALSE(std::filesystem::exists(daten_ / "log.json"));
}

}  // namespace
}  // namespace ovrel
