#include "tonsync/ton_sync.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "aufzeichnung.h"
#include "ffmpeg_zaehler.h"
#include "temp_ordner.h"
#include "tonsync/karten_medien.h"
#include "tonsync/offene_syncs.h"
#include "tonsync/ton_paare.h"
#include "ton_medien.h"
#include "xmeml_pruefen.h"

namespace ovrel {
namespace {

// A card's label ("Ilvy Card 01", its bin in the synced XML) as the notices
// name the card: "Ilvy · Card 01".
std::string angezeigt(std::string label) { return label.replace(label.rfind(" Card "), 1, " \u00b7 "); }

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
    // Named and numbered as its folder ("Ilvy_Card 01").
    const std::string name = ordner.filename().string();
    if (auto stelle = name.find("_Card "); stelle != std::string::npos) {
      e.kameramann = name.substr(0, stelle);
      e.card_no = static_cast<std::uint32_t>(std::stoul(name.substr(stelle + 6)));
    }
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
  Nachgeladen<Logbuch> kartenlog_;
  test::Aufzeichnung aufzeichnung_;
};

const std::vector<std::string> erwartete_notizen = {
    "A_versetzt.mov \u00b7 waveform, B_frueher.mov \u00b7 waveform, C_timecode.mov \u00b7 timecode",
    "REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 timecode", ""};

TEST_F(TonSyncLauf, CameraCardAfterTheRecorderCard) {
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  EXPECT_EQ(meldungen(), (std::vector<std::string>{
                             "Syncing sound to picture for Ilvy \u00b7 Card 01 \u2026",
                             "Sound sync for Ilvy \u00b7 Card 01: 3 clips synced with sound (1 by timecode, 2 by "
                             "waveform) \u00b7 1 clip without sound \u00b7 XML for Premiere and Resolve in Videos \u203a "
                             "ovrel"}));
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
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ton \u00b7 Card 01 \u2026",
                                                   "Sound sync for Ton \u00b7 Card 01: 3 clips synced with sound (1 by "
                                                   "timecode, 2 by waveform) \u00b7 1 clip without sound"}));
  std::vector<std::string> erwartet(erwartete_notizen.begin() + 1, erwartete_notizen.end());
  erwartet.push_back(erwartete_notizen.front());
  EXPECT_EQ(notizen(), erwartet);
  EXPECT_FALSE(std::filesystem::exists(videos_ / "Harbour"));
}

// The camera card's sync finds the recorder's sound; the recorder card's
// own sync after it says its sound is synced already, not that nothing matched.
TEST_F(TonSyncLauf, ARecorderCardWhoseSoundIsSyncedAlreadySaysSo) {
  eintraege_ = {kamera_eintrag(), rekorder_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  aufzeichnung_.ereignisse.clear();
  lauf(rekorder_, "Ton Card 01");
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ton \u00b7 Card 01 \u2026",
                                                   "Sound sync for Ton \u00b7 Card 01: its sound is synced with 3 clips "
                                                   "already \u00b7 1 clip without sound"}));
  EXPECT_EQ(notizen(), (std::vector<std::string>{erwartete_notizen[1], erwartete_notizen[2], erwartete_notizen[3],
                                                 erwartete_notizen[4], erwartete_notizen[0]}));
}

// An ffmpeg that hangs on the sound: the run waits out one limit, decodes
// nothing more, notes nothing, says the sound could not be read in time and
// is taken up again; with ffmpeg answering again, the next card's sync does.
TEST_F(TonSyncLauf, AnFfmpegThatHangsCostsTheRunOneLimit) {
  test::TempOrdner werkzeug;
  const auto ffmpeg = werkzeug.datei("ffmpeg", "#!/bin/sh\nexec sleep 600\n");
  ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
  const std::string pfad = std::getenv("PATH");
  ::setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  ::setenv("PATH", pfad.c_str(), 1);
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ilvy \u00b7 Card 01 \u2026",
                                                   "Sound sync for Ilvy \u00b7 Card 01: the sound of 1 file could not be "
                                                   "read in time"}));
  EXPECT_EQ(notizen(), std::vector<std::string>(5, ""));
  EXPECT_FALSE(std::filesystem::exists(videos_ / "Harbour"));
  EXPECT_FALSE(std::filesystem::is_empty(daten_ / "Tonsync/Offen"));

  auto zweite = wurzel_ / "Harbour/Ilvy/Ilvy_Card 02";
  verlinken(test::ton_medien().still, zweite / "E_still.mov");
  eintraege_.push_back(eintrag(zweite, {"E_still.mov"}));
  aufzeichnung_.ereignisse.clear();
  lauf(zweite, "Ilvy Card 02");
  EXPECT_EQ(meldungen().at(1), "Sound sync for Ilvy \u00b7 Card 01: 3 clips synced with sound (1 by timecode, 2 by "
                               "waveform) \u00b7 1 clip without sound \u00b7 XML for Premiere and Resolve in Videos "
                               "\u203a ovrel");
  EXPECT_TRUE(!std::filesystem::exists(daten_ / "Tonsync/Offen") || std::filesystem::is_empty(daten_ / "Tonsync/Offen"));
}

