#include "app/kartenfluss/karten_thread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "app/einrichten.h"
#include "app/befehle/kameras.h"
#include "app/befehle/zustand.h"
#include "app/karten_sicht.h"
#include "app/kartenfluss/ordner_sichern.h"
#include "app/programm_ende.h"
#include "app/programm_faeden.h"
#include "app/projekt_liste.h"
#include "detect/kamera.h"
#include "dateiwaechter.h"
#include "fehler_dateisystem.h"
#include "grossblindes_dateisystem.h"
#include "app/karten_fixture.h"
#include "log/jetzt_text.h"
#include "log/log_datei.h"
#include "log/log_journal.h"
#include "mhl/mhl_generation.h"
#include "platform/dateisystem_huelle.h"
#include "unlesbare_felder.h"

namespace ovrel {
namespace {

using namespace test;

std::vector<fs::path> relative_dateien(const fs::path& wurzel) {
  std::vector<fs::path> aus;
  for (auto it = fs::recursive_directory_iterator(wurzel); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && it->path().filename() != "lost+found") aus.push_back(it->path().lexically_relative(wurzel));
  std::sort(aus.begin(), aus.end());
  return aus;
}

TEST_F(KartenTest, FreshCardRunsThroughToBothDrives) {
  kamera_karte();
  name_geben("Ilvy");
  test::Dateiwaechter log_schreiben(daten.pfad());
  ASSERT_TRUE(log_schreiben.ok());
  sichern(karte.ziel());
  // The running entry, the finished entry, and the entry with its clips, in
  // that order; a save the log's writer finds replaced by the next one while
  // it waits is left out.
  EXPECT_GE(log_schreiben.geschrieben("log.json"), 1);
  EXPECT_LE(log_schreiben.geschrieben("log.json"), 3);

  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "copying", "done"}));
  auto card_id = ereignisse("card_id");
  ASSERT_EQ(card_id.size(), 1u);
  auto fp = card_id[0]["fingerprint"].get<std::string>();
  const auto kachel = card_id[0]["to"].get<std::string>();
  EXPECT_EQ(card_id[0]["from"], "vol:" + karte.ziel().string());
  EXPECT_EQ(fp.size(), 16u);
  // The card's own tile: its layout and the number of its record.
  EXPECT_EQ(kachel.substr(0, 17), fp + "-");
  // Order: the "vol:" tile first, then card_id, then the card's own tiles.
  ASSERT_GE(fenster.ereignisse.size(), 3u);
  EXPECT_EQ(fenster.ereignisse[0].first, "card");
  EXPECT_EQ(fenster.ereignisse[0].second["id"], "vol:" + karte.ziel().string());
  EXPECT_EQ(fenster.ereignisse[0].second["message"], "Reading card \u2026");
  EXPECT_FALSE(fenster.ereignisse[0].second.contains("fingerprint"));
  EXPECT_EQ(fenster.ereignisse[1].first, "card_id");
  for (std::size_t i = 2; i < fenster.ereignisse.size(); ++i) {
    if (fenster.ereignisse[i].first == "card") {
      EXPECT_EQ(fenster.ereignisse[i].second["id"], kachel);
      EXPECT_EQ(fenster.ereignisse[i].second["fingerprint"], fp);
    }
  }

  // The final tile showed its clips being read on the page, then its message again.
  auto karten = ereignisse("card");
  auto fertig = std::find_if(karten.begin(), karten.end(), [](auto& k) { return k["state"] == "done"; });
  ASSERT_NE(fertig, karten.end());
  ASSERT_LT(fertig + 1, karten.end());
  EXPECT_EQ(fertig[1]["state"], "done");
  EXPECT_EQ(fertig[1]["message"], "Reading clips \u2026 0 of 2");
  EXPECT_EQ(fertig[1]["progress"], 0.0);
  EXPECT_EQ(karten.back()["message"], (*fertig)["message"]);

  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "done");
  EXPECT_EQ(ende["operator"], "Ilvy");
  EXPECT_EQ(ende["card_no"], 1);
  EXPECT_EQ(ende["progress"], 1.0);
  EXPECT_EQ(ende["volume"], "CARD");
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(" \u00b7 verified on both drives"))
      << ende["message"];
  EXPECT_TRUE(ende["message"].get<std::string>().starts_with("2 files \u00b7 ")) << ende["message"];

  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
  for (const auto& ziel : {a, b}) {
    for (const auto& rel : relative_dateien(karte.ziel())) EXPECT_TRUE(gleich(karte.ziel() / rel, ziel / rel)) << rel;
    auto generationen = mhl_generationen(system_dateisystem(), ziel);
    ASSERT_EQ(generationen.size(), 1u) << ziel;
    EXPECT_TRUE(generationen[0].filename().string().starts_with("0001_Ilvy_Card 01_"));
    auto xsd = xmllint(generationen[0], "ASCMHL.xsd");
    EXPECT_EQ(xsd.status, 0) << xsd.text;
    auto kette = xmllint(ziel / "ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd");
    EXPECT_EQ(kette.status, 0) << kette.text;
    auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
    EXPECT_EQ(pruefung.status, 0) << pruefung.text;
    EXPECT_TRUE(fs::exists(ziel / "Ilvy_Card 01 certificate.html"));
    EXPECT_FALSE(fs::exists(ziel / "Ilvy_Card 01.sha1"));
    for (const char* befehl : {"md5sum -c --strict 'Ilvy_Card 01/Ilvy_Card 01.md5'",
                               "xxhsum -c 'Ilvy_Card 01/Ilvy_Card 01.xxh64'"}) {
      auto r = ausfuehren("cd " + shell_wort(ziel.parent_path().string()) + " && " + befehl);
      EXPECT_EQ(r.status, 0) << befehl << ": " << r.text;
    }
    // The reference tool, with every chosen format on a copy, finds every file verified.
    // (Without the shared materials, outside CI, it is left out.)
    TempOrdner kopie;
    ASSERT_EQ(ausfuehren("cp -a " + shell_wort(ziel.string()) + " " + shell_wort((kopie / "k").string())).status, 0);
    const bool mit_werkzeug = materialien_da() || unter_ci();
    for (const char* format : {"xxh3", "md5", "xxh64"}) {
      if (!mit_werkzeug) break;
      auto r = ascmhl(fmt::format("create -h {} {}", format, shell_wort((kopie / "k").string())), "ascmhl");
      EXPECT_EQ(r.status, 0) << format << ": " << r.text;
      auto neueste = mhl_generationen(system_dateisystem(), kopie / "k").back();
      auto text = lesen(neueste);
      for (const auto& rel : relative_dateien(karte.ziel()))
        EXPECT_NE(text.find(rel.string() + "</path>"), std::string::npos) << format << " " << rel;
      EXPECT_EQ(text.find("action=\"failed\""), std::string::npos) << text;
    }
  }

  auto eintraege = log();
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].status, Kartenstatus::verifiziert());
  EXPECT_EQ(eintraege[0].fingerprint, fp);
  EXPECT_EQ(eintraege[0].folder, "Ilvy/Ilvy_Card 01");
  EXPECT_EQ(eintraege[0].files, 2u);
  EXPECT_EQ(eintraege[0].clips.size(), 2u);
  EXPECT_EQ(eintraege[0].backups, std::vector<std::string>{b.string()});
  EXPECT_NE(lesen(daten / "log.json").find("\"Verifiziert\""), std::string::npos);
  EXPECT_TRUE(test::laufend(*app).empty());
  ASSERT_EQ(mitteilungen.size(), 1u);
  EXPECT_EQ(mitteilungen[0].titel, "Ilvy \u00b7 Card 01 verified");
  // The companion link saw every tile but the clips' reading, final flags as the states say.
  ASSERT_EQ(kacheln.size(), karten_ohne_clips().size());
  EXPECT_GT(ereignisse("card").size(), kacheln.size());
  EXPECT_FALSE(kacheln.front().second);
  EXPECT_TRUE(kacheln.back().second);
  EXPECT_EQ(kacheln.back().first["zustand"], "done");
  EXPECT_TRUE(app->kopier_sperre.try_lock());
  app->kopier_sperre.unlock();
}

// Two names that differ only in a byte that isn't UTF-8, with other
// contents: the card saved once is already saved on its next insert.
TEST_F(KartenTest, NamesThatDifferOnlyWhereTheyArentUtf8AreTwoFilesOfTheSavedCard) {
  kamera_karte();
  name_geben("Ilvy");
  for (const char* name : {"caf\xE9.MOV", "caf\xE8.MOV"})
    std::ofstream(karte.ziel() / "DCIM" / name, std::ios::binary) << std::string(10000, name[3]);
  sichern(karte.ziel());
  // Verified, the two names left out of the ASC MHL, which holds only UTF-8 names.
  ASSERT_EQ(letzte_karte()["state"], "warn") << letzte_karte();
  EXPECT_NE(letzte_karte()["message"].get<std::string>().find("verified on both drives"), std::string::npos);
  for (const char* name : {"caf\xE9.MOV", "caf\xE8.MOV"})
    EXPECT_TRUE(gleich(karte.ziel() / "DCIM" / name, haupt.ziel() / "Test/Ilvy/Ilvy_Card 01/DCIM" / name));
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  EXPECT_EQ(letzte_karte()["message"],
            fmt::format("Already saved on {} \u2192 Ilvy/Ilvy_Card 01", log()[0].finished));
  EXPECT_EQ(log().size(), 1u);
}

TEST_F(KartenTest, SameCardAgainIsAlreadySavedAndEjected) {
  ASSERT_NO_FATAL_FAILURE(gesichert_dann_auswerfen_an());
  sichern(karte.ziel());
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "dupe", "dupe"}));
  auto ende = letzte_karte();
  EXPECT_TRUE(ende["message"].get<std::string>().starts_with("Already saved on ")) << ende;
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(" \u2192 Ilvy/Ilvy_Card 01 \u00b7 card ejected")) << ende;
  EXPECT_EQ(ausgeworfen, std::vector<fs::path>{karte.ziel()});
  EXPECT_EQ(log().size(), 1u);

  // With the saved folder gone from the backup, the card is saved again.
  fs::remove_all(backup.ziel() / "Test/Ilvy/Ilvy_Card 01");
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 2);
}

// Its earlier copies were read back through a cache, not from their medium:
// the card isn't saved, so it stays in its reader, eject on or not.
TEST_F(KartenTest, SameCardAgainWhoseCopiesWerentVerifiedOnTheMediumIsNotEjected) {
  ASSERT_NO_FATAL_FAILURE(gesichert_dann_auswerfen_an());
  {
    auto entries = app->entries.sperren();
    entries->aendern(entries->size() - 1, [&](Entry& e) {
      e.warnung = fmt::format("{} on {}", nicht_auf_medium_anfang, backup.ziel().string());
    });
  }
  sichern(karte.ziel());
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "dupe"}));
  auto ende = letzte_karte();
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(", but not verified on the medium")) << ende;
  EXPECT_EQ(ende["reason"], "cache") << ende;
  EXPECT_TRUE(ausgeworfen.empty());
  EXPECT_EQ(log().size(), 1u);
}

// Makes the newest run look like a copy cut off midway: its running entry
// turned into an error at start, no documents or history in its card folders.
void als_unterbrochen(AppState& app, const std::vector<fs::path>& kartenordner) {
  for (const auto& ziel : kartenordner) {
    fs::remove_all(ziel / "ascmhl");
    for (const auto& e : fs::directory_iterator(ziel))
      if (e.is_regular_file()) fs::remove(e.path());
  }
  auto entries = app.entries.sperren();
  entries->aendern(entries->size() - 1,
                   [](Entry& e) { e.status = Kartenstatus::fehler(std::string(unterbrochen_meldung)); });
}

