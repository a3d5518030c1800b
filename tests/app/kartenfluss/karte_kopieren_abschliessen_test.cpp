#include "app/kartenfluss/karte_kopieren_abschliessen.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/befehle/pruefung.h"
#include "app/karten_fixture.h"
#include "app/gekoppeltes_telefon.h"
#include "companion/companion_kanal.h"
#include "app/einrichten.h"
#include "detect/falsches_exiftool.h"
#include "schnitt/schnitt_xml.h"
#include "log/log_datei.h"
#include "mhl/mhl_generation.h"
#include "sync/abgleich_zyklus.h"
#include "sync/laufwerkspruefung.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

using namespace test;

class OrdnerTest : public KartenTest {
 protected:
  TempOrdner quelle;
  fs::path ordner() const { return quelle / "Roll"; }
};

TEST_F(OrdnerTest, FolderWithItsOwnHistoryGetsGenerationOneToThreeEverywhere) {
  quelle.datei("Roll/A001/clip.mov", "bilder");
  quelle.datei("Roll/notes.txt", "notizen");
  quelle.datei("Roll/.versteckt", "listed although hidden");
  fs::create_directories(ordner() / "leer");
  OVREL_MATERIALIEN_NOETIG();
  ASSERT_EQ(ascmhl("create -h md5 " + shell_wort(ordner().string()), "ascmhl").status, 0);
  ASSERT_EQ(ascmhl("create -h md5 " + shell_wort(ordner().string()), "ascmhl").status, 0);
  name_geben(ordner(), "Roll");

  sichern(ordner(), Kartenquelle::KartenOrdner);
  auto ende = letzte_karte();
  ASSERT_EQ(ende["state"], "done") << ende;
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(" \u00b7 matches its ASC MHL")) << ende;

  auto name = ende["operator"].get<std::string>();
  for (const auto& wurzel : {haupt.ziel(), backup.ziel()}) {
    auto gefunden = fs::directory_iterator(wurzel / "Test" / name / "")->path();
    auto generationen = mhl_generationen(system_dateisystem(), gefunden);
    ASSERT_EQ(generationen.size(), 3u) << gefunden;
    EXPECT_TRUE(generationen[2].filename().string().starts_with("0003_"));
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(lesen(generationen[i]), lesen(mhl_generationen(system_dateisystem(), ordner())[i]));
    auto dritte = lesen(generationen[2]);
    EXPECT_NE(dritte.find(">A001/clip.mov</path>"), std::string::npos);
    EXPECT_EQ(dritte.find("action=\"original\""), std::string::npos) << dritte;
    EXPECT_TRUE(fs::exists(gefunden / ".versteckt"));
    EXPECT_TRUE(fs::is_directory(gefunden / "leer"));
    auto pruefung = ascmhl("verify " + shell_wort(gefunden.string()));
    EXPECT_EQ(pruefung.status, 0) << pruefung.text;
    auto kette = xmllint(gefunden / "ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd");
    EXPECT_EQ(kette.status, 0) << kette.text;
  }
}

TEST_F(OrdnerTest, FolderThatNoLongerMatchesItsHistoryFails) {
  for (int i = 0; i < 5; ++i) quelle.datei(fmt::format("Roll/f{}.txt", i), "x");
  OVREL_MATERIALIEN_NOETIG();
  ASSERT_EQ(ascmhl("create -h xxh3 " + shell_wort(ordner().string()), "ascmhl").status, 0);
  for (int i = 0; i < 5; ++i) fs::remove(ordner() / fmt::format("f{}.txt", i));
  quelle.datei("Roll/neu.txt", "y");
  name_geben(ordner(), "Roll");
  sichern(ordner(), Kartenquelle::KartenOrdner);
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error");
  EXPECT_EQ(ende["message"],
            "Source doesn't match its ASC MHL \u2013 missing: f0.txt, missing: f1.txt, missing: f2.txt (+2 more)");
  EXPECT_EQ(log()[0].status.art, Kartenstatus::Art::Fehler);
  ASSERT_FALSE(mitteilungen.empty());
  EXPECT_TRUE(mitteilungen.back().titel.ends_with(" failed"));
}