// An ffmpeg that trickles a byte every quarter of a second, for a minute,
// and gives no sound: at the standard limits the run ends as with one that
// hangs, after one base limit, and says why.
TEST_F(TonSyncLauf, AnFfmpegThatTricklesCostsTheRunOneLimit) {
  test::TempOrdner werkzeug;
  const auto ffmpeg = werkzeug.datei(
      "ffmpeg", "#!/bin/sh\ni=0\nwhile [ $i -lt 240 ]; do printf x; sleep 0.25; i=$((i+1)); done\n");
  ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
  const std::string pfad = std::getenv("PATH");
  ::setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01");
  ::setenv("PATH", pfad.c_str(), 1);
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ilvy \u00b7 Card 01 \u2026",
                                                   "Sound sync for Ilvy \u00b7 Card 01: the sound of 1 file could not be "
                                                   "read in time"}));
  EXPECT_EQ(notizen(), std::vector<std::string>(5, ""));
  EXPECT_FALSE(std::filesystem::is_empty(daten_ / "Tonsync/Offen"));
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
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ilvy \u00b7 Card 01 \u2026",
                                                   "Sound sync: no matching clips for Ilvy \u00b7 Card 01 \u00b7 1 clip "
                                                   "without sound"}));
  EXPECT_EQ(notizen(), std::vector<std::string>(5, ""));
  EXPECT_FALSE(std::filesystem::exists(daten_ / "log.json"));
}

// The synced XML of the timecode and waveform cases, byte for byte as the
// run has always written it (the media's folder written as "{root}").
TEST_F(TonSyncLauf, SyncedXmlOfTheTimecodeAndWaveformCasesIsUnchanged) {
  struct Fall {
    std::vector<Entry> log;
    std::filesystem::path karte;
    const char* label;
    const char* erwartet;
  };
  for (const auto& fall : {Fall{{rekorder_eintrag(), kamera_eintrag()}, kamera_, "Ilvy Card 01", "camera_after_recorder.xml"},
                           Fall{{kamera_eintrag(), rekorder_eintrag()}, rekorder_, "Ton Card 01", "recorder_after_camera.xml"}}) {
    SCOPED_TRACE(fall.erwartet);
    eintraege_ = fall.log;
    lauf(fall.karte, fall.label);
    auto xml = test::lesen(videos_ / "Harbour" / ("Harbour \u2013 Synced \u00b7 " + std::string(fall.label) + ".xml"));
    const std::string wurzel = wurzel_.pfad().string();
    for (std::size_t i; (i = xml.find(wurzel)) != std::string::npos;) xml.replace(i, wurzel.size(), "{root}");
    EXPECT_EQ(xml, test::lesen(std::filesystem::path(OVREL_SOURCE_DIR) / "tests/tonsync/fixtures" / fall.erwartet));
  }
}

// How many of ffmpeg's runs name a path containing `teil`.
std::size_t dekodiert_aus(const std::vector<std::string>& laeufe, const std::string& teil) {
  return static_cast<std::size_t>(std::count_if(laeufe.begin(), laeufe.end(), [&](const std::string& zeile) {
    return zeile.find(teil) != std::string::npos;
  }));
}