TEST_F(KartenTest, InterruptedCopyResumesInItsFolderAndRewritesOnlyUnfinishedFiles) {
  kamera_karte();
  name_geben("Ilvy");
  sichern(karte.ziel());
  // Make the run look like a copy cut off midway, one copy cut short.
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
  als_unterbrochen(*app, {a, b});
  fs::resize_file(b / "DCIM/100MEDIA/C0002.MP4", 100);
  auto fertig_vorher = fs::last_write_time(a / "DCIM/100MEDIA/C0001.MP4");
  fenster.ereignisse.clear();
  sichern(karte.ziel());

  auto copying = ereignisse("card");
  auto erstes_kopieren = std::find_if(copying.begin(), copying.end(), [](auto& d) { return d["state"] == "copying"; });
  ASSERT_NE(erstes_kopieren, copying.end());
  EXPECT_EQ((*erstes_kopieren)["message"], "Resuming \u2013 copying and verifying \u2026");
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  EXPECT_EQ(fs::last_write_time(a / "DCIM/100MEDIA/C0001.MP4"), fertig_vorher);
  EXPECT_TRUE(gleich(karte.ziel() / "DCIM/100MEDIA/C0002.MP4", b / "DCIM/100MEDIA/C0002.MP4"));
  EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
  auto eintraege = log();
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].status, Kartenstatus::verifiziert());
}

// Killed after the documents were written and before the card log was saved:
// the entry comes back interrupted, the resume keeps the generation, the
// certificate and the lists it wrote and ends done. Documents of another
// copy are never taken for its own.
TEST_F(KartenTest, KilledBetweenDocumentsAndLogSaveResumesToDone) {
  kamera_karte();
  name_geben("Ilvy");
  sichern(karte.ziel());
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const std::string zertifikat = lesen(a / "Ilvy_Card 01 certificate.html");
  // The backup was cut off between its two lists.
  fs::remove(b / "Ilvy_Card 01.xxh64");
  auto unterbrechen = [&] {
    auto entries = app->entries.sperren();
    entries->aendern(entries->size() - 1,
                     [](Entry& e) { e.status = Kartenstatus::fehler(std::string(unterbrochen_meldung)); });
  };
  unterbrechen();
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  for (const auto& ziel : {a, b}) {
    EXPECT_EQ(mhl_generationen(system_dateisystem(), ziel).size(), 1u) << ziel;
    auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
    EXPECT_EQ(pruefung.status, 0) << pruefung.text;
  }
  EXPECT_EQ(lesen(a / "Ilvy_Card 01 certificate.html"), zertifikat);
  auto r = ausfuehren("cd " + shell_wort(b.parent_path().string()) + " && xxhsum -c 'Ilvy_Card 01/Ilvy_Card 01.xxh64'");
  EXPECT_EQ(r.status, 0) << r.text;
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());

  // A certificate that names another generation is not this copy's.
  fs::remove(b / "Ilvy_Card 01 certificate.html");
  std::ofstream(b / "Ilvy_Card 01 certificate.html") << "<html>another copy</html>";
  unterbrechen();
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "warn") << letzte_karte();
  EXPECT_NE(letzte_karte()["message"].get<std::string>().find(
                "Couldn't write the offload certificate to " + b.string() +
                ": a file named Ilvy_Card 01 certificate.html already exists"),
            std::string::npos)
      << letzte_karte();
  EXPECT_EQ(lesen(b / "Ilvy_Card 01 certificate.html"), "<html>another copy</html>");

  // A certificate the crash cut off, though it names the generation, is this
  // program's own torn page: the run writes it whole (with a generation of
  // its own) and ends done.
  const std::string abgeschnitten = zertifikat.substr(0, zertifikat.size() - 40);
  ASSERT_NE(abgeschnitten.find("MHL C4 ID"), std::string::npos);
  fs::remove(b / "Ilvy_Card 01 certificate.html");
  std::ofstream(b / "Ilvy_Card 01 certificate.html") << abgeschnitten;
  unterbrechen();
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  const std::string neu = lesen(b / "Ilvy_Card 01 certificate.html");
  EXPECT_TRUE(neu.ends_with("</html>")) << neu;
  const auto neueste = mhl_neueste_generation(system_dateisystem(), b);
  ASSERT_TRUE(neueste);
  EXPECT_NE(neu.find(neueste->filename().string()), std::string::npos);
  for (const auto& g : mhl_generationen(system_dateisystem(), b)) {
    auto xsd = xmllint(g, "ASCMHL.xsd");
    EXPECT_EQ(xsd.status, 0) << xsd.text;
  }
  auto pruefung = ascmhl("verify " + shell_wort(b.string()));
  EXPECT_EQ(pruefung.status, 0) << pruefung.text;
}

// An operator name near the limit of a file name: the names are shortened,
// the card number stays, and the second card gets its own folder.
TEST_F(KartenTest, ALongOperatorNameGetsCardsOneAndTwo) {
  kamera_karte();
  const std::string name(250, 'O');
  name_geben(name);
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  fs::remove_all(backup.ziel() / "Test");
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 2);
  for (const auto& e : fs::recursive_directory_iterator(haupt.ziel()))
    EXPECT_LE(e.path().filename().string().size(), 255u) << e.path();
  const fs::path operator_ordner = haupt.ziel() / "Test" / std::string(225, 'O');
  for (const char* karte_nr : {"01", "02"}) {
    const std::string ordnername = std::string(209, 'O') + "_Card " + karte_nr;
    EXPECT_TRUE(fs::exists(operator_ordner / ordnername / (ordnername + " certificate.html"))) << karte_nr;
    EXPECT_EQ(mhl_generationen(system_dateisystem(), operator_ordner / ordnername).size(), 1u) << karte_nr;
  }
}

// A card saved before comes back with a new clip; its second folder is cut
// off midway and the card goes in again: the resume keeps the answer the
// second folder was started with.
class FortsetzungTest : public KartenTest {
 protected:
  void zweiten_ordner_fortsetzen(bool nur_neue) {
    kamera_karte();
    name_geben("Ilvy");
    sichern(karte.ziel());
    ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    const fs::path neu = karte.ziel() / "DCIM/100MEDIA/C0003.MP4";
    clip_machen(neu);
    tags_setzen(neu, {"-Model=FX6", "-SerialNumber=4012345"});
    test::antwort_setzen(*app, karte.ziel(), nur_neue);
    sichern(karte.ziel());
    ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 02";
    const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 02";
    als_unterbrochen(*app, {a, b});
    fs::resize_file(b / "DCIM/100MEDIA/C0003.MP4", 100);
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    auto ende = letzte_karte();
    ASSERT_EQ(ende["state"], "done") << ende;
    EXPECT_EQ(ende["card_no"], 2);
    EXPECT_EQ(ende["message"].get<std::string>().starts_with("New clips only (continues Ilvy_Card 01)"), nur_neue)
        << ende;
    for (const auto& ziel : {a, b}) {
      EXPECT_TRUE(gleich(neu, ziel / "DCIM/100MEDIA/C0003.MP4"));
      EXPECT_EQ(fs::exists(ziel / "DCIM/100MEDIA/C0001.MP4"), !nur_neue);
      EXPECT_EQ(fs::exists(ziel / "DCIM/100MEDIA/C0002.MP4"), !nur_neue);
    }
    EXPECT_EQ(log().back().files, nur_neue ? 1u : 3u);
    EXPECT_EQ(log().back().status, Kartenstatus::verifiziert());
  }
};

TEST_F(FortsetzungTest, AnInterruptedOnlyNewClipsFolderResumesWithOnlyTheNewClips) { zweiten_ordner_fortsetzen(true); }

TEST_F(FortsetzungTest, AnInterruptedWholeCardFolderResumesWithTheWholeCard) { zweiten_ordner_fortsetzen(false); }

TEST_F(KartenTest, UnknownDeviceParksWithItsLabel) {
  kamera_karte();
  sichern(karte.ziel());
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "unknown"}));
  auto frage = ereignisse("unknown_camera");
  ASSERT_EQ(frage.size(), 1u);
  EXPECT_EQ(frage[0]["key"], "SN:4012345");
  EXPECT_EQ(frage[0]["audio"], false);
  EXPECT_EQ(frage[0]["volume"], karte.ziel().string());
  // The volume is named, by label and size, so that a drive is told from a card.
  EXPECT_EQ(frage[0]["laufwerk"], "CARD");
  EXPECT_EQ(frage[0]["groesse"], fs::space(karte.ziel()).capacity);
  EXPECT_EQ(letzte_karte()["message"], frage[0]["label"]);
  EXPECT_TRUE(test::laufend(*app).contains(karte.ziel()));
  ASSERT_EQ(mitteilungen.size(), 1u);
  EXPECT_EQ(mitteilungen[0].titel, "New camera");
  EXPECT_TRUE(mitteilungen[0].text.ends_with(" \u2013 who shoots with it?"));
  EXPECT_EQ(app->registry.kopie().labels.at("SN:4012345"), frage[0]["label"]);
  EXPECT_TRUE(log().empty());
}

// A sound recorder is asked for as one and kept as one: the drawer's list
// says so after a restart too.
TEST_F(KartenTest, AnUnknownRecorderIsKeptAsARecorder) {
  test::bwf_machen(karte.ziel() / "ZOOM0001/ZOOM0001_Tr1.WAV", "ZOOM F8n", "USZOO000012345678123456789012345", "0");
  sichern(karte.ziel());
  auto frage = ereignisse("unknown_camera");
  ASSERT_EQ(frage.size(), 1u);
  EXPECT_EQ(frage[0]["audio"], true);
  EXPECT_TRUE(mitteilungen.at(0).text.ends_with(" \u2013 who records sound with it?"));
  update_camera(*app, "SN:12345678", std::string("Sound"));
  EXPECT_EQ(list_cameras(*app), (std::vector<KameraEintrag>{{"SN:12345678", "ZOOM F8n · SN 12345678", "Sound", true}}));
  auto gespeichert = registry_lesen(lesen(app->registry_pfad()));
  ASSERT_TRUE(gespeichert) << gespeichert.error();
  EXPECT_EQ(gespeichert->rekorder, std::set<std::string>{"SN:12345678"});
}

TEST_F(KartenTest, WithoutProjectTheCardParksInChooseOnce) {
  kamera_karte();
  app->projekt_offen.setzen(false);
  sichern(karte.ziel());
  EXPECT_EQ(zustaende(), std::vector<std::string>{"choose"});
  EXPECT_EQ(letzte_karte()["message"], "Choose a project for this card");
  auto wahl = ereignisse("projekt_waehlen");
  ASSERT_EQ(wahl.size(), 1u);
  EXPECT_EQ(wahl[0], (nlohmann::json{{"label", "CARD"}, {"volume", karte.ziel().string()}}));
  EXPECT_TRUE(test::wartend(*app, KartenZustand::wartet_auf_projekt).contains(karte.ziel()));
  EXPECT_TRUE(test::laufend(*app).contains(karte.ziel()));

  fenster.ereignisse.clear();
  app->projekt_offen.setzen(true);
  app->bestaetigt.setzen(false);
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["message"], "Waiting \u2013 confirm the project settings");
  EXPECT_TRUE(ereignisse("projekt_waehlen").empty());
}

TEST_F(KartenTest, MissingDriveLeavesLaufendBeforeItWaits) {
  kamera_karte();
  auto c = app->config.kopie();
  c.backups = {backup.ziel() / "nicht da"};
  app->config.setzen(c);
  sichern(karte.ziel());
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error");
  EXPECT_TRUE(ende["message"].get<std::string>().starts_with("Waiting \u2013 ")) << ende;
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(". Connect the drive; the card starts by itself.")) << ende;
  EXPECT_EQ(ende["reason"], "drive") << "it waits: no failure";
  EXPECT_FALSE(test::laufend(*app).contains(karte.ziel()));
  EXPECT_TRUE(test::wartend(*app, KartenZustand::wartet_auf_platte).contains(karte.ziel()));
  ASSERT_EQ(mitteilungen.size(), 1u);
  EXPECT_EQ(mitteilungen[0].titel, "Drive missing");

  fenster.ereignisse.clear();
  c.backups = {backup.ziel()};
  c.production = " ";
  app->config.setzen(c);
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["message"], "Settings: Please name the production");
  EXPECT_FALSE(test::laufend(*app).contains(karte.ziel()));
}

// Everything below a folder, as relative paths.
std::vector<std::string> inhalt(const fs::path& ordner) {
  std::vector<std::string> aus;
  for (auto it = fs::recursive_directory_iterator(ordner); it != fs::recursive_directory_iterator(); ++it)
    aus.push_back(it->path().lexically_relative(ordner).string());
  std::sort(aus.begin(), aus.end());
  return aus;
}

