// A card stopped mid-copy and inserted again: its resume proves the copies
// the stopped run finished by reading them back once, with the card read
// once, and weighs a copy that differs by the checksum the run recorded as
// it verified the file. Real loop-mounted ext4 card and drives; the bytes
// read from each are the devices' own counters.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/einrichten.h"
#include "app/karten_fixture.h"
#include "cache_abwuerfe.h"
#include "fehler_dateisystem.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {
namespace {

using namespace test;

// Bytes read from the block device `geraet` (/dev/loopN) so far: its
// sectors read, field 3 of /sys/block/loopN/stat, × 512.
std::optional<std::uint64_t> gelesen(const std::string& geraet) {
  std::ifstream stat("/sys/block/" + fs::path(geraet).filename().string() + "/stat");
  std::uint64_t lesevorgaenge = 0, zusammengelegt = 0, sektoren = 0;
  if (!(stat >> lesevorgaenge >> zusammengelegt >> sektoren)) return std::nullopt;
  return sektoren * 512;
}

std::vector<fs::path> relative_dateien(const fs::path& wurzel) {
  std::vector<fs::path> aus;
  for (auto it = fs::recursive_directory_iterator(wurzel); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && it->path().filename() != "lost+found") aus.push_back(it->path().lexically_relative(wurzel));
  std::sort(aus.begin(), aus.end());
  return aus;
}

std::map<fs::path, std::string> ordner_inhalt(const fs::path& ordner) {
  std::map<fs::path, std::string> aus;
  for (const auto& datei : relative_dateien(ordner)) aus[datei] = lesen(ordner / datei);
  return aus;
}

class FortsetzungBeweisTest : public KartenTest {
 protected:
  const fs::path a = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path b = backup.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path ordner = "PRIVATE/M4ROOT/CLIP";

  // The camera card with `anzahl` files of `groesse` random bytes besides its clips, F1.BIN …
  void karte_machen(int anzahl, std::size_t groesse) {
    kamera_karte();
    fs::create_directories(karte.ziel() / ordner);
    for (int i = 1; i <= anzahl; ++i)
      ASSERT_EQ(ausfuehren(fmt::format("head -c {} /dev/urandom > {}", groesse,
                                       shell_wort((karte.ziel() / datei(i)).string())))
                    .status,
                0);
    name_geben("Ilvy");
  }
  fs::path datei(int i) const { return ordner / fmt::format("F{}.BIN", i); }

  std::uint64_t kartendaten() const {
    std::uint64_t n = 0;
    for (const auto& d : relative_dateien(karte.ziel())) n += fs::file_size(karte.ziel() / d);
    return n;
  }

  std::shared_ptr<AppState> auf_medium(Dateisystem& medium) {
    auto neu = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
    neu->config.setzen(app->config.kopie());
    neu->registry.setzen(app->registry.kopie());
    neu->projekt_offen.setzen(true);
    neu->bestaetigt.setzen(true);
    return neu;
  }

  // The program ends while the main drive's copy of file `bei` is being
  // written, once the files before it (the two clips and F1 …) were copied
  // whole and verified, and its running entry records them.
  void angehalten_bei(int bei) {
    FehlerDateisystem medium;
    std::stop_source halt;
    std::shared_ptr<AppState> zustand;
    const std::size_t davor = 2 + static_cast<std::size_t>(bei - 1);
    medium.nach_schreiben(a / datei(bei), 0, [&] {
      for (int i = 0; i < 400; ++i) {
        auto eintraege = zustand->entries.kopie();
        if (!eintraege.empty() && eintraege.back().geprueft.size() >= davor) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      halt.request_stop();
    });
    zustand = auf_medium(medium);
    zustand->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
    karten_thread(*zustand, fenster, karte.ziel(), hooks, halt.get_token());
    ASSERT_TRUE(halt.stop_requested()) << "the copy never reached " << datei(bei);
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(60)));
    ASSERT_GE(zustand->entries.kopie().back().geprueft.size(), davor) << "the files before weren't verified";
    ASSERT_TRUE(fs::exists(a / datei(bei - 1)));
    ASSERT_EQ(fs::file_size(a / datei(bei - 1)), fs::file_size(karte.ziel() / datei(bei - 1)));
  }

  // The next start reads what the disk holds: the card stopped is interrupted.
  void neu_starten() {
    const Config projekt = app->config.kopie();
    app = stores_laden(daten.pfad(), system_umgebung(), [](Config&) {});
    ASSERT_EQ(log().size(), 1u);
    ASSERT_EQ(log()[0].status, Kartenstatus::fehler(std::string(unterbrochen_meldung)));
    app->config.setzen(projekt);
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    fenster.ereignisse.clear();
  }