// 500 earlier cards of another day, as their own syncs left them: a card of
// this day finds the same pairs as without them and decodes none of their files.
TEST_F(TonSyncLauf, EarlierCardsOfOtherDaysAreNeverDecoded) {
  const auto& m = test::ton_medien();
  auto anderer_rekorder = wurzel_ / "andere/REC_19.WAV";
  test::rekorder_machen(anderer_rekorder, "40", 8, "2073600000", "2024-05-19");
  struct Fall {
    const char* name;
    std::filesystem::path quelle;  // the other day's file on each earlier card
    bool rekorder_kommt;           // the recorder card arrives last, else the camera card
  };
  for (const auto& fall : {Fall{"camera cards", m.anderer_tag, true}, Fall{"recorder cards", anderer_rekorder, false}}) {
    SCOPED_TRACE(fall.name);
    test::TempOrdner andere, daten;
    KartenVerzeichnis verzeichnis(daten / "Tonsync/Karten", system_dateisystem());
    verlinken(fall.quelle, andere / "Card 000" / fall.quelle.filename());
    KartenMedien vorlage = karten_medien_proben(andere / "Card 000", system_dateisystem());
    ASSERT_EQ(vorlage.videos.size() + vorlage.toene.size(), 1u);
    std::vector<Entry> log;
    for (int i = 0; i < 500; ++i) {
      auto ordner = andere / fmt::format("Card {:03}", i);
      if (i > 0) verlinken(fall.quelle, ordner / fall.quelle.filename());
      log.push_back(eintrag(ordner, {fall.quelle.filename().string()}));
      log.back().fingerprint = fmt::format("{:016x}", i);
      KartenMedien medien = vorlage;
      for (auto* liste : {&medien.videos, &medien.toene})
        for (auto& p : *liste) p.pfad = ordner / fall.quelle.filename();
      verzeichnis.ablegen(ordner, log.back().fingerprint, medien);
    }
    log.push_back(fall.rekorder_kommt ? kamera_eintrag() : rekorder_eintrag());
    log.push_back(fall.rekorder_kommt ? rekorder_eintrag() : kamera_eintrag());
    kartenlog_.setzen(log);
    test::FfmpegZaehler ffmpeg;
    aufzeichnung_.ereignisse.clear();
    ton_sync({kartenlog_, daten / "log.json"}, aufzeichnung_, "Harbour", false,
             fall.rekorder_kommt ? rekorder_ : kamera_, "Card", videos_ / "Harbour", system_dateisystem());
    auto laeufe = ffmpeg.laeufe();
    EXPECT_EQ(dekodiert_aus(laeufe, andere.pfad().string() + "/"), 0u);
    // This day's: the recorder file and the three clips that timecode can't place.
    EXPECT_EQ(laeufe.size(), 4u);
    EXPECT_EQ(meldungen().back(),
              "Sound sync for Card: 3 clips synced with sound (1 by timecode, 2 by waveform) \u00b7 1 clip without "
              "sound");
  }
}

// Each file is decoded once: a later run takes every envelope from the data
// folder, and one whose file was damaged is decoded again, to the same result.
TEST_F(TonSyncLauf, EachFileIsDecodedOncePerProduction) {
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  test::FfmpegZaehler ffmpeg;
  lauf(kamera_, "Ilvy Card 01");
  EXPECT_EQ(ffmpeg.laeufe().size(), 4u);
  EXPECT_EQ(notizen(), erwartete_notizen);

  auto huellkurven = daten_ / "Tonsync/Huellkurven";
  std::vector<std::filesystem::path> dateien;
  for (const auto& d : std::filesystem::directory_iterator(huellkurven)) dateien.push_back(d.path());
  ASSERT_EQ(dateien.size(), 4u);
  std::filesystem::resize_file(dateien.front(), std::filesystem::file_size(dateien.front()) - 4);
  for (auto& e : eintraege_) {
    auto clips = e.clips.liste();
    for (auto& c : clips) c.sync.clear();
    e.clips = clips;
  }
  aufzeichnung_.ereignisse.clear();
  lauf(kamera_, "Ilvy Card 01");
  EXPECT_EQ(ffmpeg.laeufe().size(), 1u);
  EXPECT_EQ(notizen(), erwartete_notizen);
  EXPECT_EQ(meldungen().back(), "Sound sync for Ilvy \u00b7 Card 01: 3 clips synced with sound (1 by timecode, 2 by "
                                "waveform) \u00b7 1 clip without sound \u00b7 XML for Premiere and Resolve in Videos "
                                "\u203a ovrel");
}

