// A card is read only where it was recognised. Unmounted with its mount
// folder left behind (which lists as an empty card) at each moment between
// its tile and its first byte, it never turns green: its tile says it was
// removed, no entry of it says verified, and inserted again it is copied
// under the number it would have had. A card without files is never called
// verified, and a failed run is taken up only by its own card.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/karten_fixture.h"
#include "app/karten_sicht.h"
#include "detect/kamera.h"
#include "detect/laufwerke.h"
#include "karte/karten_identitaet.h"
#include "offload/hasher.h"

namespace ovrel {
namespace {

using namespace test;

std::string entfernt(std::string_view volume = "CARD") {
  return fmt::format("{} was removed during the copy \u2013 insert it again to resume", volume);
}

enum class Moment {
  vor_dem_lesen,    // recognised by the drive watcher, gone before its thread walks it
  nach_dem_geraet,  // walked, gone while its device was recognised
  in_der_schlange,  // numbered and entered, gone while it waits for another card's copy
  beim_kopieren,    // gone as its copy begins, before the copy lists it
};

struct Fall {
  Moment moment;
  const char* production;
  bool eingetragen;    // its running entry was written, and its number taken
  const char* volume;  // the name its tile has: its folder's, when its thread starts after it went
  // Its entry knows the whole card: it read it while it waited for another
  // card's copy. Else it knows what it had read, nothing of these small files.
  bool ganz = false;
};

class EntfernteKarte : public KartenTest {
 protected:
  // A file of `groesse` bytes of `zeichen`.
  static void datei(const fs::path& pfad, std::size_t groesse, char zeichen) {
    fs::create_directories(pfad.parent_path());
    std::ofstream(pfad, std::ios::binary) << std::string(groesse, zeichen);
  }