// A drive unmounted with its mount folder left is missing, not a folder to
// copy into: the card waits and nothing lands on the system disk; with the
// drive back the card is saved there.
TEST_F(KartenTest, AnUnmountedDriveIsMissingNotItsMountFolder) {
  kamera_karte();
  name_geben("Ilvy");
  // The drives recorded as the project's, as setting up a project does.
  Config c = app->config.kopie();
  kennungen_erneuern(c, false, system_laufwerke(), system_dateisystem());
  ASSERT_EQ(c.dateisysteme.size(), 2u);
  // With their labels, as read from the drives themselves.
  EXPECT_EQ(c.etiketten, (Kennungen{{haupt.ziel().string(), "MAIN"}, {backup.ziel().string(), "BACKUP"}}));
  app->config.setzen(c);
  for (TestMount* laufwerk : {&backup, &haupt}) {
    const std::string label = laufwerk == &haupt ? "MAIN" : "BACKUP";
    SCOPED_TRACE(label);
    fenster.ereignisse.clear();
    mitteilungen.clear();
    ASSERT_TRUE(laufwerk->abhaengen()) << laufwerk->fehler();
    sichern(karte.ziel());
    // The unplugged drive is named by its label; the folder it left beside it.
    EXPECT_EQ(letzte_karte()["message"], "Waiting \u2013 " + laufwerk->ziel().string() + " is not reachable. Connect " +
                                             label + "; the card starts by itself.");
    ASSERT_EQ(mitteilungen.size(), 1u);
    EXPECT_EQ(mitteilungen[0].titel, "Drive missing");
    EXPECT_EQ(mitteilungen[0].text, "CARD waits: " + laufwerk->ziel().string() + " is not reachable \u2013 connect " +
                                        label);
    EXPECT_TRUE(test::wartend(*app, KartenZustand::wartet_auf_platte).contains(karte.ziel()));
    EXPECT_TRUE(inhalt(laufwerk->ziel()).empty()) << "written onto the system disk";
    EXPECT_TRUE(log().empty());
    app->karten.sperren()->karten.clear();
    ASSERT_TRUE(laufwerk->einhaengen()) << laufwerk->fehler();
  }
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  for (TestMount* laufwerk : {&haupt, &backup})
    EXPECT_EQ(fs::file_size(laufwerk->ziel() / "Test/Ilvy/Ilvy_Card 01/DCIM/100MEDIA/C0001.MP4"),
              fs::file_size(karte.ziel() / "DCIM/100MEDIA/C0001.MP4"));
}

// A drive mounted read-only waits as an unplugged one: the card is parked
// before it is read, its tile says why and nothing is written on any drive;
// made writable again, the card is saved.
TEST_F(KartenTest, AReadOnlyDriveParksTheCardUntilItCanBeWritten) {
  kamera_karte();
  name_geben("Ilvy");
  for (TestMount* laufwerk : {&backup, &haupt}) {
    SCOPED_TRACE(laufwerk->ziel().string());
    fenster.ereignisse.clear();
    mitteilungen.clear();
    ASSERT_EQ(test::ausfuehren("mount -o remount,ro " + test::shell_wort(laufwerk->ziel().string())).status, 0);
    sichern(karte.ziel());
    test::ausfuehren("mount -o remount,rw " + test::shell_wort(laufwerk->ziel().string()));
    const std::string grund = "ovrel can't write to " + laufwerk->ziel().string() + " (Read-only file system)";
    auto ende = letzte_karte();
    EXPECT_EQ(ende["state"], "error");
    EXPECT_EQ(ende["message"], "Waiting \u2013 " + grund + ". Make the drive writable again; the card starts by itself.");
    EXPECT_EQ(ende["reason"], "drive") << "it waits: no failure";
    EXPECT_EQ(zustaende(), std::vector<std::string>{"error"}) << "parked before it is read";
    ASSERT_EQ(mitteilungen.size(), 1u);
    EXPECT_EQ(mitteilungen[0].titel, "Drive not writable");
    EXPECT_EQ(mitteilungen[0].text, "CARD waits: " + grund);
    EXPECT_FALSE(test::laufend(*app).contains(karte.ziel()));
    EXPECT_TRUE(test::wartend(*app, KartenZustand::wartet_auf_platte).contains(karte.ziel()));
    for (TestMount* ziel : {&haupt, &backup}) EXPECT_FALSE(fs::exists(ziel->ziel() / "Test")) << "written";
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(app->registry.kopie().counters.empty());
    app->karten.sperren()->karten.clear();
  }
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
}

// Unmounts a drive the moment the card's folder on it is about to be made,
// after the destinations were checked.
class AbhaengenVorDemOrdner : public DateisystemHuelle {
 public:
  AbhaengenVorDemOrdner(TestMount& laufwerk, fs::path kartenordner)
      : DateisystemHuelle(system_dateisystem()), laufwerk_(laufwerk), kartenordner_(std::move(kartenordner)) {}
  // The first folder on the way to the card folder, below the drive's mount point.
  std::expected<void, std::error_code> ordner_neu_anlegen(const fs::path& ordner) override {
    const fs::path darunter = kartenordner_.lexically_relative(ordner);
    if (!darunter.empty() && *darunter.begin() != ".." && ordner != laufwerk_.ziel() && !abgehaengt.exchange(true))
      laufwerk_.abhaengen();
    return innen().ordner_neu_anlegen(ordner);
  }
  std::atomic<bool> abgehaengt{false};

 private:
  TestMount& laufwerk_;
  fs::path kartenordner_;
};

// A drive unmounted between the check of the destinations and the making of
// the card's folders leaves its mount folder on the system disk: the card is
// never copied there nor called verified; it fails as a drive gone, the
// folders it made in the bare mount folder are gone again (the drive mounted
// again finds it as it was), and with the drive back, Retry saves it under
// its number on both drives.
TEST_F(KartenTest, ADriveUnmountedJustBeforeItsCardFolderIsMadeGetsNothingOnTheSystemDisk) {
  kamera_karte();
  name_geben("Ilvy");
  Config c = app->config.kopie();
  kennungen_erneuern(c, false, system_laufwerke(), system_dateisystem());
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
  AbhaengenVorDemOrdner medium(backup, b);
  const auto anfang = app;
  app = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
  app->config.setzen(c);
  app->registry.setzen(anfang->registry.kopie());
  app->projekt_offen.setzen(true);
  app->bestaetigt.setzen(true);

  sichern(karte.ziel());
  ASSERT_TRUE(medium.abgehaengt);
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error") << ende;
  EXPECT_EQ(ende["message"], b.string() + " went away during the copy \u2013 connect its drive again, then Retry (" +
                                 backup.ziel().string() + " is not reachable)");
  EXPECT_EQ(ende["reason"], "removed");
  EXPECT_EQ(inhalt(backup.ziel()), std::vector<std::string>{}) << "left on the system disk";
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].status.art, Kartenstatus::Art::Verifiziert);

  ASSERT_TRUE(backup.einhaengen()) << backup.fehler();
  fenster.ereignisse.clear();
  auto ok = wiederholen(*app, log()[0].fingerprint, [&](const fs::path& quelle) {
    karten_thread(*app, fenster, quelle, hooks);
  });
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  for (const auto& datei : relative_dateien(karte.ziel()))
    for (const fs::path& ziel : {haupt.ziel() / "Test/Ilvy/Ilvy_Card 01", b})
      EXPECT_TRUE(gleich(karte.ziel() / datei, ziel / datei)) << ziel / datei;
  app = anfang;
}

// Two cards' starts that fail side by side: each takes its number (the
// look for its folder holds it until the other has taken one too), then
// making its card folder fails, the start of `zuerst` first and the other's
// once that card has given its number back.
class ZweiStartsScheitern : public DateisystemHuelle {
 public:
  ZweiStartsScheitern() : DateisystemHuelle(system_dateisystem()) {}
  bool existiert(const fs::path& p) override {
    const std::string name = p.filename().string();
    if (scheitern && (name == "Ilvy_Card 01" || name == "Ilvy_Card 02")) {
      std::unique_lock l(mutex_);
      if (angekommen_.insert(name).second) {
        cv_.notify_all();
        cv_.wait_for(l, std::chrono::seconds(30), [&] { return angekommen_.size() == 2; });
        if (name != zuerst)
          cv_.wait_for(l, std::chrono::seconds(30), [&] { return zuerst_fertig; });
      }
    }
    return innen().existiert(p);
  }
  std::expected<void, std::error_code> ordner_neu_anlegen(const fs::path& o) override {
    if (scheitern && o.filename().string().starts_with("Ilvy_Card"))
      return std::unexpected(std::make_error_code(std::errc::read_only_file_system));
    return innen().ordner_neu_anlegen(o);
  }
  // The card whose start fails first has given its number back.
  void erster_fertig() {
    std::lock_guard l(mutex_);
    zuerst_fertig = true;
    cv_.notify_all();
  }
  std::atomic<bool> scheitern{true};
  std::string zuerst;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<std::string> angekommen_;
  bool zuerst_fertig = false;
};

// Two cards of one camera whose starts failed together, whichever failed
// first, and retried in either order: each is saved under the number it had,
// Card 01 for the card that came first and Card 02 for the other.
TEST_F(KartenTest, TwoStartsThatFailedTogetherGetCardsOneAndTwoOnRetry) {
  kamera_karte();
  TempOrdner quellen;
  std::map<std::string, fs::path> karten;  // by the number its first start took
  for (const char* name : {"A", "B"}) {
    fs::create_directories(quellen / name);
    fs::copy(karte.ziel() / "DCIM", quellen / name / "DCIM", fs::copy_options::recursive);
    quellen.datei(std::string(name) + "/DCIM/" + name + ".TXT", name);
  }
  name_geben(quellen / "A", "Ilvy");
  const auto anfang = app;
  struct Fall {
    std::string zuerst;              // the folder whose start fails first
    std::vector<std::string> wieder;  // the order of the retries, by the numbers the starts took
  };
  const Fall faelle[] = {{"Ilvy_Card 01", {"01", "02"}}, {"Ilvy_Card 01", {"02", "01"}},
                         {"Ilvy_Card 02", {"01", "02"}}, {"Ilvy_Card 02", {"02", "01"}}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.zuerst + " fails first, retried " + f.wieder[0] + " first");
    ZweiStartsScheitern medium;
    medium.zuerst = f.zuerst;
    app = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
    app->config.setzen(anfang->config.kopie());
    app->registry.setzen(anfang->registry.kopie());
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    fenster.ereignisse.clear();
    std::map<fs::path, std::thread> laeufe;
    for (const char* name : {"A", "B"})
      laeufe[quellen / name] = std::thread([this, q = quellen / name] { sichern(q, Kartenquelle::KartenOrdner); });
    // The start that fails first gives its number back; then the other fails.
    const auto gehalten = [&] {
      std::size_t n = 0;
      for (const auto& [schluessel, nummern] : app->registry.kopie().zurueck) n += nummern.size();
      return n;
    };
    for (int i = 0; i < 3000 && gehalten() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    medium.erster_fertig();
    std::map<std::string, std::string> nummer_von;  // fingerprint → the number its start took
    std::map<std::string, fs::path> quelle_von;     // fingerprint → source
    for (auto& [quelle, t] : laeufe) t.join();
    for (const auto& k : ereignisse("card")) {
      if (k["state"] != "error" || !k.contains("fingerprint")) continue;
      nummer_von[k["fingerprint"]] = fmt::format("{:02}", k["card_no"].get<int>());
    }
    for (const auto& [fingerprint, herkunft] : app->karten.kopie().herkunft) quelle_von[fingerprint] = herkunft.quelle;
    ASSERT_EQ(nummer_von.size(), 2u);
    std::set<std::string> genommen;
    for (const auto& [fingerprint, nummer] : nummer_von) genommen.insert(nummer);
    ASSERT_EQ(genommen, (std::set<std::string>{"01", "02"})) << "the starts did not fail together";
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(app->registry.kopie().counters.contains("Test/Ilvy")) << "every number was given back";
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 01"));

    medium.scheitern = false;
    for (const std::string& nummer : f.wieder) {
      const auto it = std::ranges::find_if(nummer_von, [&](const auto& p) { return p.second == nummer; });
      fenster.ereignisse.clear();
      auto ok = wiederholen(*app, it->first, [&](const fs::path& quelle) {
        karten_thread(*app, fenster, quelle, hooks);
      });
      ASSERT_TRUE(ok) << ok.error();
      EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
      EXPECT_EQ(fmt::format("{:02}", letzte_karte()["card_no"].get<int>()), nummer);
      const fs::path ordner = haupt.ziel() / "Test/Ilvy" / ("Ilvy_Card " + nummer);
      EXPECT_TRUE(gleich(quelle_von[it->first] / "DCIM/100MEDIA/C0001.MP4", ordner / "DCIM/100MEDIA/C0001.MP4"))
          << ordner;
    }
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 03"));
    app = anfang;
    fs::remove_all(haupt.ziel() / "Test");
    fs::remove_all(backup.ziel() / "Test");
  }
}