// Clips an earlier run matched keep their note and aren't looked at again by
// a second recorder card.
TEST_F(TonSyncLauf, ClipsWithASyncNoteAreLeftAlone) {
  auto zweiter = wurzel_ / "Harbour/Ton/Ton_Card 02";
  verlinken(test::ton_medien().rekorder, zweiter / "REC002.WAV");
  auto kamera = kamera_eintrag();
  auto clips = kamera.clips.liste();
  for (int i : {0, 1, 2}) clips[i].sync = "REC009.WAV \u00b7 timecode";
  kamera.clips = clips;
  eintraege_ = {kamera, eintrag(zweiter, {"REC002.WAV"})};
  test::FfmpegZaehler ffmpeg;
  lauf(zweiter, "Ton Card 02", false);
  // Only the unmatched clip D and the new recorder file are decoded; D finds nothing.
  auto laeufe = ffmpeg.laeufe();
  EXPECT_EQ(laeufe.size(), 2u);
  EXPECT_EQ(dekodiert_aus(laeufe, "/CLIP/D_fremd.mov"), 1u);
  EXPECT_EQ(meldungen(), (std::vector<std::string>{"Syncing sound to picture for Ton \u00b7 Card 02 \u2026",
                                                   "Sound sync: no matching clips for Ton \u00b7 Card 02 \u00b7 1 clip "
                                                   "without sound"}));
  EXPECT_EQ(notizen(), (std::vector<std::string>{"REC009.WAV \u00b7 timecode", "REC009.WAV \u00b7 timecode",
                                                 "REC009.WAV \u00b7 timecode", "", ""}));
}

// The records of an earlier card are not taken for its files: one removed since takes no part.
TEST_F(TonSyncLauf, AFileRemovedSinceItsCardWasRecordedTakesNoPart) {
  eintraege_ = {kamera_eintrag(), rekorder_eintrag()};
  lauf(rekorder_, "Ton Card 01", false);
  std::filesystem::remove(kamera_ / "CLIP/C_timecode.mov");
  for (auto& e : eintraege_) {
    auto clips = e.clips.liste();
    for (auto& c : clips) c.sync.clear();
    e.clips = clips;
  }
  aufzeichnung_.ereignisse.clear();
  lauf(rekorder_, "Ton Card 01", false);
  EXPECT_EQ(meldungen().back(),
            "Sound sync for Ton \u00b7 Card 01: 2 clips synced with sound (2 by waveform) \u00b7 1 clip without sound");
  EXPECT_EQ(notizen(), (std::vector<std::string>{"REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 waveform", "", "",
                                                 "A_versetzt.mov \u00b7 waveform, B_frueher.mov \u00b7 waveform"}));
}

// A sound file's note names every clip synced to it, the same whichever of
// two camera cards and the recorder card came first.
TEST_F(TonSyncLauf, ASoundFilesNoteIsTheSameWhateverOrderTheCardsCameIn) {
  auto zweite = wurzel_ / "Harbour/Ilvy/Ilvy_Card 02";
  std::filesystem::create_directories(zweite / "CLIP");
  for (const char* name : {"C_timecode.mov", "D_fremd.mov"})
    std::filesystem::rename(kamera_ / "CLIP" / name, zweite / "CLIP" / name);
  auto karte = [&](char k) {
    if (k == 'R') return rekorder_eintrag();
    if (k == '1') return eintrag(kamera_, {"CLIP/A_versetzt.mov", "CLIP/B_frueher.mov"});
    return eintrag(zweite, {"CLIP/C_timecode.mov", "CLIP/D_fremd.mov"});
  };
  const std::map<std::string, std::string> erwartet = {
      {(rekorder_ / "REC001.WAV").string(), erwartete_notizen[0]},
      {(kamera_ / "CLIP/A_versetzt.mov").string(), "REC001.WAV \u00b7 waveform"},
      {(kamera_ / "CLIP/B_frueher.mov").string(), "REC001.WAV \u00b7 waveform"},
      {(zweite / "CLIP/C_timecode.mov").string(), "REC001.WAV \u00b7 timecode"},
      {(zweite / "CLIP/D_fremd.mov").string(), ""}};
  for (std::string reihe : {"12R", "R12", "1R2", "R21"}) {
    SCOPED_TRACE(reihe);
    std::filesystem::remove_all(daten_ / "Tonsync/Paare");
    eintraege_.clear();
    for (char k : reihe) {
      eintraege_.push_back(karte(k));
      lauf(eintraege_.back().dest_a, "Card", false);
    }
    std::map<std::string, std::string> notizen;
    for (auto& e : eintraege_)
      for (auto& c : e.clips) notizen[(std::filesystem::path(e.dest_a) / c.name).string()] = c.sync;
    EXPECT_EQ(notizen, erwartet);
  }
}