// Names XML can't carry are left out of the ASC MHL, and every record says
// so: the tile, the certificate beside their rows and in its status, the
// card-log entry and the drive check.
TEST_F(OrdnerTest, NamesWithTabAreRecordedAndUnrecordableNamesWarn) {
  quelle.datei("Roll/tab\tname.txt", "t");
  quelle.datei("Roll/gut.txt", "g");
  sichern(ordner(), Kartenquelle::Ordner);
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  const fs::path ziel = haupt.ziel() / "Test/Roll";
  auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
  EXPECT_EQ(pruefung.status, 0) << pruefung.text;
  EXPECT_EQ(xmllint(mhl_generationen(system_dateisystem(), ziel)[0], "ASCMHL.xsd").status, 0);

  // Names XML can't carry are left out of the ASC MHL, named in the warning;
  // every other file keeps its generation and the certificate lists them all.
  TempOrdner zweite;
  zweite.datei(std::string("Roll2/kaputt\xff.txt"), "k");
  zweite.datei(std::string("Roll2/steuer\x01\x1b.txt"), "s");
  zweite.datei("Roll2/gut.txt", "g");
  fenster.ereignisse.clear();
  sichern(zweite / "Roll2", Kartenquelle::Ordner);
  auto ende = letzte_karte();
  const std::string warnung =
      "verified \u2013 not in the ASC MHL: kaputt\ufffd.txt (the name isn't valid UTF-8 text), steuer\\x01\\x1B.txt "
      "(the name holds a control character)";
  EXPECT_EQ(ende["state"], "warn") << ende;
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(
      " \u00b7 left out of the ASC MHL, listed in the certificate: kaputt\ufffd.txt (the name isn't valid UTF-8 "
      "text), steuer\\x01\\x1B.txt (the name holds a control character)"))
      << ende;
  for (const auto& wurzel : {haupt.ziel(), backup.ziel()}) {
    const fs::path ziel2 = wurzel / "Test/Roll2";
    auto generationen = mhl_generationen(system_dateisystem(), ziel2);
    ASSERT_EQ(generationen.size(), 1u) << ziel2;
    const std::string generation = lesen(generationen[0]);
    EXPECT_NE(generation.find(">gut.txt</path>"), std::string::npos) << generation;
    EXPECT_EQ(generation.find("kaputt"), std::string::npos) << generation;
    EXPECT_EQ(generation.find("steuer"), std::string::npos) << generation;
    auto xsd = xmllint(generationen[0], "ASCMHL.xsd");
    EXPECT_EQ(xsd.status, 0) << xsd.text;
    auto kette = xmllint(ziel2 / "ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd");
    EXPECT_EQ(kette.status, 0) << kette.text;
    const std::string zertifikat = lesen(ziel2 / "Roll2 certificate.html");
    EXPECT_NE(zertifikat.find("gut.txt"), std::string::npos);
    EXPECT_NE(zertifikat.find("kaputt"), std::string::npos);
    EXPECT_NE(zertifikat.find("steuer"), std::string::npos);
    EXPECT_TRUE(gleich(zweite / "Roll2/kaputt\xff.txt", ziel2 / "kaputt\xff.txt"));
    const std::string vermerk = "<br><span class=s>not in the ASC MHL</span></td>";
    EXPECT_NE(zertifikat.find("<tr><td>steuer\x01\x1b.txt" + vermerk), std::string::npos) << zertifikat;
    EXPECT_NE(zertifikat.find("<tr><td>kaputt\ufffd.txt" + vermerk), std::string::npos) << zertifikat;
    EXPECT_NE(zertifikat.find("<tr><td>gut.txt</td>"), std::string::npos) << zertifikat;
    EXPECT_NE(zertifikat.find("<dt>Status</dt><dd>" + warnung + " \u00b7 2 copies verified by checksum</dd>"),
              std::string::npos)
        << zertifikat;
    auto pruefung = ascmhl("verify " + shell_wort(ziel2.string()));
    // The reference tool, too, finds the two files its manifest can't hold
    // (without it the test is marked skipped, and failed under CI, above).
    if (materialien_da()) {
      EXPECT_NE(pruefung.status, 0) << pruefung.text;
      EXPECT_NE(pruefung.text.find("found new file steuer"), std::string::npos) << pruefung.text;
    }

    Aufzeichnung ereignisse;
    Pruefauftrag u{ereignisse};
    std::vector<std::string> titel;
    u.mitteilen = [&](std::string_view t, std::string_view) { titel.emplace_back(t); };
    auto fertig = laufwerkspruefung(ziel2.string(), system_umgebung(), u);
    ASSERT_EQ(fertig["result"]["karten"].size(), 1u) << fertig;
    EXPECT_EQ(fertig["result"]["karten"][0]["hinweis"],
              "not in the ASC MHL, its name can't be recorded: kaputt\ufffd.txt, steuer\\x01\\x1B.txt")
        << fertig;
    EXPECT_EQ(fertig["result"]["karten"][0]["neu"], nlohmann::json::array()) << "each name once, on the note";
    EXPECT_EQ(titel, std::vector<std::string>{"Drive check: 1 card with warnings"});
  }
  EXPECT_EQ(log().back().status, Kartenstatus::verifiziert());
  EXPECT_EQ(log().back().warnung, warnung);
  EXPECT_EQ(ergebnis_text(log().back()), warnung);
  auto gespeichert = eintraege_laden(daten / "log.json", system_dateisystem());
  ASSERT_FALSE(gespeichert.empty());
  EXPECT_EQ(gespeichert.back().warnung, warnung) << "the saved card log keeps the warning";
}