  // Runs the card and unmounts it, its folder left, at `moment`.
  void entfernt_sichern(Moment moment) {
    const fs::path q = karte.ziel();
    switch (moment) {
      case Moment::vor_dem_lesen:
        app->karten.sperren()->beginnen(q, Kartenquelle::Laufwerk, kartenort(q, app->umgebung.lw()));
        ASSERT_TRUE(karte.abhaengen()) << karte.fehler();
        karten_thread(*app, fenster, q, hooks);
        break;
      case Moment::nach_dem_geraet: {
        const auto erkennen = hooks.kamera_erkennen;
        hooks.kamera_erkennen = [&](const fs::path& p, Werkzeugsperre& w) {
          KameraKennung k = erkennen(p, w);
          EXPECT_TRUE(karte.abhaengen()) << karte.fehler();
          return k;
        };
        sichern(q);
        hooks.kamera_erkennen = erkennen;
        break;
      }
      case Moment::in_der_schlange: {
        std::unique_lock andere(app->kopier_sperre);
        std::thread wartet([&] { sichern(q); });
        for (int i = 0; i < 6000 && letzter_zustand() != "queued"; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(letzter_zustand(), "queued");
        EXPECT_TRUE(karte.abhaengen()) << karte.fehler();
        andere.unlock();
        wartet.join();
        break;
      }
      case Moment::beim_kopieren: {
        const auto senden = hooks.companion_senden;
        hooks.companion_senden = [&](const nlohmann::json& k, bool endgueltig) {
          // Sent on the card's thread before its copy walks the card.
          if (k["zustand"] == "copying" && karte.ok()) {
            EXPECT_TRUE(karte.abhaengen()) << karte.fehler();
          }
          senden(k, endgueltig);
        };
        sichern(q);
        hooks.companion_senden = senden;
        break;
      }
    }
  }

  std::vector<Entry> eintraege(const std::string& production) {
    std::vector<Entry> aus;
    for (auto& e : log())
      if (e.production == production) aus.push_back(std::move(e));
    return aus;
  }
};

TEST_F(EntfernteKarte, GoneBeforeItsFirstByteItIsRemovedAndInsertedAgainItTakesItsNumber) {
  kamera_karte();
  name_geben("Ilvy");
  const std::string probe = karten_probe(karte.ziel(), system_dateisystem());
  const std::vector<Fall> faelle = {
      {Moment::vor_dem_lesen, "Before the walk", false, "mnt"},
      {Moment::nach_dem_geraet, "After the device", false, "CARD"},
      {Moment::in_der_schlange, "Queued", true, "CARD", true},
      {Moment::beim_kopieren, "Copy begins", true, "CARD", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.production);
    Config c = app->config.kopie();
    c.production = f.production;
    app->config.setzen(c);
    fenster.ereignisse.clear();
    entfernt_sichern(f.moment);
    ASSERT_FALSE(karte.ok());

    for (const auto& k : ereignisse("card")) EXPECT_TRUE(k["state"] != "done" && k["state"] != "single" && k["state"] != "warn") << k;
    EXPECT_EQ(letzte_karte()["state"], "error");
    EXPECT_EQ(letzte_karte()["message"], entfernt(f.volume));
    EXPECT_EQ(letzte_karte()["reason"], "removed");
    const fs::path a = haupt.ziel() / f.production / "Ilvy/Ilvy_Card 01";
    auto laeufe = eintraege(f.production);
    const auto zaehler = app->registry.kopie().counters;
    if (f.eingetragen) {
      // Its run failed as removed, with what it had read of its card; nothing was copied.
      ASSERT_EQ(laeufe.size(), 1u);
      EXPECT_EQ(laeufe[0].status, Kartenstatus::fehler(entfernt(f.volume)));
      EXPECT_EQ(laeufe[0].probe, f.ganz ? probe : hex16(Xxh3Strom().wert()));
      EXPECT_EQ(laeufe[0].probe_dateien, f.ganz ? std::nullopt : std::optional<std::uint64_t>(0));
      EXPECT_EQ(laeufe[0].files, 0u);
      EXPECT_TRUE(fs::is_directory(a));
      EXPECT_FALSE(fs::exists(a / "Ilvy_Card 01 certificate.html"));
      EXPECT_FALSE(fs::exists(a / "ascmhl"));
    } else {
      // Nothing of it was written and no number taken.
      EXPECT_TRUE(laeufe.empty());
      EXPECT_FALSE(fs::exists(haupt.ziel() / f.production));
      EXPECT_FALSE(zaehler.contains(std::string(f.production) + "/Ilvy"));
    }
    EXPECT_TRUE(test::laufend(*app).empty());

    // Inserted again, it is copied under the number it would have had.
    ASSERT_TRUE(karte.einhaengen()) << karte.fehler();
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_EQ(letzte_karte()["card_no"], 1);
    EXPECT_FALSE(fs::exists(haupt.ziel() / f.production / "Ilvy/Ilvy_Card 02"));
    for (const char* clip : {"DCIM/100MEDIA/C0001.MP4", "DCIM/100MEDIA/C0002.MP4"})
      EXPECT_TRUE(gleich(karte.ziel() / clip, a / clip)) << clip;
    laeufe = eintraege(f.production);
    ASSERT_EQ(laeufe.size(), 1u);
    EXPECT_EQ(laeufe[0].status, Kartenstatus::verifiziert());
    EXPECT_EQ(laeufe[0].files, 2u);
  }
}

// A card whose walk finds no file (a card just formatted) is not saved:
// no number, no folder, no entry, and nothing calls it verified.
TEST_F(EntfernteKarte, ACardWithoutFilesIsNeverCalledVerified) {
  fs::create_directories(karte.ziel() / "DCIM/100MEDIA");
  sichern(karte.ziel());
  EXPECT_EQ(zustaende(), (std::vector<std::string>{"reading", "error"}));
  EXPECT_EQ(letzte_karte()["message"], "This card holds no files to copy");
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(app->registry.kopie().counters.empty());
  EXPECT_FALSE(fs::exists(haupt.ziel() / "Test"));
  EXPECT_TRUE(test::laufend(*app).empty());
}

// Two cards of the same names and sizes and other content: the first is
// removed while it waits for its copy, the second goes in and is a card of
// its own; the first, inserted again, resumes into its own folder.
TEST_F(EntfernteKarte, AFailedRunIsTakenUpOnlyByItsOwnCard) {
  kamera_karte();
  datei(karte.ziel() / "PRIVATE/STATUS.BIN", 20000, 'x');
  name_geben("Ilvy");
  TestMount zweite{Abbild{.typ = "ext4", .label = "CARD", .megabytes = 32}};
  ASSERT_TRUE(zweite.ok()) << zweite.fehler();
  for (const char* clip : {"DCIM/100MEDIA/C0001.MP4", "DCIM/100MEDIA/C0002.MP4"}) {
    fs::create_directories((zweite.ziel() / clip).parent_path());
    fs::copy_file(karte.ziel() / clip, zweite.ziel() / clip);
  }
  datei(zweite.ziel() / "PRIVATE/STATUS.BIN", 20000, 'y');
  ASSERT_EQ(karten_fingerabdruck(karte.ziel(), system_dateisystem()),
            karten_fingerabdruck(zweite.ziel(), system_dateisystem()));

  entfernt_sichern(Moment::in_der_schlange);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::fehler(entfernt()));

  fenster.ereignisse.clear();
  sichern(zweite.ziel());
  for (const auto& k : ereignisse("card")) EXPECT_NE(k["message"], "Resuming \u2013 copying and verifying \u2026");
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 2);
  const fs::path eins = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path zwei = haupt.ziel() / "Test/Ilvy/Ilvy_Card 02";
  EXPECT_TRUE(gleich(zweite.ziel() / "PRIVATE/STATUS.BIN", zwei / "PRIVATE/STATUS.BIN"));
  EXPECT_FALSE(fs::exists(eins / "PRIVATE/STATUS.BIN"));