  // Whole, verified, as Card 01 alone, with no entry left interrupted.
  void als_karte_eins_gesichert() {
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_EQ(letzte_karte()["card_no"], 1);
    for (const auto& d : relative_dateien(karte.ziel()))
      for (const auto& ziel : {a, b}) EXPECT_TRUE(gleich(karte.ziel() / d, ziel / d)) << ziel / d;
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
    EXPECT_FALSE(fs::exists(backup.ziel() / "Test/Ilvy/Ilvy_Card 02"));
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());
    EXPECT_TRUE(log()[0].geprueft.empty());
    for (const auto& ziel : {a, b}) {
      auto pruefung = ascmhl("verify " + shell_wort(ziel.string()));
      EXPECT_EQ(pruefung.status, 0) << pruefung.text;
    }
  }

  // The tile showed its progress all through the resume, the proof of the
  // finished copies included: it left 0 before the first file was written again.
  void fortschritt_von_anfang() {
    double hoechster = 0;
    for (const auto& k : ereignisse("card"))
      if (k["state"] == "copying") hoechster = std::max(hoechster, k["progress"].get<double>());
    EXPECT_GT(hoechster, 0.0);
  }
};

// Stopped after three of six files: inserted again, the card reads each of
// its bytes once and each drive its copy once, and it ends green in its own folder.
TEST_F(FortsetzungBeweisTest, AResumeReadsTheCardAndEachDriveOnce) {
  karte_machen(6, 3'000'000);
  if (HasFatalFailure()) return;
  angehalten_bei(4);
  if (HasFatalFailure()) return;
  neu_starten();
  if (HasFatalFailure()) return;
  // The interrupted run kept the checksum of each file it verified.
  EXPECT_GE(log()[0].geprueft.size(), 5u);
  EXPECT_LT(log()[0].geprueft.size(), relative_dateien(karte.ziel()).size());

  const std::uint64_t daten_menge = kartendaten();
  ASSERT_EQ(ausfuehren("sync && echo 3 > /proc/sys/vm/drop_caches").status, 0);
  const test::CacheWache wache;
  auto karte_vorher = gelesen(karte.geraet()), haupt_vorher = gelesen(haupt.geraet()),
       backup_vorher = gelesen(backup.geraet());
  ASSERT_TRUE(karte_vorher && haupt_vorher && backup_vorher);
  sichern(karte.ziel());
  const std::uint64_t karte_gelesen = *gelesen(karte.geraet()) - *karte_vorher;
  const std::uint64_t haupt_gelesen = *gelesen(haupt.geraet()) - *haupt_vorher;
  const std::uint64_t backup_gelesen = *gelesen(backup.geraet()) - *backup_vorher;

  als_karte_eins_gesichert();
  fortschritt_von_anfang();
  EXPECT_GE(karte_gelesen, daten_menge) << "the card wasn't read whole";
  EXPECT_GE(haupt_gelesen, daten_menge) << "the main drive's copy wasn't read back whole";
  EXPECT_GE(backup_gelesen, daten_menge) << "the backup's copy wasn't read back whole";
  // What the machine dropped of the caches during the run is read again.
  if (wache.abgeworfen()) GTEST_SKIP() << "how often each was read tells nothing: " << test::cache_abgeworfen;
  EXPECT_LE(karte_gelesen, daten_menge * 105 / 100) << "card read " << karte_gelesen << " of " << daten_menge;
  EXPECT_LE(haupt_gelesen, daten_menge * 105 / 100) << "main drive read " << haupt_gelesen << " of " << daten_menge;
  EXPECT_LE(backup_gelesen, daten_menge * 105 / 100) << "backup read " << backup_gelesen << " of " << daten_menge;
}