TEST_F(OrdnerTest, DocumentsNeverReplaceACopiedFile) {
  quelle.datei("Roll/Roll certificate.html", "vom Kunden");
  quelle.datei("Roll/Roll.md5", "auch vom Kunden");
  auto c = app->config.kopie();
  c.pruefsummen = {Pruefsumme::Md5};
  c.backups.clear();
  app->config.setzen(c);
  sichern(ordner(), Kartenquelle::Ordner);
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "warn") << ende;
  EXPECT_NE(ende["message"].get<std::string>().find(
                "Couldn't write the offload certificate to " + (haupt.ziel() / "Test/Roll").string() +
                ": a file named Roll certificate.html already exists"),
            std::string::npos)
      << ende;
  EXPECT_EQ(lesen(haupt.ziel() / "Test/Roll/Roll certificate.html"), "vom Kunden");
  EXPECT_EQ(lesen(haupt.ziel() / "Test/Roll/Roll.md5"), "auch vom Kunden");
}

// Every card folder the drive check finds under `wurzel`, by name, each
// with nothing missing, changed or new and its history brought up to date.
std::vector<std::string> gepruefte_karten(const fs::path& wurzel) {
  Aufzeichnung ereignisse;
  Pruefauftrag u{ereignisse};
  u.version = "0.1.0";
  u.hostname = "studio";
  auto fertig = laufwerkspruefung(wurzel.string(), system_umgebung(), u);
  std::vector<std::string> namen;
  for (const auto& k : fertig["result"]["karten"]) {
    EXPECT_TRUE(k["fehler"].is_null() && k["hinweis"].is_null() && k["fehlend"].empty() &&
                k["abweichend"].empty() && k["neu"].empty())
        << k;
    namen.push_back(k["ordner"]);
  }
  return namen;
}

// The certificate and the checksum lists written beside the copy stay out of
// every later generation's reach, so the reference tool accepts the folder
// after any number of drive checks.
TEST_F(OrdnerTest, CardFlowThenTwoDriveChecksStillVerifiesWithTheReferenceTool) {
  quelle.datei("Roll/A001/clip.mov", "bilder");
  quelle.datei("Roll/ton.wav", "ton");
  auto c = app->config.kopie();
  c.pruefsummen = {Pruefsumme::Md5};
  app->config.setzen(c);
  sichern(ordner(), Kartenquelle::Ordner);
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  const fs::path karte = haupt.ziel() / "Test/Roll";
  ASSERT_TRUE(fs::exists(karte / "Roll.md5"));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(gepruefte_karten(haupt.ziel() / "Test"), std::vector<std::string>{"Roll"});
  ASSERT_EQ(mhl_generationen(system_dateisystem(), karte).size(), 3u);
  auto pruefung = ascmhl("verify " + shell_wort(karte.string()));
  EXPECT_EQ(pruefung.status, 0) << pruefung.text;
  EXPECT_EQ(xmllint(mhl_generationen(system_dateisystem(), karte)[2], "ASCMHL.xsd").status, 0);
}

// The certificate page and the checksum lists the card flow wrote are no new
// files to the drive check on any drive; a file a user put there is, and so
// are names that only look like those documents.
TEST_F(KartenTest, ADriveCheckOfAFreshCopyListsOnlyFilesAUserAdded) {
  kamera_karte();
  name_geben("Ilvy");
  sichern(karte.ziel());
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  for (const TestMount* ziel : {&haupt, &backup}) {
    const fs::path karte = ziel->ziel() / "Test/Ilvy/Ilvy_Card 01";
    ASSERT_TRUE(fs::exists(karte / "Ilvy_Card 01 certificate.html"));
    ASSERT_TRUE(fs::exists(karte / "Ilvy_Card 01.md5"));
    ASSERT_TRUE(fs::exists(karte / "Ilvy_Card 01.xxh64"));
    EXPECT_EQ(gepruefte_karten(ziel->ziel() / "Test"), std::vector<std::string>{"Ilvy/Ilvy_Card 01"});
  }

  const fs::path karte = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const std::vector<std::string> fremde = {"DCIM/Ilvy_Card 01.md5", "Ilvy_Card 01.txt", "Ilvy_Card 02 certificate.html",
                                           "notes.txt"};
  for (const auto& name : fremde) std::ofstream(karte / name) << "mine";
  Aufzeichnung ereignisse;
  Pruefauftrag u{ereignisse};
  auto fertig = laufwerkspruefung(karte.string(), system_umgebung(), u);
  ASSERT_EQ(fertig["result"]["karten"].size(), 1u) << fertig;
  EXPECT_EQ(fertig["result"]["karten"][0]["neu"], nlohmann::json(fremde)) << fertig;
}

// A backup swapped for an empty drive: one sync cycle brings every card
// folder back with the main drive's history, which the reference tool and
// the drive check accept there.
TEST_F(OrdnerTest, ABackupSwappedForAnEmptyDriveGetsEveryCardBackWithItsHistory) {
  quelle.datei("Roll/A001/clip.mov", "bilder");
  quelle.datei("Roll2/ton.wav", "ton");
  sichern(ordner(), Kartenquelle::Ordner);
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  sichern(quelle / "Roll2", Kartenquelle::Ordner);
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  // A drive check on the main drive before the swap adds a generation there.
  EXPECT_EQ(gepruefte_karten(haupt.ziel() / "Test"), (std::vector<std::string>{"Roll", "Roll2"}));
  fs::remove_all(backup.ziel() / "Test");

  Aufzeichnung ereignisse;
  AbgleichMelder melder{ereignisse};
  const test::TestUhr uhr{std::chrono::system_clock::now() + std::chrono::hours(1)};
  auto ergebnis = abgleich_zyklus(haupt.ziel() / "Test", {backup.ziel() / "Test"}, melder, test::mit_uhr(uhr));
  EXPECT_EQ(ergebnis["state"], "ok") << ergebnis;
  for (const char* name : {"Roll", "Roll2"}) {
    const fs::path karte = backup.ziel() / "Test" / name;
    EXPECT_EQ(mhl_generationen(system_dateisystem(), karte).size(), 2u) << name;
    auto pruefung = ascmhl("verify " + shell_wort(karte.string()));
    EXPECT_EQ(pruefung.status, 0) << name << ": " << pruefung.text;
  }
  EXPECT_EQ(gepruefte_karten(backup.ziel() / "Test"), (std::vector<std::string>{"Roll", "Roll2"}));
}

TEST_F(OrdnerTest, NoBackupEndsSingleAndIsNeverEjected) {
  quelle.datei("Roll/a.txt", "a");
  auto c = app->config.kopie();
  c.backups.clear();
  c.auswerfen = true;
  app->config.setzen(c);
  sichern(ordner(), Kartenquelle::Ordner);
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "single");
  EXPECT_TRUE(ende["message"].get<std::string>().ends_with(" \u00b7 saved \u2013 no backup")) << ende;
  EXPECT_EQ(mitteilungen.back().titel, "Roll saved \u2013 no backup");
  EXPECT_TRUE(ausgeworfen.empty());
}