  ASSERT_TRUE(karte.einhaengen()) << karte.fehler();
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  auto karten = ereignisse("card");
  EXPECT_TRUE(std::ranges::any_of(karten, [](const auto& k) {
    return k["message"] == "Resuming \u2013 copying and verifying \u2026";
  }));
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["card_no"], 1);
  EXPECT_TRUE(gleich(karte.ziel() / "PRIVATE/STATUS.BIN", eins / "PRIVATE/STATUS.BIN"));
  EXPECT_TRUE(gleich(zweite.ziel() / "PRIVATE/STATUS.BIN", zwei / "PRIVATE/STATUS.BIN"));
  auto laeufe = log();
  ASSERT_EQ(laeufe.size(), 2u);
  for (const auto& e : laeufe) {
    EXPECT_EQ(e.status, Kartenstatus::verifiziert()) << e.folder;
    EXPECT_EQ(e.files, 3u) << e.folder;
  }
  EXPECT_NE(laeufe[0].probe, laeufe[1].probe);
}

// A run cut off during its copy: its entry records the pieces of what its
// copy had read (the first three files here, and the long file, read before
// the copy), and its card folder holds a copy cut off beyond them. A card of
// the same names and sizes takes the run up only when it holds all of that;
// what the run had not read yet tells nothing.
TEST_F(EntfernteKarte, ACutOffRunIsTakenUpOnlyByACardThatHoldsWhatItHadRead) {
  kamera_karte();
  name_geben("Ilvy");
  const fs::path q = karte.ziel();
  struct Fall {
    const char* production;
    const char* anders;  // the file the card inserted differs in from the run's, if any
    bool fortgesetzt;
  };
  const std::vector<Fall> faelle = {
      {"Own card", nullptr, true},
      {"Read file", "PRIVATE/A.BIN", false},
      {"Cut off copy", "PRIVATE/B.BIN", false},
      {"Long file", "PRIVATE/LONG.BIN", false},
      {"Not read yet", "PRIVATE/C.BIN", true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.production);
    for (char c : {'a', 'b', 'c'}) datei(q / fmt::format("PRIVATE/{:c}.BIN", c - 32), 20000, c);
    datei(q / "PRIVATE/LONG.BIN", lange_datei_ab, 'l');
    Kartenprobe stuecke(dateiliste_lesen(system_dateisystem(), q));
    stuecke.lesen(3, system_dateisystem());
    Entry e;
    e.production = f.production;
    e.fingerprint = karten_fingerabdruck(q, system_dateisystem());
    stuecke.eintragen(e.probe, e.probe_dateien);
    ASSERT_EQ(e.probe_dateien, std::optional<std::uint64_t>(3));
    const fs::path a = haupt.ziel() / f.production / "Ilvy/Ilvy_Card 01";
    const fs::path b = backup.ziel() / f.production / "Ilvy/Ilvy_Card 01";
    fs::create_directories(b);
    for (const char* kopiert : {"DCIM/100MEDIA/C0001.MP4", "DCIM/100MEDIA/C0002.MP4", "PRIVATE/A.BIN"}) {
      fs::create_directories((a / kopiert).parent_path());
      fs::copy_file(q / kopiert, a / kopiert);
    }
    datei(a / "PRIVATE/B.BIN", 9000, 'b');
    e.kameramann = "Ilvy";
    e.device = "FX6";
    e.card_no = 1;
    e.folder = "Ilvy/Ilvy_Card 01";
    e.dest_a = a.string();
    e.backups = {b.string()};
    e.dest_b = b.string();
    e.status = Kartenstatus::fehler("Interrupted");
    e.started = "2026-01-01 10:00:00";
    e.finished = "2026-01-01 10:01:00";
    app->entries.sperren()->anhaengen(e);
    Config c = app->config.kopie();
    c.production = f.production;
    app->config.setzen(c);
    if (f.anders) {
      std::string inhalt = test::lesen(q / f.anders);
      inhalt[0] = 'X';
      std::ofstream(q / f.anders, std::ios::binary) << inhalt;
    }

    fenster.ereignisse.clear();
    sichern(q);
    const auto karten = ereignisse("card");
    const bool fortgesetzt = std::ranges::any_of(
        karten, [](const auto& k) { return k["message"] == "Resuming \u2013 copying and verifying \u2026"; });
    EXPECT_EQ(fortgesetzt, f.fortgesetzt);
    EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    EXPECT_EQ(letzte_karte()["card_no"], f.fortgesetzt ? 1 : 2);
    const fs::path ziel = f.fortgesetzt ? a : haupt.ziel() / f.production / "Ilvy/Ilvy_Card 02";
    for (const char* name : {"PRIVATE/A.BIN", "PRIVATE/B.BIN", "PRIVATE/C.BIN", "PRIVATE/LONG.BIN"})
      EXPECT_TRUE(gleich(q / name, ziel / name)) << name;
    // The run's entry records the whole card now.
    auto laeufe = eintraege(f.production);
    ASSERT_FALSE(laeufe.empty());
    EXPECT_EQ(laeufe.back().probe, karten_probe(q, system_dateisystem()));
    EXPECT_FALSE(laeufe.back().probe_dateien);
    fs::remove_all(haupt.ziel() / f.production);
    fs::remove_all(backup.ziel() / f.production);
  }
}

}  // namespace
}  // namespace ovrel