// The pair records lost or damaged between two camera cards: the sound
// file's note is rebuilt from the notes in the card log and keeps the clips
// of the first card beside those of the second.
TEST_F(TonSyncLauf, ASoundFilesNoteKeepsEveryClipWhenThePairRecordsAreLost) {
  auto zweite = wurzel_ / "Harbour/Ilvy/Ilvy_Card 02";
  std::filesystem::create_directories(zweite / "CLIP");
  for (const char* name : {"C_timecode.mov", "D_fremd.mov"})
    std::filesystem::rename(kamera_ / "CLIP" / name, zweite / "CLIP" / name);
  struct Fall {
    const char* name;
    std::function<void(const std::filesystem::path&)> schaden;
  };
  for (const auto& fall : {
           Fall{"deleted", [](const std::filesystem::path& d) { std::filesystem::remove(d); }},
           Fall{"a digit changed",
                [](const std::filesystem::path& d) {
                  auto text = test::lesen(d);
                  auto stelle = text.find("A_versetzt");
                  ASSERT_NE(stelle, std::string::npos);
                  text[stelle] = 'Z';
                  std::ofstream(d, std::ios::binary | std::ios::trunc) << text;
                }},
           Fall{"cut short", [](const std::filesystem::path& d) {
                  std::filesystem::resize_file(d, std::filesystem::file_size(d) / 2);
                }}}) {
    SCOPED_TRACE(fall.name);
    std::filesystem::remove_all(daten_ / "Tonsync");
    eintraege_ = {rekorder_eintrag(), eintrag(kamera_, {"CLIP/A_versetzt.mov", "CLIP/B_frueher.mov"})};
    lauf(kamera_, "Ilvy Card 01", false);
    ASSERT_EQ(notizen().front(), "A_versetzt.mov \u00b7 waveform, B_frueher.mov \u00b7 waveform");
    std::vector<std::filesystem::path> dateien;
    for (const auto& d : std::filesystem::directory_iterator(daten_ / "Tonsync/Paare")) dateien.push_back(d.path());
    ASSERT_EQ(dateien.size(), 1u);
    fall.schaden(dateien.front());

    eintraege_.push_back(eintrag(zweite, {"CLIP/C_timecode.mov", "CLIP/D_fremd.mov"}));
    lauf(zweite, "Ilvy Card 02", false);
    EXPECT_EQ(notizen(), (std::vector<std::string>{erwartete_notizen[0], "REC001.WAV \u00b7 waveform",
                                                   "REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 timecode", ""}));
    // The record is whole again: a third card finds it.
    auto gespeichert = PaarVerzeichnis(daten_ / "Tonsync/Paare", system_dateisystem()).laden(rekorder_ / "REC001.WAV");
    ASSERT_TRUE(gespeichert.has_value());
    EXPECT_EQ(gespeichert->size(), 3u);
  }
}