// The notice of a card's own editing XML speaks of what the card holds: a
// recorder card's sound files go to editing with their clips, through the
// sound sync.
TEST_F(KartenTest, ARecorderCardsNoticeSpeaksOfItsSound) {
  TempOrdner xml_ordner;
  hooks.schnitt_xml_schreiben = [&](const SchnittAuftrag& a)
      -> std::expected<std::pair<std::size_t, fs::path>, std::string> {
    auto xml = schnitt_xml_schreiben(a.production, a.name, a.card_no, a.kartenordner, a.clips, xml_ordner.pfad(),
                                     system_dateisystem());
    if (!xml) return std::unexpected(xml.error());
    return std::pair{xml->clips, xml->pfad};
  };
  hooks.ton_sync = nullptr;
  struct Fall {
    const char* name;
    bool ton_dateien;  // else two clips
    bool ton_sync;
    std::string erwartet;
  };
  for (const auto& fall : {Fall{"a camera card", false, true, "2 clips of Ilvy \u00b7 Card 01 ready for Premiere Pro and DaVinci Resolve: "},
                           Fall{"a recorder card", true, true, "2 sound files of Ilvy \u00b7 Card 02 ready for sound sync"},
                           Fall{"a recorder card, sound sync off", true, false,
                                "Premiere/Resolve XML for Ilvy \u00b7 Card 03: only sound files on this card"}}) {
    SCOPED_TRACE(fall.name);
    for (const auto& e : fs::directory_iterator(karte.ziel()))
      if (e.path().filename() != "lost+found") fs::remove_all(e.path());
    if (fall.ton_dateien) {
      // Other names for each case: each is a card of its own.
      for (const char* nummer : {"001", "002"})
        bwf_machen(karte.ziel() / fmt::format("{}_{}.WAV", fall.ton_sync ? "A" : "B", nummer), "Rec", "R1",
                   "2073600000", "48000", "1");
    } else {
      kamera_karte();
    }
    name_geben("Ilvy");
    auto c = app->config.kopie();
    c.schnitt_xml = true;
    c.ton_sync = fall.ton_sync;
    app->config.setzen(c);
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    auto notices = ereignisse("notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0]["message"].get<std::string>().starts_with(fall.erwartet)) << notices[0];
  }
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

using namespace test;

// A card whose ExifTool hangs, or prints without end: it ends verified with
// its clips listed by name, the tile says how many have no metadata, and no
// ExifTool of it is left.
class SchlechtesExiftool : public KartenTest {
 protected:
  TempOrdner werkzeug;

  void haken(Fehlverhalten art, std::chrono::milliseconds grundzeit) {
    const ProzessBefehl exiftool{falsches_exiftool(werkzeug, art).string(), {}};
    hooks.clips_vorlauf = [exiftool, grundzeit](const fs::path& ordner) {
      return std::make_unique<ClipVorlauf>(ordner, exiftool, 2, 200, grundzeit);
    };
    hooks.clips_lesen = [exiftool, grundzeit](const fs::path& ordner, const fs::path& vorschau, ClipVorlauf* vorlauf,
                                              Werkzeugsperre& w, const std::function<void(const ClipsStand&)>& melden) {
      return clips_lesen(ordner, vorschau, system_dateisystem(),
                         {.exiftool = exiftool, .vorlauf = vorlauf, .grundzeit = grundzeit, .werkzeuge = &w,
                          .melden = melden});
    };
  }

  void mit(Fehlverhalten art) {
    haken(art, art == Fehlverhalten::haengt ? std::chrono::milliseconds(1000) : werkzeug_grundzeit);
    const std::string grund =
        art == Fehlverhalten::haengt ? "ExifTool gave no answer in time" : "ExifTool gave no readable answer";
    kamera_karte();
    name_geben("Ilvy");
    sichern(karte.ziel());
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(
        fmt::format("verified on both drives \u00b7 2 clips have no metadata ({})", grund)))
        << letzte_karte();
    EXPECT_EQ(letzter_zustand(), "done");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());
    EXPECT_EQ(log()[0].clips.size(), 2u);
    EXPECT_FALSE(log()[0].clips_offen);
    // The one that hangs may be ended before it could write its id (a busy
    // disk); the tile's reason shows it ran past its limit.
    if (art != Fehlverhalten::haengt) {
      EXPECT_FALSE(gestartete(werkzeug).empty());
    }
    EXPECT_EQ(uebrig_nach(gestartete(werkzeug), std::chrono::milliseconds(0)), std::vector<pid_t>{});
    EXPECT_EQ(laufende_aus(werkzeug), std::vector<pid_t>{});
  }
};