// Free space for the whole card is asked before anything is made: a card
// that doesn't fit leaves no folder on any drive and takes no number.
TEST_F(KartenTest, ACardThatDoesntFitLeavesNoFolderAndTakesNoNumber) {
  kamera_karte();
  name_geben("Ilvy");
  fs::create_directories(karte.ziel() / "PRIVATE");
  ASSERT_EQ(ausfuehren("head -c 6000000 /dev/urandom > " + shell_wort((karte.ziel() / "PRIVATE/extra.bin").string())).status, 0);
  const fs::path fueller = backup.ziel() / "voll.bin";
  const auto frei = fs::space(backup.ziel()).available;
  ASSERT_EQ(ausfuehren("fallocate -l " + std::to_string(frei - 2'000'000) + " " + shell_wort(fueller.string())).status, 0);
  const auto vorher_haupt = inhalt(haupt.ziel()), vorher_backup = inhalt(backup.ziel());

  sichern(karte.ziel());
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error");
  EXPECT_TRUE(ende["message"].get<std::string>().starts_with("Not enough space on " + backup.ziel().string() + " ("))
      << ende;
  EXPECT_FALSE(ende.contains("reason")) << "room can be made: it may be tried again";
  // A card refused before its number is said on the desktop too, by its drive's name.
  ASSERT_FALSE(mitteilungen.empty());
  EXPECT_EQ(mitteilungen.back().titel, ende["volume"].get<std::string>() + " not saved");
  EXPECT_EQ(mitteilungen.back().text, ende["message"]);
  EXPECT_EQ(inhalt(haupt.ziel()), vorher_haupt);
  EXPECT_EQ(inhalt(backup.ziel()), vorher_backup);
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(test::laufend(*app).contains(karte.ziel()));

  fs::remove(fueller);
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  EXPECT_TRUE(fs::is_directory(backup.ziel() / "Test/Ilvy/Ilvy_Card 01"));
}

// Names that differ only in case, onto a backup that ignores case (a FUSE
// driver that gives each spelling its own inode): refused with the space
// check, before a number is taken and anything is made; the next card takes
// the number.
TEST_F(KartenTest, ACasePairOntoACaseBlindDriveLeavesNoFolderAndTakesNoNumber) {
  GrossblindesDateisystem medium(backup.ziel(), true);
  auto vorher = app;
  app = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
  app->config.setzen(vorher->config.kopie());
  app->projekt_offen.setzen(true);
  app->bestaetigt.setzen(true);
  kamera_karte();
  fs::create_directories(karte.ziel() / "CLIP");
  std::ofstream(karte.ziel() / "CLIP/A.MOV") << "upper";
  std::ofstream(karte.ziel() / "CLIP/a.mov") << "lower";
  name_geben("Ilvy");
  const auto vorher_haupt = inhalt(haupt.ziel()), vorher_backup = inhalt(backup.ziel());

  sichern(karte.ziel());
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error");
  EXPECT_EQ(ende["message"], "CLIP/A.MOV and CLIP/a.mov would be one file on " + backup.ziel().string() +
                                 ", which ignores the case of names \u2013 use a drive that tells "
                                 "them apart");
  EXPECT_EQ(ende["reason"], "names") << "no Retry: that drive can't tell them apart";
  EXPECT_EQ(inhalt(haupt.ziel()), vorher_haupt);
  EXPECT_EQ(inhalt(backup.ziel()), vorher_backup);
  EXPECT_TRUE(log().empty());

  fs::remove(karte.ziel() / "CLIP/a.mov");
  name_geben("Ilvy");
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  EXPECT_TRUE(fs::is_directory(backup.ziel() / "Test/Ilvy/Ilvy_Card 01"));
}

TEST_F(KartenTest, SecondCardQueuesWhileAnotherCopies) {
  kamera_karte();
  name_geben("Ilvy");
  std::unique_lock andere(app->kopier_sperre);
  std::thread zweite([&] { sichern(karte.ziel()); });
  while (letzter_zustand() != "queued") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  andere.unlock();
  zweite.join();
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "queued", "copying", "done"}));
  auto queued = ereignisse("card")[1];
  EXPECT_EQ(queued["message"], "Waiting for the card before \u2026");
  EXPECT_EQ(queued["operator"], "Ilvy");
  EXPECT_EQ(queued["card_no"], 1);
}

// Two cards wait while a third copies: each says it waits for the card
// before it, not that it is still being read.
TEST_F(KartenTest, EveryCardWaitingForTheCopySaysSo) {
  kamera_karte();
  name_geben("Ilvy");
  TestMount dritte{Abbild{.typ = "ext4", .label = "CARD3", .megabytes = 32}};
  ASSERT_TRUE(dritte.ok()) << dritte.fehler();
  clip_machen(dritte.ziel() / "DCIM/100MEDIA/C0101.MP4");
  tags_setzen(dritte.ziel() / "DCIM/100MEDIA/C0101.MP4", {"-Model=FX3", "-SerialNumber=5012345"});
  name_geben(dritte.ziel(), "Mara");
  const auto wartet = [&](const std::string& name) {
    std::lock_guard l(mutex);
    for (auto it = kacheln.rbegin(); it != kacheln.rend(); ++it)
      if (it->first["kameramann"] == name) return it->first["zustand"] == "queued";
    return false;
  };
  std::unique_lock andere(app->kopier_sperre);
  std::thread zweite([&] { sichern(karte.ziel()); });
  std::thread dritter([&] { sichern(dritte.ziel()); });
  for (int i = 0; i < 3000 && !(wartet("Ilvy") && wartet("Mara")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(wartet("Ilvy") && wartet("Mara"));
  andere.unlock();
  zweite.join();
  dritter.join();
  for (const auto& k : ereignisse("card")) {
    if (k["state"] == "queued") {
      EXPECT_EQ(k["message"], "Waiting for the card before \u2026");
    }
  }
}

// The program ends while a card waits for another's copy: it stops waiting
// at once, copies nothing and reports nothing, and its running entry stays.
TEST_F(KartenTest, ACardWaitingForTheCopyEndsWhenStopped) {
  kamera_karte();
  name_geben("Ilvy");
  std::unique_lock andere(app->kopier_sperre);
  std::stop_source halt;
  app->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
  std::thread wartet([&] { karten_thread(*app, fenster, karte.ziel(), hooks, halt.get_token()); });
  for (int i = 0; i < 3000 && letzter_zustand() != "queued"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  halt.request_stop();
  wartet.join();
  EXPECT_TRUE(andere.owns_lock());
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "queued"}));
  EXPECT_TRUE(mitteilungen.empty());
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  ASSERT_TRUE(fs::is_directory(a));
  EXPECT_TRUE(relative_dateien(a).empty());
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
  auto auf_der_platte = eintraege_laden(daten / "log.json", system_dateisystem());
  ASSERT_EQ(auf_der_platte.size(), 1u);
  EXPECT_EQ(auf_der_platte[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
}

TEST_F(KartenTest, AFailureOnTheThreadBecomesTheCardsError) {
  kamera_karte();
  hooks.kamera_erkennen = [](const fs::path&, Werkzeugsperre&) -> KameraKennung { throw std::runtime_error("reader fell over"); };
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "error");
  EXPECT_EQ(letzte_karte()["message"], "reader fell over");
  EXPECT_FALSE(test::laufend(*app).contains(karte.ziel()));
  EXPECT_TRUE(app->kopier_sperre.try_lock());
  app->kopier_sperre.unlock();

  // A failure after the running entry was written leaves an error entry to resume.
  fenster.ereignisse.clear();
  hooks = karten_hooks_standard(system_umgebung());
  name_geben("Ilvy");
  hooks.clips_lesen = [](const fs::path&, const fs::path&, ClipVorlauf*, Werkzeugsperre&, const auto&) -> std::vector<Clip> {
    throw std::runtime_error("boom");
  };
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["message"], "boom");
  EXPECT_TRUE(app->kopier_sperre.try_lock());
  app->kopier_sperre.unlock();
}

TEST_F(KartenTest, PlainFolderIsNamedAfterItselfWithoutClips) {
  TempOrdner quelle;
  quelle.datei("Footage/a.txt", "eins");
  quelle.datei("Footage/sub/b.txt", "zwei");
  bool clips = false;
  hooks.clips_lesen = [&](const fs::path&, const fs::path&, ClipVorlauf*, Werkzeugsperre&, const auto&) {
    clips = true;
    return std::vector<Clip>{};
  };
  sichern(quelle / "Footage", Kartenquelle::Ordner);
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "done") << ende;
  EXPECT_EQ(ende["operator"], "Footage");
  EXPECT_EQ(ende["card_no"], 0);
  EXPECT_TRUE(fs::exists(haupt.ziel() / "Test/Footage/sub/b.txt"));
  EXPECT_FALSE(clips);
  EXPECT_EQ(log()[0].device, "Folder");
  EXPECT_TRUE(test::arten(*app).empty());
  EXPECT_EQ(mitteilungen.back().titel, "Footage verified");
}

TEST_F(KartenTest, FolderOverlappingTheProductionStops) {
  fs::create_directories(haupt.ziel() / "Test/Ilvy");
  sichern(haupt.ziel() / "Test/Ilvy", Kartenquelle::Ordner);
  EXPECT_EQ(letzte_karte()["message"],
            "This folder overlaps with the production folder " + (haupt.ziel() / "Test").string());
  EXPECT_TRUE(ereignisse("card_id").empty());
}