// A camera card and a recorder card both saved before either's sync ran:
// whichever sync runs first takes the clips, and the other leaves them, so
// each clip is in one synced XML.
TEST_F(TonSyncLauf, AClipIsInOneSyncedXmlWhicheverSyncRunsFirst) {
  struct Fall {
    const char* name;
    std::vector<std::pair<std::filesystem::path, const char*>> syncs;
    const char* xml;  // the one synced XML
  };
  for (const auto& fall : {Fall{"the recorder card's first", {{rekorder_, "Ton Card 01"}, {kamera_, "Ilvy Card 01"}},
                                "Ton Card 01"},
                           Fall{"the camera card's first", {{kamera_, "Ilvy Card 01"}, {rekorder_, "Ton Card 01"}},
                                "Ilvy Card 01"}}) {
    SCOPED_TRACE(fall.name);
    std::filesystem::remove_all(daten_ / "Tonsync");
    std::filesystem::remove_all(videos_ / "Harbour");
    eintraege_ = {kamera_eintrag(), rekorder_eintrag()};
    aufzeichnung_.ereignisse.clear();
    for (const auto& [karte, label] : fall.syncs) lauf(karte, label);
    std::vector<std::string> xmls;
    for (const auto& d : std::filesystem::directory_iterator(videos_ / "Harbour")) xmls.push_back(d.path().filename());
    EXPECT_EQ(xmls, std::vector<std::string>{"Harbour \u2013 Synced \u00b7 " + std::string(fall.xml) + ".xml"});
    EXPECT_EQ(notizen(), (std::vector<std::string>{"REC001.WAV \u00b7 waveform", "REC001.WAV \u00b7 waveform",
                                                   "REC001.WAV \u00b7 timecode", "", erwartete_notizen[0]}));
    // The second sync finds only the clip without sound; the recorder card's
    // says its sound is synced already rather than that nothing matched.
    EXPECT_EQ(meldungen().back(),
              fall.syncs.back().first == rekorder_
                  ? std::string("Sound sync for Ton \u00b7 Card 01: its sound is synced with 3 clips already \u00b7 1 clip "
                                "without sound")
                  : fmt::format("Sound sync: no matching clips for {} \u00b7 1 clip without sound",
                                angezeigt(fall.syncs.back().second)));
  }
}

// A stored card record whose digits were changed is not used: the card is
// probed again, the pairs are those of its files, the record made anew.
TEST_F(TonSyncLauf, AChangedCardRecordIsReadAgain) {
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  lauf(kamera_, "Ilvy Card 01", false);
  ASSERT_EQ(notizen(), erwartete_notizen);
  std::filesystem::path datei;
  for (const auto& d : std::filesystem::directory_iterator(daten_ / "Tonsync/Karten"))
    if (test::lesen(d.path()).find("REC001.WAV") != std::string::npos) datei = d.path();
  ASSERT_FALSE(datei.empty());
  // 12:00:00 made 12:01:30: the clip with timecode would no longer lie in the recording.
  auto text = test::lesen(datei);
  auto stelle = text.find("\"start\":43200");
  ASSERT_NE(stelle, std::string::npos);
  text.replace(stelle, 13, "\"start\":43290");
  std::ofstream(datei, std::ios::binary | std::ios::trunc) << text;
  for (auto& e : eintraege_) {
    auto clips = e.clips.liste();
    for (auto& c : clips) c.sync.clear();
    e.clips = clips;
  }
  aufzeichnung_.ereignisse.clear();
  lauf(kamera_, "Ilvy Card 01", false);
  EXPECT_EQ(meldungen().back(), "Sound sync for Ilvy \u00b7 Card 01: 3 clips synced with sound (1 by timecode, 2 by "
                                "waveform) \u00b7 1 clip without sound");
  EXPECT_EQ(notizen(), erwartete_notizen);
  EXPECT_NE(test::lesen(datei).find("\"start\":43200"), std::string::npos);
}

// The program's end stops a run as it pairs the sound, and drops a run
// before it began: both are kept as open, and the next start runs them, in
// card folder order.
TEST_F(TonSyncLauf, ASyncTheEndStopsOrDropsIsTakenUpAtTheNextStart) {
  // The end comes as the run begins to pair.
  struct EndeBeimPaaren : Ereignisse {
    std::stop_source ende;
    void senden(std::string_view, const nlohmann::json& daten) override {
      if (daten.value("message", "").starts_with("Syncing sound to picture")) ende.request_stop();
    }
  } sink;
  eintraege_ = {kamera_eintrag(), rekorder_eintrag()};
  kartenlog_.setzen(eintraege_);
  const Kartenlog log{kartenlog_, daten_ / "log.json"};
  ton_sync(log, sink, "Harbour", false, kamera_, "Ilvy Card 01", videos_ / "Harbour", system_dateisystem(),
           sink.ende.get_token());
  ton_sync_aufschieben(log, "Harbour", false, rekorder_, "Ton Card 01", videos_ / "Harbour", system_dateisystem());
  EXPECT_EQ(kartenlog_.kopie()[0].clips.begin()->sync, "") << "a stopped run notes nothing";
  OffeneSyncs offen(daten_ / "Tonsync/Offen", system_dateisystem());
  ASSERT_EQ(offen.alle().size(), 2u);

  ton_sync_nachholen(log, aufzeichnung_, system_dateisystem());
  eintraege_ = kartenlog_.kopie();
  EXPECT_EQ(meldungen(), (std::vector<std::string>{
                             "Syncing sound to picture for Ilvy · Card 01 …",
                             "Sound sync for Ilvy · Card 01: 3 clips synced with sound (1 by timecode, 2 by "
                             "waveform) · 1 clip without sound",
                             "Syncing sound to picture for Ton · Card 01 …",
                             "Sound sync for Ton · Card 01: its sound is synced with 3 clips already · 1 clip "
                             "without sound"}));
  EXPECT_EQ(notizen(), (std::vector<std::string>{erwartete_notizen[1], erwartete_notizen[2], erwartete_notizen[3],
                                                 erwartete_notizen[4], erwartete_notizen[0]}));
  EXPECT_TRUE(offen.alle().empty());
}

// A run is kept as open from its beginning until it is done: a process that
// ends while it runs (quit while its decode hangs, cut off) leaves it for
// the next start.
TEST_F(TonSyncLauf, ARunIsKeptAsOpenWhileItRuns) {
  struct Nachsehen : Ereignisse {
    OffeneSyncs offen;
    std::vector<std::size_t> beim_beginn;
    explicit Nachsehen(OffeneSyncs o) : offen(std::move(o)) {}
    void senden(std::string_view, const nlohmann::json& daten) override {
      if (daten.value("message", "").starts_with("Syncing sound to picture")) beim_beginn.push_back(offen.alle().size());
    }
  } sink(OffeneSyncs(daten_ / "Tonsync/Offen", system_dateisystem()));
  eintraege_ = {rekorder_eintrag(), kamera_eintrag()};
  kartenlog_.setzen(eintraege_);
  ton_sync({kartenlog_, daten_ / "log.json"}, sink, "Harbour", false, kamera_, "Ilvy Card 01", videos_ / "Harbour",
           system_dateisystem());
  ASSERT_EQ(sink.beim_beginn, std::vector<std::size_t>{1});
  EXPECT_TRUE(sink.offen.alle().empty()) << "a run done is forgotten";
}

// A clip no sound was found for is told of once, by its card and its
// cause: no sound of its day is in yet (a camera card before its day's
// recorder card, or a camera clock a day off with no sound of the day it
// claims); its timecode meets only sound of another day while its day's
// sound is in (the camera's date is off); else it is counted in the run's
// outcome as without sound. The outcome names the run's card, and is left
// out when nothing was synced and every clip was told of by its cause.
TEST_F(TonSyncLauf, EachClipNotSyncedIsToldOfOnceByItsCardAndCause) {
  const auto& m = test::ton_medien();
  auto spaeter = wurzel_ / "Harbour/Ton/Ton_Card 02";
  test::rekorder_machen(spaeter / "REC019.WAV", "40", 8, "2073600000", "2024-05-19");
  // Sound of the 18th, at 15:00, that no clip of that day meets.
  auto nachmittag = wurzel_ / "Harbour/Ton/Ton_Card 03";
  test::rekorder_machen(nachmittag / "REC018.WAV", "40", 9, "2592000000", "2024-05-18");
  auto zweite = wurzel_ / "Harbour/Ilvy/Ilvy_Card 02";
  verlinken(m.versetzt, zweite / "A.mov");
  verlinken(m.anderer_tag, zweite / "F.mov");
  auto dritte = wurzel_ / "Harbour/Ilvy/Ilvy_Card 03";
  test::kameraclip_machen(dritte / "G_uhr_falsch.mov", "10", "anullsrc=r=48000:cl=stereo[a]", {}, "2024-05-18",
                          {"-timecode", "12:00:05:00"});
  const std::string datum = "is the camera's date right?";
  struct Fall {
    const char* name;
    std::vector<Entry> log;
    std::filesystem::path karte;
    const char* label;
    std::vector<std::string> erwartet;  // after the start
  };
  for (const auto& fall : {
           Fall{"sound of another day only", {eintrag(spaeter, {"REC019.WAV"}), kamera_eintrag()}, kamera_,
                "Ilvy Card 01", {"Sound sync for Ilvy \u00b7 Card 01: 4 clips not synced \u2013 no sound of their day is in yet"}},
           Fall{"one clip synced, one of a day without sound", {rekorder_eintrag(), eintrag(zweite, {"A.mov", "F.mov"})},
                zweite, "Ilvy Card 02",
                {"Sound sync for Ilvy \u00b7 Card 02: 1 clip not synced \u2013 no sound of its day is in yet",
                 "Sound sync for Ilvy \u00b7 Card 02: 1 clip synced with sound (1 by waveform)"}},
           Fall{"a camera clock a day off, no sound of the day it claims",
                {rekorder_eintrag(), eintrag(dritte, {"G_uhr_falsch.mov"})}, dritte, "Ilvy Card 03",
                {"Sound sync for Ilvy \u00b7 Card 03: 1 clip not synced \u2013 no sound of its day is in yet"}},
           Fall{"a camera clock a day off, the sound of the day it claims in",
                {rekorder_eintrag(), eintrag(nachmittag, {"REC018.WAV"}), eintrag(dritte, {"G_uhr_falsch.mov"})},
                dritte, "Ilvy Card 03",
                {"Sound sync for Ilvy \u00b7 Card 03: 1 clip meets a sound file of another day by timecode \u2013 not "
                 "synced; " + datum}},
           // The recorder card of the day before the camera card's: the camera card's clips are named.
           Fall{"a recorder card of another day after the camera card",
                {kamera_eintrag(), eintrag(nachmittag, {"REC018.WAV"})}, nachmittag, "Ton Card 03",
                {"Sound sync for Ilvy \u00b7 Card 01: 4 clips not synced \u2013 no sound of their day is in yet"}},
           // The clock off and the recorder after it: the camera card is named, once.
           Fall{"a recorder card after a camera clock a day off",
                {eintrag(nachmittag, {"REC018.WAV"}), eintrag(dritte, {"G_uhr_falsch.mov"}), rekorder_eintrag()},
                rekorder_, "Ton Card 01",
                {"Sound sync for Ilvy \u00b7 Card 03: 1 clip meets a sound file of another day by timecode \u2013 not "
                 "synced; " + datum}},
       }) {
    SCOPED_TRACE(fall.name);
    eintraege_ = fall.log;
    aufzeichnung_.ereignisse.clear();
    std::filesystem::remove_all(daten_ / "Tonsync");
    lauf(fall.karte, fall.label, false);
    std::vector<std::string> erwartet{fmt::format("Syncing sound to picture for {} \u2026", angezeigt(fall.label))};
    erwartet.insert(erwartet.end(), fall.erwartet.begin(), fall.erwartet.end());
    EXPECT_EQ(meldungen(), erwartet);
  }
}

