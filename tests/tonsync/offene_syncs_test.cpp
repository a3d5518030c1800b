/*
 * Checks the store of syncs cut short and the taking up of such a sync when the program starts.
 * Records are kept with merken, read back through alle and dropped by card folder with vergessen.
 * A record that is damaged, that fails its checksum, that holds a relative folder or that sits
 * under a file name other than its own key is left out. ton_sync_nachholen finishes a stored sync
 * over the card log, writes its XML and empties the store.
 */
#include "tonsync/offene_syncs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "aufzeichnung.h"
#include "temp_ordner.h"
#include "ton_medien.h"
#include "tonsync/gepruefter_text.h"
#include "tonsync/ton_sync.h"

namespace ovrel {
namespace {

// The store gives back what was kept, in card folder order, and leaves out a
// damaged record, one of another kind and one under another card's key.
TEST(OffeneSyncs, TheStoreGivesBackWhatWasKeptAndNothingDamaged) {
  test::TempOrdner daten;
  OffeneSyncs offen(daten / "Offen", system_dateisystem());
  EXPECT_TRUE(offen.alle().empty());
  const OffenerSync b{"Harbour", true, "/m/Harbour/Ilvy/Ilvy_Card 02", "Ilvy Card 02", "/v/Harbour"};
  const OffenerSync a{"Harbour", false, "/m/Harbour/Ilvy/Ilvy_Card 01", "Ilvy Card 01", "/v/Harbour"};
  offen.merken(b);
  offen.merken(a);
  // b was kept first, yet alle returns a before b: records come back ordered by card folder, and
  // Card 01 sorts before Card 02.
  EXPECT_EQ(offen.alle(), (std::vector<OffenerSync>{a, b}));
  offen.vergessen(a.kartenordner);
  EXPECT_EQ(offen.alle(), std::vector<OffenerSync>{b});

  struct Fall {
    const char* name;
    std::string text;
  };
  // The relative-folder text gets a valid checksum from mit_pruefsumme, so only the relative card
  // folder can be the reason it is rejected.
  for (const auto& fall : {Fall{"not JSON", "{\"xxh3\""},
                           Fall{"its sum changed", ""},
                           Fall{"a relative folder", R"({"art":"ovrel sound-sync pending","production":"H",)"
                                                     R"("schnitt_xml":true,"kartenordner":"m/K","kartenlabel":"K",)"
                                                     R"("ausgabe_ordner":"/v"})"}}) {
    SCOPED_TRACE(fall.name);
    offen.merken(b);
    for (const auto& d : std::filesystem::directory_iterator(daten / "Offen")) {
      auto text = test::lesen(d.path());
      if (fall.text.empty())
        text[text.find("Ilvy Card 02") + 10] = '3';
      else if (fall.text.starts_with("{\"art\""))
        text = mit_pruefsumme(fall.text);
      else
        text = fall.text;
      std::ofstream(d.path(), std::ios::binary | std::ios::trunc) << text;
    }
    EXPECT_TRUE(offen.alle().empty());
  }
  // A record under another card's key is not taken.
  offen.merken(b);
  // The record's content is left intact and only its file name changes, so a rejection can come
  // only from the name not matching the card's key.
  for (const auto& d : std::filesystem::directory_iterator(daten / "Offen"))
    std::filesystem::rename(d.path(), daten / "Offen" / "0000000000000000.json");
  EXPECT_TRUE(offen.alle().empty());
}

// The program's start takes up a sync cut short: the card's synced XML is
// written, its clips noted, and the sync is no longer open.
TEST(OffeneSyncs, TheStartTakesUpASyncCutShort) {
  const auto& m = test::ton_medien();
  test::TempOrdner wurzel, daten, videos;
  auto rekorder = wurzel / "Harbour/Ton/Ton_Card 01", kamera = wurzel / "Harbour/Ilvy/Ilvy_Card 01";
  std::filesystem::create_directories(rekorder);
  std::filesystem::create_directories(kamera);
  std::filesystem::create_hard_link(m.rekorder, rekorder / "REC001.WAV");
  std::filesystem::create_hard_link(m.timecode, kamera / "C.mov");
  auto eintrag = [](const std::filesystem::path& ordner, std::string clip) {
    Entry e;
    e.production = "Harbour";
    e.dest_a = ordner.string();
    e.status = Kartenstatus::verifiziert();
    e.clips.push_back(Clip{.name = std::move(clip), .dauer = 1});
    return e;
  };
  Nachgeladen<Logbuch> log;
  log.setzen(std::vector<Entry>{eintrag(rekorder, "REC001.WAV"), eintrag(kamera, "C.mov")});
  OffeneSyncs offen(daten / "Tonsync/Offen", system_dateisystem());
  // The camera card is stored as cut short, while its log entry has no note yet.
  offen.merken({"Harbour", true, kamera, "Ilvy Card 01", videos / "Harbour"});

  test::Aufzeichnung aufzeichnung;
  ton_sync_nachholen({log, daten / "log.json"}, aufzeichnung, system_dateisystem());
  // Two events are expected, the start notice and the outcome.
  ASSERT_EQ(aufzeichnung.ereignisse.size(), 2u);
  EXPECT_EQ(aufzeichnung.ereignisse.back().second["message"],
            "Sound sync for Ilvy \u00b7 Card 01: 1 clip synced with sound (1 by timecode) \u00b7 XML for Premiere and "
            "Resolve in Videos \u203a ovrel");
  EXPECT_TRUE(std::filesystem::exists(videos / "Harbour/Harbour \u2013 Synced \u00b7 Ilvy Card 01.xml"));
  // The second log entry is the camera card, whose single clip is now noted with the recorder's
  // file.
  EXPECT_EQ(log.kopie()[1].clips[0].sync, "REC001.WAV \u00b7 timecode");
  EXPECT_TRUE(offen.alle().empty());
}

}  // namespace
}  // namespace ovrel