TEST_F(SchlechtesExiftool, OneThatHangs) { mit(Fehlverhalten::haengt); }
TEST_F(SchlechtesExiftool, OneThatPrintsWithoutEnd) { mit(Fehlverhalten::endlos); }

// A card whose ffmpeg hangs: it ends verified, its clips with their metadata
// but no thumbnail, and the tile says how many have none; the ffmpeg that hung
// is the only one started, and nothing of it is left.
TEST_F(SchlechtesExiftool, AnFfmpegThatHangs) {
  // The real ExifTool reads the clips first under the same base limit: it has to start within it.
  const std::chrono::milliseconds grundzeit(10000);
  const auto pids = werkzeug / "ffmpeg-pids";
  const auto ffmpeg = werkzeug.datei(
      "ffmpeg", fmt::format("#!/bin/sh\nsleep 1000 &\necho $! >>'{0}'\necho $$ >>'{0}'\nexec sleep 600\n",
                            pids.string()));
  ASSERT_EQ(::chmod(ffmpeg.c_str(), 0755), 0);
  hooks.clips_lesen = [grundzeit](const fs::path& ordner, const fs::path& vorschau, ClipVorlauf* vorlauf,
                                  Werkzeugsperre& w, const std::function<void(const ClipsStand&)>& melden) {
    return clips_lesen(ordner, vorschau, system_dateisystem(),
                       {.prozesse = 1, .vorlauf = vorlauf, .grundzeit = grundzeit, .werkzeuge = &w, .melden = melden});
  };
  kamera_karte();
  name_geben("Ilvy");
  const std::string pfad = std::getenv("PATH");
  ::setenv("PATH", (werkzeug.pfad().string() + ":" + pfad).c_str(), 1);
  sichern(karte.ziel());
  ::setenv("PATH", pfad.c_str(), 1);
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(
      "verified on both drives \u00b7 2 clips have no thumbnail (ffmpeg gave no answer in time)"))
      << letzte_karte();
  ASSERT_EQ(log().size(), 1u);
  ASSERT_EQ(log()[0].clips.size(), 2u);
  for (const auto& c : log()[0].clips.liste()) {
    EXPECT_GT(c.dauer, 0) << c.name;
    EXPECT_FALSE(c.vorschau) << c.name;
  }
  std::vector<pid_t> gestartet;
  std::ifstream datei(pids);
  for (pid_t pid; datei >> pid;) gestartet.push_back(pid);
  EXPECT_EQ(gestartet.size(), 2u) << "one ffmpeg and what it left";
  EXPECT_EQ(uebrig_nach(gestartet, std::chrono::seconds(5)), std::vector<pid_t>{});
}

// The program is killed, or told to end, while its ExifTool reads the
// clips: no ExifTool of it is left 5 s later.
TEST_F(SchlechtesExiftool, NoneIsLeftWhenTheProgramEndsWhileItReads) {
  kamera_karte();
  name_geben("Ilvy");
  haken(Fehlverhalten::haengt, std::chrono::minutes(10));
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove(werkzeug / "pids");
    const pid_t programm = ::fork();
    ASSERT_GE(programm, 0);
    if (programm == 0) {
      try {
        sichern(karte.ziel());
      } catch (...) {
      }
      ::_exit(0);
    }
    for (int i = 0; i < 3000 && gestartete(werkzeug).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto pids = gestartete(werkzeug);
    ASSERT_FALSE(pids.empty());
    ASSERT_EQ(::kill(programm, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(programm, &status, 0), programm);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(uebrig_nach(pids, std::chrono::seconds(5)), std::vector<pid_t>{});
    fs::remove_all(haupt.ziel() / "Test");
    fs::remove_all(backup.ziel() / "Test");
  }
}

// The program ends after the card turned green and before its clips were
// stored: the card log on disk holds the card verified, its clips still to
// be read. Inserted again after the restart, the card reads them from its
// copy on the main drive and writes its editing XML; the time after, it is
// only already saved.
TEST_F(KartenTest, KilledAfterGreenBeforeItsClipsTheNextInsertReadsThem) {
  kamera_karte();
  name_geben("Ilvy");
  auto c = app->config.kopie();
  c.schnitt_xml = true;
  app->config.setzen(c);
  TempOrdner xml_ordner, neu_gestartet;
  hooks.schnitt_xml_schreiben = [&](const SchnittAuftrag& a)
      -> std::expected<std::pair<std::size_t, fs::path>, std::string> {
    auto xml = schnitt_xml_schreiben(a.production, a.name, a.card_no, a.kartenordner, a.clips, xml_ordner.pfad(),
                                     system_dateisystem());
    if (!xml) return std::unexpected(xml.error());
    return std::pair{xml->clips, xml->pfad};
  };
  const auto echt = hooks.clips_lesen;
  int gelesen = 0;
  hooks.clips_lesen = [&](const fs::path& ordner, const fs::path& vorschau, ClipVorlauf* vorlauf, Werkzeugsperre& w,
                          const std::function<void(const ClipsStand&)>& melden) -> std::vector<Clip> {
    if (++gelesen > 1) return echt(ordner, vorschau, vorlauf, w, melden);
    // What the next start finds when the program ends now: the card log as the disk holds it.
    for (int i = 0; i < 3000; ++i) {
      auto e = eintraege_laden(daten / "log.json", system_dateisystem());
      if (!e.empty() && e[0].status == Kartenstatus::verifiziert()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::copy_file(daten / "log.json", neu_gestartet / "log.json");
    throw std::runtime_error("the program ends");
  };
  sichern(karte.ziel());
  ASSERT_EQ(gelesen, 1);
  EXPECT_TRUE(fs::is_empty(xml_ordner.pfad()));

  auto entries = eintraege_laden(neu_gestartet / "log.json", system_dateisystem());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, Kartenstatus::verifiziert());
  EXPECT_TRUE(entries[0].clips.empty());
  EXPECT_TRUE(entries[0].clips_offen);
  auto danach = wieder_gestartet(neu_gestartet.pfad(), std::move(entries));
  auto einlegen = [&] {
    fenster.ereignisse.clear();
    danach->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
    karten_thread(*danach, fenster, karte.ziel(), hooks);
  };
  einlegen();
  EXPECT_EQ(gelesen, 2);
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(" \u2192 Ilvy/Ilvy_Card 01")) << letzte_karte();
  // An "Already saved" tile says that, and nothing of the reading of the clips it copies none of.
  for (const auto& kachel : ereignisse("card"))
    if (kachel["state"] == "dupe") {
      EXPECT_TRUE(kachel["message"].get<std::string>().starts_with("Already saved")) << kachel;
    }
  auto notices = ereignisse("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0]["message"].get<std::string>().starts_with("2 clips of Ilvy \u00b7 Card 01 ready for Premiere Pro and DaVinci Resolve: "))
      << notices[0];
  EXPECT_EQ(std::distance(fs::directory_iterator(xml_ordner.pfad()), fs::directory_iterator()), 1);
  auto gespeichert = eintraege_laden(neu_gestartet / "log.json", system_dateisystem());
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_EQ(gespeichert[0].clips.size(), 2u);
  EXPECT_EQ(gespeichert[0].clips[0].codec, "H.264");
  EXPECT_FALSE(gespeichert[0].clips_offen);
  EXPECT_EQ(gespeichert[0].started, danach->entries.kopie()[0].started);

  einlegen();
  EXPECT_EQ(gelesen, 2);
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  EXPECT_TRUE(ereignisse("notice").empty());
}

// A drive check finds the card's copy on the backup changed after the card
// turned green, while its run still reads its clips, or while its sound
// sync runs: whatever the run sends and saves after, the finding is the
// tile's last word in the window and on the paired phone, and the card-log
// entry keeps the finding beside the clips the run stored.
class BefundWaehrendDesLaufs : public KartenTest {
 protected:
  void pruefen_waehrend(bool beim_ton_sync) {
    kamera_karte();
    name_geben("Ilvy");
    auto c = app->config.kopie();
    c.schnitt_xml = true;
    c.ton_sync = true;
    app->config.setzen(c);
    TempOrdner xml_ordner;
    hooks.schnitt_xml_schreiben = [&](const SchnittAuftrag& a)
        -> std::expected<std::pair<std::size_t, fs::path>, std::string> {
      auto xml = schnitt_xml_schreiben(a.production, a.name, a.card_no, a.kartenordner, a.clips, xml_ordner.pfad(),
                                       system_dateisystem());
      if (!xml) return std::unexpected(xml.error());
      return std::pair{xml->clips, xml->pfad};
    };
    GekoppeltesTelefon telefon(app);
    hooks.companion_senden = companion_karte;
    const fs::path kopie = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
    int geprueft = 0;
    // A byte of the backup's copy changes, and "Check drive" finds it.
    const auto pruefen = [&] {
      ++geprueft;
      {
        std::fstream f(kopie / "DCIM/100MEDIA/C0001.MP4", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);
        f.put('\x5a');
      }
      Pruefauftrag u{fenster};
      u.beanstandet = [&](const fs::path& ordner, const Kartenpruefung& k) { befund_eintragen(*app, fenster, ordner, k); };
      ASSERT_TRUE(check_drive(kopie.string(), system_umgebung(), u, [](std::function<void()> a) { a(); }));
    };
    const auto clips = hooks.clips_lesen;
    hooks.clips_lesen = [&](const fs::path& ordner, const fs::path& vorschau, ClipVorlauf* vorlauf, Werkzeugsperre& w,
                            const std::function<void(const ClipsStand&)>& melden) -> std::vector<Clip> {
      if (!beim_ton_sync) pruefen();
      return clips(ordner, vorschau, vorlauf, w, melden);
    };
    const auto ton_sync = hooks.ton_sync;
    hooks.ton_sync = [&](AppState& a, Ereignisse& e, const Config& c, const fs::path& ordner, const std::string& label,
                         std::shared_ptr<Werkzeugsperre> w) {
      if (beim_ton_sync) pruefen();
      ton_sync(a, e, c, ordner, label, std::move(w));
    };
    sichern(karte.ziel());
    ASSERT_EQ(geprueft, 1);
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));

    // The window: the card's green, then its finding, and nothing of the run after it.
    std::string id;
    for (const auto& k : ereignisse("card"))
      if (k["state"] == "done") id = k["id"];
    ASSERT_FALSE(id.empty());
    std::vector<nlohmann::json> eigene;
    for (const auto& k : ereignisse("card"))
      if (k["id"] == id) eigene.push_back(k);
    ASSERT_EQ(eigene.back()["state"], "error") << eigene.back();
    EXPECT_EQ(eigene.back()["reason"], "check");
    EXPECT_EQ(eigene.back()["folder"], kopie.string());
    EXPECT_EQ(std::ranges::count(eigene, "error", [](const nlohmann::json& k) { return k["state"]; }), 1);

    // The card log, in memory and on the disk: the finding and the run's clips.
    const std::string befund = "Changed since it was saved \u2013 the drive check found 1 file changed in " + kopie.string();
    for (const auto& eintraege : {log(), eintraege_laden(daten / "log.json", system_dateisystem())}) {
      ASSERT_EQ(eintraege.size(), 1u);
      EXPECT_EQ(eintraege[0].status, Kartenstatus::verifiziert());
      EXPECT_EQ(ergebnis_text(eintraege[0]), befund);
      ASSERT_EQ(eintraege[0].befunde.size(), 1u);
      EXPECT_EQ(eintraege[0].befunde[0].ordner, kopie.string());
      EXPECT_EQ(eintraege[0].clips.size(), 2u);
      EXPECT_FALSE(eintraege[0].clips_offen);
    }

    // The phone: once the link has handed on all it was given, the one tile is red.
    ASSERT_TRUE(companion_beenden(std::chrono::seconds(30)));
    const nlohmann::json zustand = telefon.letzter_zustand();
    const nlohmann::json kachel = GekoppeltesTelefon::kachel(zustand, id);
    EXPECT_EQ(kachel.value("zustand", ""), "error") << zustand;
    EXPECT_EQ(kachel.value("meldung", ""), befund);
    EXPECT_EQ(zustand["kacheln"].size(), 1u) << zustand;
  }
};

TEST_F(BefundWaehrendDesLaufs, WhileItsClipsAreRead) { pruefen_waehrend(false); }
TEST_F(BefundWaehrendDesLaufs, DuringItsSoundSync) { pruefen_waehrend(true); }

}  // namespace
}  // namespace ovrel