// A clip of the next day at a time of day inside the recording, with sound
// of its own: its timecode alone, against the days, doesn't pair it.
TEST_F(TonSyncLauf, ATimecodeMatchTheDaysDisagreeWithNeedsTheSoundToConfirmIt) {
  auto zweite = wurzel_ / "Harbour/Ilvy/Ilvy_Card 02";
  const auto& m = test::ton_medien();
  test::kameraclip_machen(zweite / "G_naechster_tag.mov", "10",
                          "anoisesrc=d=10:c=pink:r=48000:a=0.5:seed=3," + test::rauschen_pegel + "[a]", {},
                          "2024-05-18", {"-timecode", "12:00:05:00"});
  test::kameraclip_machen(zweite / "H_naechster_tag.mov", "10", "[1:a]atrim=start=5,asetpts=PTS-STARTPTS[a]",
                          m.rekorder, "2024-05-18", {"-timecode", "12:00:05:00"});
  eintraege_ = {rekorder_eintrag(), eintrag(zweite, {"G_naechster_tag.mov", "H_naechster_tag.mov"})};
  lauf(zweite, "Ilvy Card 02", false);
  EXPECT_EQ(meldungen(), (std::vector<std::string>{
                             "Syncing sound to picture for Ilvy \u00b7 Card 02 \u2026",
                             "Sound sync for Ilvy \u00b7 Card 02: 1 clip not synced \u2013 no sound of its day is in yet",
                             "Sound sync for Ilvy \u00b7 Card 02: 1 clip synced with sound (1 by timecode)"}));
  EXPECT_EQ(notizen(), (std::vector<std::string>{"H_naechster_tag.mov \u00b7 timecode", "", "REC001.WAV \u00b7 timecode"}));
}

}  // namespace
}  // namespace ovrel