// Two cards of one layout (folders of the same names and sizes) started in
// the same second, while a third thread holds the log lock long, as the
// card-number search does while it lists the drives: both are saved and each
// keeps its own entry, in memory and in the card log on the disk.
TEST_F(KartenTest, TwoCardsOfOneLayoutStartedAtOnceKeepAnEntryEach) {
  struct FesteUhr : Wanduhr {
    std::chrono::system_clock::time_point jetzt() const override {
      return std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};
    }
  } uhr;
  auto vorher = app;
  app = std::make_shared<AppState>(daten.pfad(), Umgebung{&system_dateisystem(), &system_laufwerke(), &uhr});
  app->config.setzen(vorher->config.kopie());
  app->projekt_offen.setzen(true);
  app->bestaetigt.setzen(true);
  TempOrdner quellen;
  std::atomic<bool> halten{true};
  std::atomic<int> gehalten{0};
  std::thread dritter([&] {
    while (halten) {
      {
        auto entries = app->entries.sperren();
        ++gehalten;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (gehalten == 0) std::this_thread::yield();
  // Three pairs, each of a layout of its own, one after the other.
  std::vector<std::string> alle;
  for (int paar = 0; paar < 3; ++paar) {
    const std::string eins = fmt::format("Roll{}", 2 * paar + 1), zwei = fmt::format("Roll{}", 2 * paar + 2);
    const std::string name = fmt::format("b/c{}.bin", paar);
    quellen.datei(eins + "/a.bin", "eins");
    quellen.datei(eins + "/" + name, "zwei1");
    quellen.datei(zwei + "/a.bin", "EINS");
    quellen.datei(zwei + "/" + name, "ZWEI2");
    std::thread erste([&] { sichern(quellen / eins, Kartenquelle::Ordner); });
    std::thread zweite([&] { sichern(quellen / zwei, Kartenquelle::Ordner); });
    erste.join();
    zweite.join();
    alle.push_back(eins);
    alle.push_back(zwei);
  }
  halten = false;
  dritter.join();

  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
  for (const std::vector<Entry>& liste : {log(), eintraege_laden(daten / "log.json", system_dateisystem())}) {
    std::vector<std::string> ordner;
    std::set<std::pair<std::string, std::string>> laeufe;
    for (const Entry& e : liste) {
      ordner.push_back(e.folder);
      EXPECT_EQ(e.status, Kartenstatus::verifiziert()) << e.folder;
      laeufe.emplace(e.fingerprint, e.started);
    }
    std::ranges::sort(ordner);
    EXPECT_EQ(ordner, alle);
    EXPECT_EQ(laeufe.size(), liste.size()) << "every run its own start";
  }
  for (const std::string& ordner : alle) {
    EXPECT_TRUE(fs::exists(haupt.ziel() / "Test" / ordner / "a.bin")) << ordner;
    EXPECT_TRUE(fs::exists(backup.ziel() / "Test" / ordner / "a.bin")) << ordner;
  }
}

// The card flow as a test's machine shows it: every file access through one
// faulty file system, the time from one fixed clock.
class KartenAufFehlerMedium : public KartenTest {
 protected:
  struct FesteUhr : Wanduhr {
    std::chrono::system_clock::time_point jetzt() const override {
      return std::chrono::sys_days{std::chrono::year{2024} / 5 / 17} + std::chrono::hours{10} +
             std::chrono::minutes{15};
    }
  };
  // A new state on a new medium, with the project of the fixture.
  FehlerDateisystem& neues_medium() {
    medium = std::make_unique<FehlerDateisystem>();
    auto vorher = app;
    app = std::make_shared<AppState>(daten.pfad(), Umgebung{medium.get(), &system_laufwerke(), &uhr});
    app->config.setzen(vorher->config.kopie());
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    return *medium;
  }
  std::unique_ptr<FehlerDateisystem> medium;
  FesteUhr uhr;
};

TEST_F(KartenAufFehlerMedium, EveryStepOfTheCardReadsAndWritesThroughTheStatesFiles) {
  struct Fall {
    const char* name;
    std::function<void(FehlerDateisystem&, const fs::path& quelle)> fehler;
    const char* zustand;
    const char* meldung;  // a part of the tile's message
    const char* warnung;  // the beginning of the card-log entry's warning
  };
  const std::vector<Fall> faelle{
      {"nothing fails", [](FehlerDateisystem&, const fs::path&) {}, "done", "verified on both drives", ""},
      {"the source can't be read", [](FehlerDateisystem& m, const fs::path& q) { m.lesen_scheitert(q / "a.txt", 0); },
       "error", "a.txt", ""},
      {"the card's documents can't be created", [](FehlerDateisystem& m, const fs::path&) { m.neu_schreiben_scheitert = true; },
       "warn", "ASC MHL / certificate missing \u2013 Couldn't write the ASC MHL to ",
       "verified \u2013 ASC MHL / certificate missing \u2013 "},
      {"the ASC MHL folders can't be made",
       [this](FehlerDateisystem& m, const fs::path&) {
         for (const TestMount* laufwerk : {&haupt, &backup})
           m.ordner_scheitert(laufwerk->ziel() / "Test/Footage/ascmhl", std::errc::read_only_file_system);
       },
       "warn", "ASC MHL / certificate missing \u2013 Couldn't write the ASC MHL to ",
       "verified \u2013 ASC MHL / certificate missing \u2013 "},
      // A card file that takes a document's name stays; that document is missing.
      {"a card file named as the certificate",
       [](FehlerDateisystem&, const fs::path& q) { std::ofstream(q / "Footage certificate.html") << "the card's"; },
       "warn", "ASC MHL / certificate missing \u2013 Couldn't write the offload certificate to ",
       "verified \u2013 ASC MHL / certificate missing \u2013 "},
      {"a card file named as a checksum list",
       [](FehlerDateisystem&, const fs::path& q) { std::ofstream(q / "Footage.md5") << "the card's"; }, "warn",
       "ASC MHL / certificate missing \u2013 Couldn't write the checksum lists to ",
       "verified \u2013 ASC MHL / certificate missing \u2013 "},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    TempOrdner quelle;
    quelle.datei("Footage/a.txt", "eins");
    f.fehler(neues_medium(), quelle / "Footage");
    fenster.ereignisse.clear();
    sichern(quelle / "Footage", Kartenquelle::Ordner);
    auto ende = letzte_karte();
    EXPECT_EQ(ende["state"], f.zustand) << ende;
    const std::string meldung = ende["message"];
    EXPECT_NE(meldung.find(f.meldung), std::string::npos) << ende;
    EXPECT_EQ(meldung.find('\n'), std::string::npos) << ende;
    if (std::string(f.zustand) == "warn") {
      // Each destination's failure names its card folder, once, and the
      // system's reason after it.
      for (const fs::path& ordner : {haupt.ziel() / "Test/Footage", backup.ziel() / "Test/Footage"}) {
        const std::string o = ordner.string() + ": ";
        const auto erst = meldung.find(o);
        EXPECT_NE(erst, std::string::npos) << o << "\n" << meldung;
        EXPECT_EQ(meldung.find(ordner.string(), erst + 1), std::string::npos) << o << "\n" << meldung;
      }
      for (const char* laufwerk : {"MAIN: ", "BACKUP: "})
        EXPECT_EQ(meldung.find(laufwerk), std::string::npos) << "no drive before it\n" << meldung;
    }
    if (std::string(f.zustand) == "done") {
      auto generationen = mhl_generationen(*medium, haupt.ziel() / "Test/Footage");
      ASSERT_EQ(generationen.size(), 1u);
      EXPECT_NE(generationen[0].filename().string().find("2024-05-17"), std::string::npos) << generationen[0];
    }
    {
      // The card log's times come from the same clock as its folder's date.
      auto entries = app->entries.sperren();
      ASSERT_FALSE(entries->empty());
      EXPECT_EQ(entries->back().started, zeit_text(uhr.jetzt()));
      EXPECT_EQ(entries->back().finished, zeit_text(uhr.jetzt()));
      // The entry keeps the tile's warning, so the card log says it after a restart.
      EXPECT_TRUE(entries->back().warnung.starts_with(f.warnung)) << entries->back().warnung;
      EXPECT_EQ(entries->back().warnung.empty(), std::string(f.warnung).empty()) << entries->back().warnung;
    }
    fs::remove_all(haupt.ziel() / "Test");
    fs::remove_all(backup.ziel() / "Test");
  }
}

// The data folder's disk stalls for the card log: every save of log.json
// after the first `frei` holds until `loslassen`.
class HaltendesLogMedium : public FehlerDateisystem {
 public:
  explicit HaltendesLogMedium(int frei) : frei_(frei) {}
  // The card log is written as its text is made, into a file opened for it.
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fs::path& p,
                                                                                  Anlegen art) override {
    if (p.filename().native().starts_with("log.json.tmp")) {
      std::unique_lock lock(mutex_);
      if (saves_++ >= frei_) {
        ++gehalten_;
        cv_.wait(lock, [this] { return los_; });
      }
    }
    return FehlerDateisystem::schreiben_oeffnen(p, art);
  }
  int gehalten() {
    std::lock_guard lock(mutex_);
    return gehalten_;
  }
  void loslassen() {
    std::lock_guard lock(mutex_);
    los_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int frei_;
  int saves_ = 0;
  int gehalten_ = 0;
  bool los_ = false;
};

class KartenMitHaltendemLog : public KartenTest {
 protected:
  // A state whose files go through `medium`, with the fixture's project.
  void auf_medium(HaltendesLogMedium& medium) {
    auto vorher = app;
    app = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
    app->config.setzen(vorher->config.kopie());
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
  }
  // Runs the card on a thread of its own and waits until its tile is done.
  std::thread bis_fertig(std::shared_ptr<AppState> state) {
    std::thread t([this, state] {
      state->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
      karten_thread(*state, fenster, karte.ziel(), hooks);
    });
    for (int i = 0; i < 3000 && letzter_zustand() != "done"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return t;
  }
};

// The tile turns done and the window's state answers while the card log's
// saves still wait for the disk (the running entry went into the journal
// before the copy); the card's record goes only once the save is written.
TEST_F(KartenMitHaltendemLog, TheTileTurnsDoneWhileTheLogSaveWaits) {
  HaltendesLogMedium medium(0);
  auf_medium(medium);
  kamera_karte();
  name_geben("Ilvy");
  std::thread karte_laeuft = bis_fertig(app);
  ASSERT_EQ(letzter_zustand(), "done");
  // The save that follows the tile is handed to the log's writer; wait until
  // it has reached the disk and is held there.
  for (int i = 0; i < 3000 && medium.gehalten() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(medium.gehalten(), 1);
  {
    auto auf_der_platte = eintraege_laden(daten / "log.json", system_dateisystem());
    ASSERT_EQ(auf_der_platte.size(), 1u);
    EXPECT_EQ(auf_der_platte[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)))
        << "the disk holds the run as running";
  }
  auto zustand = zustand_json(*app, "test");
  ASSERT_TRUE(zustand);
  EXPECT_NE(zustand->find("\"Verifiziert\""), std::string::npos);
  EXPECT_TRUE(test::laufend(*app).contains(karte.ziel()));
  medium.loslassen();
  karte_laeuft.join();
  EXPECT_TRUE(test::laufend(*app).empty());
  auto gespeichert = eintraege_laden(daten / "log.json", system_dateisystem());
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_EQ(gespeichert[0].status, Kartenstatus::verifiziert());
  EXPECT_EQ(gespeichert[0].clips.size(), 2u);
}

// The program ends after the tile turned done and before the final save was
// written: the journal holds the run as running, the next start reads it as
// interrupted, and the card inserted again resumes to done in its folder with
// the documents the first run wrote.
TEST_F(KartenMitHaltendemLog, EndedBeforeTheFinalSaveTheCardResumesToDone) {
  HaltendesLogMedium medium(0);
  auf_medium(medium);
  kamera_karte();
  name_geben("Ilvy");
  std::thread karte_laeuft = bis_fertig(app);
  ASSERT_EQ(letzter_zustand(), "done");
  // The run is through to its last save, which waits.
  for (int i = 0; i < 6000 && (app->entries.kopie().empty() || app->entries.kopie()[0].clips.empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const std::string zertifikat = lesen(a / "Ilvy_Card 01 certificate.html");

  // What the next start finds: the card log as the disk holds it, its journal
  // alone; read in a folder of its own, which its first line names as its
  // data folder then.
  TempOrdner neu_gestartet;
  EXPECT_FALSE(fs::exists(daten / "log.json"));
  std::string journal = lesen(log_journal_pfad(daten / "log.json"));
  const std::string ordner_feld = "\"ordner\":\"" + fs::canonical(daten.pfad()).string() + "\"";
  ASSERT_NE(journal.find(ordner_feld), std::string::npos) << journal;
  journal.replace(journal.find(ordner_feld), ordner_feld.size(),
                  "\"ordner\":\"" + fs::canonical(neu_gestartet.pfad()).string() + "\"");
  neu_gestartet.datei("log-journal.jsonl", journal);
  auto entries = eintraege_laden(neu_gestartet / "log.json", system_dateisystem());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
  auto danach = wieder_gestartet(neu_gestartet.pfad(), std::move(entries));
  {
    std::lock_guard l(mutex);
    kacheln.clear();
  }
  std::thread wieder = bis_fertig(danach);
  wieder.join();
  EXPECT_EQ(letzter_zustand(), "done");
  ASSERT_EQ(danach->entries.kopie().size(), 1u);
  EXPECT_EQ(danach->entries.kopie()[0].card_no, 1u);
  EXPECT_EQ(danach->entries.kopie()[0].status, Kartenstatus::verifiziert());
  EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
  for (const auto& ziel : {a, backup.ziel() / "Test/Ilvy/Ilvy_Card 01"}) {
    EXPECT_EQ(mhl_generationen(system_dateisystem(), ziel).size(), 1u) << ziel;
    auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
    EXPECT_EQ(pruefung.status, 0) << pruefung.text;
  }
  EXPECT_EQ(lesen(a / "Ilvy_Card 01 certificate.html"), zertifikat);
  medium.loslassen();
  karte_laeuft.join();
}

// A card whose backup copy was cut off and whose backup card folder is then
// gone: the resume makes the folder again, fills it while the main drive's
// copies are only read back, and ends done in its one card-log entry.
class AbgebrochenTest : public KartenTest {
 protected:
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path gross = "PRIVATE/M4ROOT/CLIP/BIG.BIN";

  void SetUp() override {
    KartenTest::SetUp();
    kamera_karte();
    fs::create_directories((karte.ziel() / gross).parent_path());
    ASSERT_EQ(ausfuehren("head -c 12000000 /dev/urandom > " + shell_wort((karte.ziel() / gross).string())).status, 0);
    name_geben("Ilvy");
  }

  // A state whose files go through `medium`, with the fixture's project and names.
  std::shared_ptr<AppState> auf_medium(Dateisystem& medium) {
    auto neu = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
    neu->config.setzen(app->config.kopie());
    neu->registry.setzen(app->registry.kopie());
    neu->projekt_offen.setzen(true);
    neu->bestaetigt.setzen(true);
    return neu;
  }

  // Whether one of the card's tiles said it resumes.
  bool fortgesetzt() {
    const auto karten = ereignisse("card");
    return std::any_of(karten.begin(), karten.end(),
                       [](const auto& k) { return k["message"] == "Resuming \u2013 copying and verifying \u2026"; });
  }

  bool im_backup_anhalten(const fs::path& datei, const std::function<void()>& warten);
  void mitten_im_backup_abbrechen();
  void vor_der_pruefsumme_abbrechen(const fs::path& datei);
  void mitten_angehalten(std::uint32_t nummer = 1, bool mitten_in_der_datei = true);
  void neu_laden();
  void neu_starten();

  // Every file of the card byte for byte on both drives, the card done as
  // Card 01 with one verified entry, and each copy passes the reference tool.
  void ueberall_gesichert() {
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_EQ(letzte_karte()["card_no"], 1);
    for (const auto& datei : relative_dateien(karte.ziel()))
      for (const auto& ziel : {a, b}) EXPECT_TRUE(gleich(karte.ziel() / datei, ziel / datei)) << ziel / datei;
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
    EXPECT_FALSE(fs::exists(backup.ziel() / "Test/Ilvy/Ilvy_Card 02"));
    for (const auto& ziel : {a, b}) {
      auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
      EXPECT_EQ(pruefung.status, 0) << pruefung.text;
    }
  }
};

// No thread of this process runs yet: the card is copied by a child
// process, which stops once the first piece of the backup's copy of `datei`
// has landed, `warten` has returned and the running entry is saved; kill -9
// then ends it. Whether the child stopped there.
bool AbgebrochenTest::im_backup_anhalten(const fs::path& datei, const std::function<void()>& warten) {
  TempOrdner zeichen;
  const fs::path blockiert = zeichen / "blockiert";
  const pid_t kind = ::fork();
  EXPECT_GE(kind, 0);
  if (kind < 0) return false;
  if (kind == 0) {
    try {
      FehlerDateisystem medium;
      medium.nach_schreiben(b / datei, 0, [&] {
        warten();
        log_alle_abwarten(std::chrono::seconds(60));
        std::ofstream(blockiert) << "1";
        for (;;) ::pause();
      });
      auto zustand = auf_medium(medium);
      zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
      karten_thread(*zustand, fenster, karte.ziel(), hooks);
    } catch (...) {
    }
    ::_exit(3);  // the copy ran through: the parent fails
  }
  for (int i = 0; i < 1200 && !fs::exists(blockiert); ++i) {
    int status = 0;
    if (::waitpid(kind, &status, WNOHANG) == kind) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const bool angehalten = fs::exists(blockiert);
  ::kill(kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
  return angehalten;
}

// kill -9 while the backup's copy of a clip is half written; the user then
// deletes a card folder and inserts the card again. The child stops after
// the first piece of the backup's copy of the large clip has landed, once
// the main drive's copy is whole.
void AbgebrochenTest::mitten_im_backup_abbrechen() {
  const auto ganz = fs::file_size(karte.ziel() / gross);
  const bool angehalten = im_backup_anhalten(gross, [&] {
    for (int i = 0; i < 600 && !(fs::exists(a / gross) && fs::file_size(a / gross) == ganz); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  ASSERT_TRUE(angehalten) << "the child never reached the backup's copy of the large clip";
  ASSERT_TRUE(fs::exists(b / gross));
  EXPECT_LT(fs::file_size(b / gross), fs::file_size(karte.ziel() / gross)) << "not cut off mid-copy";
}

// kill -9 once the card's file `datei` is whole on both drives, before its
// copies are read back: no checksum of it reaches the running entry. The
// child holds the backup's writer once its copy of the file has landed,
// until the main drive's is whole too.
void AbgebrochenTest::vor_der_pruefsumme_abbrechen(const fs::path& datei) {
  const std::string bytes = lesen(karte.ziel() / datei);
  const bool angehalten = im_backup_anhalten(datei, [&] {
    for (int i = 0; i < 1200 && !(lesen(a / datei) == bytes && lesen(b / datei) == bytes); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  ASSERT_TRUE(angehalten) << "the child never wrote the backup's copy of " << datei;
  ASSERT_TRUE(lesen(a / datei) == bytes && lesen(b / datei) == bytes) << "the file isn't whole on both drives";
}

void AbgebrochenTest::neu_laden() {
  // The next start reads what the disk holds; the project is the fixture's.
  const Config projekt = app->config.kopie();
  app = stores_laden(daten.pfad(), system_umgebung(), [](Config&) {});
  app->config.setzen(projekt);
  app->projekt_offen.setzen(true);
  app->bestaetigt.setzen(true);
  fenster.ereignisse.clear();
}

void AbgebrochenTest::neu_starten() {
  neu_laden();
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
}

// The program ends while the main drive's copy of the large clip is half
// written (or, not `mitten_in_der_datei`, once its first write has landed),
// after the clips before it were copied whole; its running entry is on the
// disk. The card is copied as Card `nummer`, with the card log as the start
// before read it.
void AbgebrochenTest::mitten_angehalten(std::uint32_t nummer, bool mitten_in_der_datei) {
  const fs::path ordner = fmt::format("Test/Ilvy/Ilvy_Card {:02}", nummer);
  const fs::path ha = haupt.ziel() / ordner, hb = backup.ziel() / ordner;
  FehlerDateisystem medium;
  std::stop_source halt;
  // Each drive has its own writer: on a busy machine the backup's may still
  // be on an earlier clip when the main drive's reaches the large one. The
  // stop waits until the clips before it are whole on both drives.
  std::vector<fs::path> davor;
  for (const auto& datei : relative_dateien(karte.ziel()))
    if (datei != gross) davor.push_back(datei);
  bool davor_ganz = false;
  medium.nach_schreiben(ha / gross, 0, [&] {
    for (int i = 0; i < 1200 && !davor_ganz; ++i) {
      davor_ganz = std::ranges::all_of(davor, [&](const fs::path& datei) {
        const std::string bytes = lesen(karte.ziel() / datei);
        return lesen(ha / datei) == bytes && lesen(hb / datei) == bytes;
      });
      if (!davor_ganz) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    halt.request_stop();
  });
  auto zustand = auf_medium(medium);
  zustand->entries.setzen(app->entries.kopie());
  zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
  karten_thread(*zustand, fenster, karte.ziel(), hooks, halt.get_token());
  ASSERT_TRUE(halt.stop_requested()) << "the copy never reached the large clip";
  ASSERT_TRUE(davor_ganz) << "the clips before the large one never got whole on both drives";
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
  if (mitten_in_der_datei) {
    ASSERT_LT(fs::file_size(ha / gross), fs::file_size(karte.ziel() / gross)) << "not stopped mid-file";
  }
}

// Every file below `ordner` with its bytes.
std::map<fs::path, std::string> ordner_inhalt(const fs::path& ordner) {
  std::map<fs::path, std::string> aus;
  for (const auto& datei : relative_dateien(ordner)) aus[datei] = lesen(ordner / datei);
  return aus;
}

// Card X stopped after its first files were copied whole; card Y, of the
// same names and sizes and the same first and last 4 KiB in every file, but
// other bytes in the middle of a file X had copied whole, inserted after the restart:
// it is another card, saved under its own number, and X's card folders stay
// as they were, byte for byte. X inserted again resumes into its own folder
// and ends verified, though Y's saved card has the same pieces.
TEST_F(AbgebrochenTest, AnotherCardOfTheSamePiecesLeavesTheStoppedCardsCopiesAlone) {
  // A file of 1 MB copied before the large clip, which is cut to two blocks:
  // the small drives hold both cards.
  const fs::path klein = "EXTRA.BIN";
  ASSERT_EQ(ausfuehren("head -c 1000000 /dev/urandom > " + shell_wort((karte.ziel() / klein).string())).status, 0);
  fs::resize_file(karte.ziel() / gross, 9000000);
  mitten_angehalten();
  if (HasFatalFailure()) return;
  const std::string x = lesen(karte.ziel() / klein);
  ASSERT_TRUE(lesen(a / klein) == x) << "the file's copy isn't whole";
  std::string y = x;
  for (std::size_t i = x.size() / 2; i < x.size() / 2 + 64; ++i) y[i] = static_cast<char>(y[i] ^ 0x5a);
  const auto a_vorher = ordner_inhalt(a), b_vorher = ordner_inhalt(b);
  auto karte_schreiben = [&](const std::string& bytes) {
    std::ofstream(karte.ziel() / klein, std::ios::binary | std::ios::trunc) << bytes;
  };
  karte_schreiben(y);
  neu_starten();
  if (HasFatalFailure()) return;
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 2);
  // Its resume read X's copies back and wrote nothing: Y says why it is a card of its own.
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().starts_with(
      "This card differs from the interrupted Card 01 (EXTRA.BIN on MAIN and BACKUP) \u2013 copied as a card of its "
      "own \u00b7 "))
      << letzte_karte();
  EXPECT_TRUE(lesen(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02" / klein) == y);
  EXPECT_TRUE(lesen(backup.ziel() / "Test/Ilvy/Ilvy_Card 02" / klein) == y);
  EXPECT_TRUE(ordner_inhalt(a) == a_vorher) << "the stopped card's main folder was written to";
  EXPECT_TRUE(ordner_inhalt(b) == b_vorher) << "the stopped card's backup folder was written to";
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].card_no, 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));

  karte_schreiben(x);
  // Room on the small drives for the large clip's copy: Y's copies of it go
  // (its folder stays, so Y's card stays saved for the log).
  for (const auto& ziel : {haupt.ziel(), backup.ziel()}) fs::remove(ziel / "Test/Ilvy/Ilvy_Card 02" / gross);
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  EXPECT_TRUE(fortgesetzt()) << "no tile said the card resumes";
  for (const auto& datei : relative_dateien(karte.ziel()))
    for (const auto& ziel : {a, b}) EXPECT_TRUE(gleich(karte.ziel() / datei, ziel / datei)) << ziel / datei;
  EXPECT_TRUE(lesen(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02" / klein) == y);
  ASSERT_EQ(log().size(), 2u);
  for (const Entry& e : log()) EXPECT_EQ(e.status, Kartenstatus::verifiziert()) << e.folder;
  for (const auto& ziel : {a, b}) {
    auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
    EXPECT_EQ(pruefung.status, 0) << pruefung.text;
  }
}

// Killed once the first clip is whole on both drives and before its copies
// were read back, so the running entry holds no checksum of it; then one
// drive's copy is damaged by 4 bytes. The card inserted again is the card
// that wrote both copies, as the other drive's copy shows: the damaged copy
// is written again and verified, and the card ends done as Card 01, with no
// Card 02 and nothing left interrupted.
class BeschaedigtTest : public AbgebrochenTest {
 protected:
  const fs::path erster = "DCIM/100MEDIA/C0001.MP4";

  void beschaedigt_fortsetzen(const fs::path& ordner, std::uint64_t stelle) {
    vor_der_pruefsumme_abbrechen(erster);
    if (HasFatalFailure()) return;
    neu_starten();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(log()[0].geprueft.empty()) << "the clip's checksum was recorded";
    const fs::path kopie = ordner / erster;
    const std::string vorher = lesen(kopie);
    {
      std::fstream datei(kopie, std::ios::binary | std::ios::in | std::ios::out);
      datei.seekp(static_cast<std::streamoff>(stelle));
      datei.write("\x13\x37\xc0\xde", 4);
    }
    ASSERT_NE(lesen(kopie), vorher);
    ASSERT_EQ(lesen(kopie).size(), vorher.size());
    sichern(karte.ziel());
    ueberall_gesichert();
    const std::string meldung = letzte_karte()["message"].get<std::string>();
    EXPECT_EQ(meldung.find("differs"), std::string::npos) << meldung;
    EXPECT_TRUE(fortgesetzt()) << "no tile said the card resumes";
  }
};

TEST_F(BeschaedigtTest, TheMainDrivesWholeCopyDamagedBeforeItsChecksumWasRecordedIsWrittenAgain) {
  beschaedigt_fortsetzen(a, 100);
}

// The same on the backup, the damage within the first bytes the card is told apart by.
TEST_F(BeschaedigtTest, TheBackupsWholeCopyDamagedBeforeItsChecksumWasRecordedIsWrittenAgain) {
  beschaedigt_fortsetzen(b, 0);
}

// Cards of the same names, sizes and first and last 4 KiB of every file,
// each stopped after its first files were copied whole (Cards 01, 02, …),
// each inserted again in another order: each is weighed against every
// interrupted run of its pieces and resumes its own folder to done; none is
// saved twice, and none is given a number of its own.
class GleicheStueckeTest : public AbgebrochenTest {
 protected:
  const fs::path klein = "EXTRA.BIN";
  std::string x;  // the 1 MB the cards' EXTRA.BIN is made of

  // Card `n` (from 1): the same 1 MB but for 64 bytes in its middle.
  std::string inhalt(std::uint32_t n) const {
    std::string y = x;
    for (std::size_t i = x.size() / 2; i < x.size() / 2 + 64; ++i) y[i] = static_cast<char>(y[i] ^ (n * 0x35));
    return y;
  }
  void karte_schreiben(std::uint32_t n) {
    std::ofstream(karte.ziel() / klein, std::ios::binary | std::ios::trunc) << inhalt(n);
  }
  static fs::path kartenordner(std::uint32_t n) { return fmt::format("Test/Ilvy/Ilvy_Card {:02}", n); }

  // The card with EXTRA.BIN, its large clip small enough for every card's
  // copies on the small drives.
  void vorbereiten() {
    ASSERT_EQ(ausfuehren("head -c 1000000 /dev/urandom > " + shell_wort((karte.ziel() / klein).string())).status, 0);
    x = lesen(karte.ziel() / klein);
    fs::resize_file(karte.ziel() / gross, 300000);
  }

  // Cards 1 … `anzahl`, each stopped once its files before the large clip
  // were whole on both drives; the card log then holds each interrupted.
  void alle_anhalten(std::uint32_t anzahl) {
    vorbereiten();
    if (HasFatalFailure()) return;
    for (std::uint32_t n = 1; n <= anzahl; ++n) {
      SCOPED_TRACE(fmt::format("card {} stopped", n));
      karte_schreiben(n);
      mitten_angehalten(n, false);
      if (HasFatalFailure()) return;
      neu_laden();
      ASSERT_EQ(log().size(), n);
      EXPECT_EQ(log().back().card_no, n);
    }
    for (const Entry& e : log()) EXPECT_EQ(e.status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
  }

  // Card `n` inserted again resumes its own folder and ends done, every copy equal to the card.
  void wieder_einlegen(std::uint32_t n) {
    SCOPED_TRACE(fmt::format("card {} inserted again", n));
    karte_schreiben(n);
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_EQ(letzte_karte()["card_no"], n);
    EXPECT_TRUE(fortgesetzt()) << "no tile said the card resumes";
    for (const auto& ziel : {haupt.ziel(), backup.ziel()})
      for (const auto& datei : relative_dateien(karte.ziel()))
        EXPECT_TRUE(gleich(karte.ziel() / datei, ziel / kartenordner(n) / datei)) << ziel / kartenordner(n) / datei;
  }

  // Each of the `anzahl` cards verified once in its own folder, and no card beyond.
  void alle_gesichert(std::uint32_t anzahl) {
    ASSERT_EQ(log().size(), anzahl);
    for (const Entry& e : log()) EXPECT_EQ(e.status, Kartenstatus::verifiziert()) << e.folder;
    for (const auto& ziel : {haupt.ziel(), backup.ziel()}) {
      EXPECT_FALSE(fs::exists(ziel / kartenordner(anzahl + 1))) << ziel;
      for (std::uint32_t n = 1; n <= anzahl; ++n) {
        const fs::path ordner = ziel / kartenordner(n);
        EXPECT_TRUE(lesen(ordner / klein) == inhalt(n)) << ordner;
        auto pruefung = ascmhl("verify " + shell_wort(ordner.string()));
        EXPECT_EQ(pruefung.status, 0) << pruefung.text;
      }
    }
  }

  void fortsetzen(const std::vector<std::uint32_t>& reihenfolge) {
    const auto anzahl = static_cast<std::uint32_t>(reihenfolge.size());
    alle_anhalten(anzahl);
    if (HasFatalFailure()) return;
    for (std::uint32_t n : reihenfolge) wieder_einlegen(n);
    alle_gesichert(anzahl);
  }
};

TEST_F(GleicheStueckeTest, TwoStoppedCardsOfTheSamePiecesEachResumeTheirOwnFolder) { fortsetzen({1, 2}); }

// The newer of two stopped cards of the same pieces was cut off before any
// of its files was whole on both drives and before it verified one: its
// copies prove nothing. The older card inserted again is weighed against
// its own run first, whose copies prove it, and resumes that; the newer
// run's folders stay as they were.
TEST_F(GleicheStueckeTest, ARunWhoseCopiesProveNothingIsWeighedLast) {
  alle_anhalten(2);
  if (HasFatalFailure()) return;
  // Card 02 as a run cut off sooner leaves it: its copies on the backup and
  // its checksums not yet there.
  const fs::path b2 = backup.ziel() / "Test/Ilvy/Ilvy_Card 02";
  for (const auto& datei : relative_dateien(b2)) fs::remove(b2 / datei);
  {
    auto entries = app->entries.sperren();
    ASSERT_EQ(entries->eintraege().size(), 2u);
    entries->aendern(1, [](Entry& e) { e.geprueft.clear(); });
  }
  const fs::path a2 = haupt.ziel() / "Test/Ilvy/Ilvy_Card 02";
  const auto a2_vorher = ordner_inhalt(a2);
  karte_schreiben(1);
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  for (const auto& datei : relative_dateien(karte.ziel()))
    for (const auto& ziel : {a, b}) EXPECT_TRUE(gleich(karte.ziel() / datei, ziel / datei)) << ziel / datei;
  EXPECT_TRUE(ordner_inhalt(a2) == a2_vorher) << "the other stopped card's main folder was written to";
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].card_no, 2u);
  EXPECT_EQ(log()[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
  EXPECT_EQ(log()[1].card_no, 1u);
  EXPECT_EQ(log()[1].status, Kartenstatus::verifiziert());
}

TEST_F(GleicheStueckeTest, ThreeStoppedCardsOfTheSamePiecesEachResumeTheirOwnFolder) { fortsetzen({1, 3, 2}); }

// Card X of two stopped cards of the same pieces resumes its Card 01 to
// done; inserted again while Y's Card 02 is still interrupted it is already
// saved as Card 01: it resumes nothing, writes nothing into Card 02 and
// makes no Card 03. Y then resumes its Card 02 to done.
TEST_F(GleicheStueckeTest, ACardInsertedAgainAfterItsResumeIsSavedAndLeavesTheOtherStoppedCardAlone) {
  alle_anhalten(2);
  if (HasFatalFailure()) return;
  wieder_einlegen(1);
  if (HasFatalFailure()) return;
  const fs::path a2 = haupt.ziel() / kartenordner(2), b2 = backup.ziel() / kartenordner(2);
  const auto a2_vorher = ordner_inhalt(a2), b2_vorher = ordner_inhalt(b2);
  const Entry zweite = log()[0];
  ASSERT_EQ(zweite.card_no, 2u);
  ASSERT_EQ(zweite.status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));

  karte_schreiben(1);
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(letzte_karte()["message"], fmt::format("Already saved on {} \u2192 Ilvy/Ilvy_Card 01", log()[1].finished));
  EXPECT_FALSE(fortgesetzt()) << "the saved card resumed";
  EXPECT_TRUE(ordner_inhalt(a2) == a2_vorher) << "the other stopped card's main folder was written to";
  EXPECT_TRUE(ordner_inhalt(b2) == b2_vorher) << "the other stopped card's backup folder was written to";
  for (const auto& ziel : {haupt.ziel(), backup.ziel()}) EXPECT_FALSE(fs::exists(ziel / kartenordner(3))) << ziel;
  EXPECT_EQ(log()[0], zweite);
  EXPECT_EQ(log()[1].card_no, 1u);
  EXPECT_EQ(log()[1].status, Kartenstatus::verifiziert());

  wieder_einlegen(2);
  alle_gesichert(2);
}

// The data folder moved after the program ended mid-copy: started there, or
// through a link from where it was, the card log holds the interrupted card
// and says nothing; the card inserted resumes under its number to done.
TEST_F(AbgebrochenTest, AMovedDataFolderKeepsTheStoppedCardWhichResumesUnderItsNumber) {
  mitten_angehalten();
  if (HasFatalFailure()) return;
  TempOrdner woanders;
  const fs::path neu = woanders / "de.halvenstrom.ovrel";
  fs::rename(daten.pfad(), neu);
  auto dort = stores_laden(neu, system_umgebung(), [](Config&) {});
  ASSERT_EQ(dort->entries.kopie().size(), 1u);
  EXPECT_EQ(dort->entries.kopie()[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
  EXPECT_TRUE(dort->beiseite_gelegt.kopie().empty()) << dort->beiseite_gelegt.kopie()[0];

  fs::create_directory_symlink(neu, daten.pfad());
  neu_starten();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(app->beiseite_gelegt.kopie().empty()) << app->beiseite_gelegt.kopie()[0];
  sichern(karte.ziel());
  ueberall_gesichert();
}

TEST_F(AbgebrochenTest, KilledDuringTheBackupsCopyWithItsFolderRemovedResumesToDone) {
  mitten_im_backup_abbrechen();
  if (HasFatalFailure()) return;
  fs::remove_all(b);
  neu_starten();
  const auto haupt_vorher = fs::last_write_time(a / gross);
  sichern(karte.ziel());
  ueberall_gesichert();
  EXPECT_EQ(fs::last_write_time(a / gross), haupt_vorher) << "the main drive's complete copy was written again";
}

// The same with the main drive's card folder removed: the resume makes it
// again under the same number, the backup's complete copies are only read
// back and its half copy is written whole.
TEST_F(AbgebrochenTest, KilledDuringTheBackupsCopyWithTheMainFolderRemovedResumesToDone) {
  mitten_im_backup_abbrechen();
  if (HasFatalFailure()) return;
  fs::remove_all(a);
  const fs::path klein = "DCIM/100MEDIA/C0001.MP4";
  ASSERT_TRUE(fs::exists(b / klein));
  const auto backup_vorher = fs::last_write_time(b / klein);
  neu_starten();
  sichern(karte.ziel());
  ueberall_gesichert();
  EXPECT_EQ(fs::last_write_time(b / klein), backup_vorher) << "the backup's complete copy was written again";
}

// The backup's file system shut down mid-copy (as a drive that dies does):
// the card fails; with the drive mounted again, Retry saves it, whether the
// card folder survived the shutdown or was removed.
TEST_F(AbgebrochenTest, ABackupWhoseFileSystemDiedMidCopyIsSavedByRetry) {
  const auto anfang = app;
  for (bool entfernt : {false, true}) {
    SCOPED_TRACE(entfernt ? "card folder removed" : "card folder as the remount left it");
    fs::remove_all(haupt.ziel() / "Test");
    fs::remove_all(backup.ziel() / "Test");
    app->entries.setzen({});
    app->registry.sperren()->counters.clear();
    FehlerDateisystem medium;
    const fs::path mount = backup.ziel();
    medium.nach_schreiben(b / gross, 0, [mount] {
      auto r = ausfuehren("xfs_io -x -c shutdown " + shell_wort(mount.string()));
      ASSERT_EQ(r.status, 0) << r.text;
    });
    auto zustand = auf_medium(medium);
    fenster.ereignisse.clear();
    zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
    karten_thread(*zustand, fenster, karte.ziel(), hooks);
    EXPECT_EQ(letzte_karte()["state"], "error") << letzte_karte();
    EXPECT_NE(letzte_karte()["message"].get<std::string>().find(backup.ziel().string()), std::string::npos)
        << letzte_karte();
    medium.nach_schreiben(b / gross, -1, nullptr);

    ASSERT_TRUE(backup.abhaengen()) << backup.fehler();
    ASSERT_TRUE(backup.einhaengen()) << backup.fehler();
    if (entfernt) fs::remove_all(b);
    app = zustand;
    fenster.ereignisse.clear();
    auto ok = wiederholen(*app, log()[0].fingerprint, [&](const fs::path& quelle) {
      karten_thread(*app, fenster, quelle, hooks);
    });
    ASSERT_TRUE(ok) << ok.error();
    ueberall_gesichert();
    app = anfang;
  }
}

// The program ends while the main drive's copy of the large clip is half
// written: the card stops at its next block, reports nothing and writes
// nothing more, its running entry stays, and the card inserted again after a
// restart resumes to done with every copy verified.
TEST_F(AbgebrochenTest, StoppedMidCopyLeavesItsRunningEntryAndResumesToDone) {
  FehlerDateisystem medium;
  std::stop_source halt;
  medium.nach_schreiben(a / gross, 0, [&halt] { halt.request_stop(); });
  auto zustand = auf_medium(medium);
  zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
  karten_thread(*zustand, fenster, karte.ziel(), hooks, halt.get_token());
  ASSERT_TRUE(halt.stop_requested()) << "the copy never reached the large clip";

  EXPECT_LT(fs::file_size(a / gross), fs::file_size(karte.ziel() / gross)) << "not stopped mid-file";
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "copying"}));
  EXPECT_TRUE(mitteilungen.empty());
  for (const fs::path& ziel : {a, b}) {
    EXPECT_FALSE(fs::exists(ziel / "ascmhl")) << ziel;
    EXPECT_FALSE(fs::exists(ziel / "Ilvy_Card 01 certificate.html")) << ziel;
  }
  EXPECT_TRUE(zustand->kopier_sperre.try_lock());
  zustand->kopier_sperre.unlock();
  ASSERT_EQ(zustand->entries.kopie().size(), 1u);
  EXPECT_EQ(zustand->entries.kopie()[0].status, Kartenstatus::laeuft());
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
  // The running entry is in the card log's journal alone: log.json was never written for it.
  EXPECT_FALSE(fs::exists(daten / "log.json"));
  EXPECT_TRUE(fs::exists(log_journal_pfad(daten / "log.json")));

  neu_starten();
  if (HasFatalFailure()) return;
  sichern(karte.ziel());
  ueberall_gesichert();
  EXPECT_TRUE(fortgesetzt()) << "no tile said the card resumes";
}

// The program ends mid-copy, and the card's running entry in the card log's
// journal then holds a field the program can't read: the start keeps the
// card as interrupted, says in one line what it couldn't read, and the card
// inserted again resumes into its own folders to done as Card 01.
TEST_F(AbgebrochenTest, ARunningCardWithAFieldThatCantBeReadStillResumesToDone) {
  const fs::path journal = log_journal_pfad(daten / "log.json");
  for (const test::UnlesbaresFeld& f : test::unlesbare_felder()) {
    SCOPED_TRACE(f.art);
    // Each kind from a card log without the card and drives without its folders.
    app->entries.setzen({});
    log_speichern({}, app->log_pfad(), app->umgebung.fs());
    app->registry.sperren()->counters.clear();
    fs::remove_all(haupt.ziel() / "Test");
    fs::remove_all(backup.ziel() / "Test");
    fenster.ereignisse.clear();
    mitten_angehalten();
    if (HasFatalFailure()) return;
    std::string text = lesen(journal);
    // The checksums of the files verified before the end, where none was yet.
    if (text.find("\"geprueft\"") == std::string::npos)
      text = std::regex_replace(text, std::regex(R"("sha256":)"), R"("geprueft":{"0":"00000000000000ab"},"sha256":)",
                                std::regex_constants::format_first_only);
    const std::string kaputt = test::unlesbar_machen(text, f);
    ASSERT_NE(kaputt, text);
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << kaputt;

    neu_starten();
    if (HasFatalFailure()) return;
    const auto hinweise = app->beiseite_gelegt.kopie();
    ASSERT_EQ(hinweise.size(), 1u) << testing::PrintToString(hinweise);
    EXPECT_TRUE(hinweise[0].starts_with(journal.string() + ": not everything in it could be read (Test \u00b7 Ilvy \u00b7 Card 01, started "))
        << hinweise[0];
    EXPECT_NE(hinweise[0].find(f.zeile), std::string::npos) << hinweise[0];
    EXPECT_NE(hinweise[0].find("the original is kept as " + journal.string() + ".original-"), std::string::npos)
        << hinweise[0];
    sichern(karte.ziel());
    ueberall_gesichert();
    EXPECT_TRUE(fortgesetzt()) << "no tile said the card resumes";
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
    const fs::path original = hinweise[0].substr(hinweise[0].rfind(' ') + 1);
    ASSERT_TRUE(fs::exists(original)) << original;
    EXPECT_EQ(lesen(original), kaputt);
    fs::remove(original);
  }
}

// The program's end (as closing the window or SIGTERM asks for it) while a
// card copies: the card thread, started as the program starts it, stops
// mid-file and is joined within the end's bounded wait, and the card resumes
// on its next insert. In a child process: the end comes once per process.
TEST_F(AbgebrochenTest, TheProgramsEndStopsACopyingCardAndJoinsItsThread) {
  TempOrdner zeichen;
  const fs::path befund = zeichen / "befund";
  const pid_t kind = ::fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    std::string text = "the copy never reached the large clip";
    try {
      FehlerDateisystem medium;
      std::atomic<bool> mitten{false}, gebeten{false};
      // The copy is held mid-file until the end has asked the threads to stop.
      medium.nach_schreiben(a / gross, 0, [&] {
        mitten = true;
        for (int i = 0; i < 1000 && !gebeten; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      });
      auto zustand = auf_medium(medium);
      zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
      karten_thread_abspalten(zustand, fenster, karte.ziel(), hooks);
      for (int i = 0; i < 6000 && !mitten; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (mitten) {
        const auto anfang = std::chrono::steady_clock::now();
        // The end's step that stops the card threads (asked again there, to no effect).
        programm_faeden().anhalten();
        gebeten = true;
        programm_beenden(nullptr);
        const auto dauer = std::chrono::steady_clock::now() - anfang;
        text = programm_faeden().laufend() == 0
                   ? fmt::format("joined after {} ms",
                                 std::chrono::duration_cast<std::chrono::milliseconds>(dauer).count())
                   : std::string("the card thread still runs");
      }
    } catch (const std::exception& e) {
      text = e.what();
    }
    std::ofstream(befund) << text;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string ergebnis = lesen(befund);
  ASSERT_TRUE(ergebnis.starts_with("joined")) << ergebnis;
  RecordProperty("programm_beenden", ergebnis);
  EXPECT_LT(fs::file_size(a / gross), fs::file_size(karte.ziel() / gross)) << "not stopped mid-file";
  EXPECT_FALSE(fs::exists(a / "Ilvy_Card 01 certificate.html"));

  neu_starten();
  if (HasFatalFailure()) return;
  sichern(karte.ziel());
  ueberall_gesichert();
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

using namespace test;

// The data folder lies on a small tmpfs that the test can fill.
class KartenMitVollemDatenordner : public KartenTest {
 protected:
  TestMount datenplatte{Tmpfs{.kilobytes = 512}};

  void SetUp() override {
    ASSERT_TRUE(datenplatte.ok()) << datenplatte.fehler();
    app = std::make_shared<AppState>(datenplatte.ziel(), system_umgebung());
    KartenTest::SetUp();
  }
  fs::path fueller() const { return datenplatte.ziel() / "fueller"; }
  void fuellen() { ausfuehren("dd if=/dev/zero bs=4k of=" + shell_wort(fueller().string())); }

  std::optional<std::string> banner(const char* welcher = "kartenlog_fehler") {
    auto zustand = zustand_json(*app, "test");
    if (!zustand) return zustand.error();
    auto wert = nlohmann::json::parse(*zustand)[welcher];
    return wert.is_null() ? std::nullopt : std::optional<std::string>(wert.get<std::string>());
  }
};

// With the data folder's disk full, a verified card can't reach the card log:
// its tile turns amber and says so, the window's state carries the banner
// naming the data folder and the reason, and once there is room again the
// next card's save writes both cards and the first tile is green again.
TEST_F(KartenMitVollemDatenordner, AFailedLogSaveTurnsTheTileAmberWithABannerAndTheNextSaveWritesIt) {
  fuellen();
  kamera_karte();
  name_geben("Ilvy");
  sichern(karte.ziel());
  const auto k = letzte_karte();
  EXPECT_EQ(k["state"], "warn") << k;
  const std::string meldung = k["message"];
  EXPECT_TRUE(meldung.ends_with("verified on both drives \u2013 the card log could not be saved: No space left on device"))
      << meldung;
  EXPECT_EQ(banner(), "The card log could not be saved in " + datenplatte.ziel().string() +
                          ": No space left on device \u2013 it is saved again with the next card");
  EXPECT_FALSE(fs::exists(datenplatte.ziel() / "log.json"));
  EXPECT_TRUE(test::laufend(*app).empty());

  // It is verified and its ASC MHL is there: only the card log lacks it.
  EXPECT_EQ(k["reason"], "card_log") << k;
  const std::string erste = k["id"];
  const std::string ergebnis = meldung.substr(0, meldung.find(" \u2013 the card log"));
  const auto kacheln_von = [&](const std::string& id) {
    std::vector<nlohmann::json> aus;
    for (const auto& e : ereignisse("card"))
      if (e["id"] == id) aus.push_back(e);
    return aus;
  };

  fs::remove(fueller());
  TempOrdner quelle;
  quelle.datei("Roll/a.txt", "a");
  sichern(quelle / "Roll", Kartenquelle::Ordner);
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(banner(), std::nullopt);
  auto gespeichert = eintraege_laden(datenplatte.ziel() / "log.json", system_dateisystem());
  ASSERT_EQ(gespeichert.size(), 2u);
  for (const Entry& e : gespeichert) EXPECT_EQ(e.status, Kartenstatus::verifiziert()) << e.folder;
  // The save that held it brings the first card's tile back to green with its result.
  const nlohmann::json wieder = kacheln_von(erste).back();
  EXPECT_EQ(wieder["state"], "done") << wieder;
  EXPECT_EQ(wieder["message"], ergebnis);
  EXPECT_FALSE(wieder.contains("reason")) << wieder;

  // Full again: the card whose entry failed is marked, not the one saved before it.
  const std::size_t vorher = kacheln_von(erste).size();
  fuellen();
  TempOrdner dritte;
  dritte.datei("Roll 3/b.txt", "b");
  sichern(dritte / "Roll 3", Kartenquelle::Ordner);
  EXPECT_EQ(letzte_karte()["reason"], "card_log") << letzte_karte();
  EXPECT_NE(letzte_karte()["id"], erste);
  EXPECT_EQ(kacheln_von(erste).size(), vorher);
  fs::remove(fueller());
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

using namespace test;

// With the data folder's disk full, a save of the camera names and card
// numbers fails: the window's state carries a banner naming the file and
// the reason, the names stay in memory, and the next save writes them all.
TEST_F(KartenMitVollemDatenordner, AFailedRegistrySaveShowsABannerAndTheNextSaveWritesIt) {
  const fs::path datei = datenplatte.ziel() / "registry.json";
  fuellen();
  update_camera(*app, "sony:1", std::string("Ilvy"));
  EXPECT_EQ(banner("registry_fehler"),
            "The camera names and card numbers could not be saved in " + datei.string() +
                ": No space left on device \u2013 they are saved again with the next change");
  EXPECT_FALSE(fs::exists(datei));
  EXPECT_EQ(banner(), std::nullopt) << "the card log's banner is another";

  fs::remove(fueller());
  update_camera(*app, "sony:2", std::string("Mara"));
  EXPECT_EQ(banner("registry_fehler"), std::nullopt);
  const Registry gespeichert = registry_laden(datei, system_dateisystem());
  EXPECT_EQ(gespeichert.operators.at("sony:1"), "Ilvy");
  EXPECT_EQ(gespeichert.operators.at("sony:2"), "Mara");
}

}  // namespace
}  // namespace ovrel