// A copy the stopped run had verified, damaged on the drive after the stop:
// the card's file is the one that run verified, so the card is its card. The
// resume writes that file again and ends green as Card 01.
TEST_F(FortsetzungBeweisTest, AFinishedCopyDamagedSinceIsWrittenAgainAndTheCardEndsAsCardOne) {
  karte_machen(4, 1'500'000);
  if (HasFatalFailure()) return;
  angehalten_bei(4);
  if (HasFatalFailure()) return;
  for (const auto& ziel : {a, b}) {
    std::fstream f(ziel / datei(2), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(700'000);
    f.put('\x5a');
  }
  ASSERT_FALSE(gleich(karte.ziel() / datei(2), a / datei(2)));
  neu_starten();
  if (HasFatalFailure()) return;
  sichern(karte.ziel());
  als_karte_eins_gesichert();
  for (const auto& k : ereignisse("card")) {
    const std::string meldung = k["message"];
    EXPECT_EQ(meldung.find("differs"), std::string::npos) << meldung;
  }
}

struct AndereKarte {
  const char* name;
  std::size_t groesse;  // of each of four files; the drives hold two cards of the small size, not of the large
  bool platz;
  // The stopped run failed (its backup's copy of the file it was on didn't
  // match) rather than being interrupted.
  bool fehlgeschlagen;
  // The drives whose copy of the second file differs from the card, as the
  // tile names them; the other drive's copy holds the card's bytes since.
  const char* anders_auf;
};

class AndereKarteTest : public FortsetzungBeweisTest, public ::testing::WithParamInterface<AndereKarte> {};

// Another card of the same names, sizes and pieces, its second file other
// bytes in the middle than the copy the stopped run verified: it is a card
// of its own, the stopped run's folders stay byte for byte and its entry as
// it was, and the tile says why: the run as it ended (interrupted, or
// failed) and the drives whose copy differs, the space first where the
// drives have no room for a second whole card. A copy that holds the card's
// bytes proves nothing where the run recorded what it verified of the file.
TEST_P(AndereKarteTest, AnotherCardOfTheSamePiecesIsACardOfItsOwnAndSaysWhy) {
  const AndereKarte fall = GetParam();
  karte_machen(4, fall.groesse);
  if (HasFatalFailure()) return;
  angehalten_bei(4);
  if (HasFatalFailure()) return;
  std::string y = lesen(karte.ziel() / datei(2));
  for (std::size_t i = y.size() / 2; i < y.size() / 2 + 64; ++i) y[i] = static_cast<char>(y[i] ^ 0x5a);
  std::ofstream(karte.ziel() / datei(2), std::ios::binary | std::ios::trunc) << y;
  const std::string anders_auf = fall.anders_auf;
  if (anders_auf == "MAIN") std::ofstream(b / datei(2), std::ios::binary | std::ios::trunc) << y;
  if (anders_auf == "BACKUP") std::ofstream(a / datei(2), std::ios::binary | std::ios::trunc) << y;
  const auto a_vorher = ordner_inhalt(a), b_vorher = ordner_inhalt(b);
  neu_starten();
  if (HasFatalFailure()) return;
  if (fall.fehlgeschlagen) {
    const std::string fehler = "Checksum mismatch: " + (b / datei(4)).string();
    auto entries = app->entries.sperren();
    entries->aendern(0, [&](Entry& e) { e.status = Kartenstatus::fehler(fehler); });
  }
  const Entry frueher = log()[0];
  ASSERT_EQ(kartenstand(frueher).art, fall.fehlgeschlagen ? Kartenstand::Art::Fehler : Kartenstand::Art::Unterbrochen);
  sichern(karte.ziel());

  EXPECT_TRUE(ordner_inhalt(a) == a_vorher) << "the stopped card's main folder was written to";
  EXPECT_TRUE(ordner_inhalt(b) == b_vorher) << "the stopped card's backup folder was written to";
  ASSERT_GE(log().size(), 1u);
  EXPECT_EQ(log()[0], frueher);
  const std::string meldung = letzte_karte()["message"];
  const std::string grund =
      fmt::format("This card differs from the {} Card 01 ({} on {})", fall.fehlgeschlagen ? "failed" : "interrupted",
                  datei(2).generic_string(), anders_auf);
  if (fall.platz) {
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_EQ(letzte_karte()["card_no"], 2);
    EXPECT_TRUE(meldung.starts_with(grund + " \u2013 copied as a card of its own \u00b7 ")) << meldung;
    EXPECT_TRUE(lesen(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02" / datei(2)) == y);
    EXPECT_TRUE(lesen(backup.ziel() / "Test/Ilvy/Ilvy_Card 02" / datei(2)) == y);
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[1].card_no, 2u);
    EXPECT_EQ(log()[1].status, Kartenstatus::verifiziert());
  } else {
    EXPECT_EQ(letzte_karte()["state"], "error") << letzte_karte();
    EXPECT_TRUE(meldung.starts_with(grund + " \u2013 Not enough space on ")) << meldung;
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
    EXPECT_EQ(log().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AndereKarteTest,
    ::testing::Values(AndereKarte{"WithRoom", 1'000'000, true, false, "MAIN and BACKUP"},
                      AndereKarte{"WithoutRoom", 6'000'000, false, false, "MAIN and BACKUP"},
                      AndereKarte{"TheMainDrivesCopyDiffers", 1'000'000, true, false, "MAIN"},
                      AndereKarte{"FailedRun", 1'000'000, true, true, "MAIN and BACKUP"},
                      AndereKarte{"FailedRunWithoutRoom", 6'000'000, false, true, "MAIN and BACKUP"},
                      AndereKarte{"FailedRunWhoseBackupDiffers", 1'000'000, true, true, "BACKUP"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovrel
