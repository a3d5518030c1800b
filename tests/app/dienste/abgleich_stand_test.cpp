// The backup sync's state as the window's snapshot and the paired phone have
// it, through the program's own parts: the drive watcher, the sync cycle,
// the settings, and the phone link talking to a stand-in relay on 127.0.0.1.
#include "app/dienste/abgleich_stand.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <functional>
#include <thread>

#include "app/befehle/companion.h"
#include "app/befehle/einstellungen.h"
#include "app/befehle/projekt.h"
#include "app/befehle/zustand.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienste/sicherung_sync_thread.h"
#include "app/gekoppeltes_telefon.h"
#include "app/kartenfluss/laufwerke_beobachten.h"
#include "aufzeichnung.h"
#include "companion/companion_kanal.h"
#include "companion/kopplung.h"
#include "fake_laufwerke.h"
#include "fake_relay.h"
#include "karte/kachel.h"
#include "mount_fixture.h"
#include "shell.h"
#include "sync/abgleich_sicht.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Ereignisliste = std::vector<std::pair<std::string, json>>;

const json ok = {{"ok", json::object()}};
const json laeuft = {{"laeuft", json::object()}};
const json aus = {{"aus", json::object()}};
// Paused: nothing compared, no conflict and nothing in sync.
const json angehalten = {{"aus", json::object()}};
// A failed cycle: nothing kept in step, and no file found that differs.
const json gescheitert = {{"aus", json::object()}};

// The fake volumes, whose next look at a path under `halt_unter` can be held
// until the test lets it go, answering then what the drive was when the
// look began: on the system volume, that is not there as a destination.
class HaltendeLaufwerke : public test::FakeLaufwerke {
 public:
  bool auf_systemvolume(const fs::path& pfad) const override {
    std::unique_lock lock(sperre_);
    const auto rel = pfad.lexically_normal().lexically_relative(halt_unter_);
    if (halt_unter_.empty() || rel.empty() || *rel.begin() == "..") return FakeLaufwerke::auf_systemvolume(pfad);
    halt_unter_.clear();
    gehalten_ = true;
    signal_.notify_all();
    signal_.wait(lock, [this] { return losgelassen_; });
    return true;
  }
  void naechsten_halten(const fs::path& unter) {
    std::lock_guard lock(sperre_);
    halt_unter_ = unter.lexically_normal();
  }
  bool gehalten(std::chrono::seconds hoechstens) {
    std::unique_lock lock(sperre_);
    return signal_.wait_for(lock, hoechstens, [this] { return gehalten_; });
  }
  void loslassen() {
    std::lock_guard lock(sperre_);
    losgelassen_ = true;
    signal_.notify_all();
  }

 private:
  mutable std::mutex sperre_;
  mutable std::condition_variable signal_;
  mutable fs::path halt_unter_;
  mutable bool gehalten_ = false;
  bool losgelassen_ = false;
};

// A project "Harbour" open on a main drive and a backup (fake volumes on
// real folders; the backup's root is given, a real mount where the test
// needs one), with one settled clip on the main drive.
struct Anlage {
  explicit Anlage(const fs::path& backup_wurzel) {
    for (const fs::path& d : {o / "MAIN/Film/Harbour/Ilvy", o / "daten", backup_wurzel / "Film"})
      fs::create_directories(d);
    lw.dazu({.wurzel = o / "MAIN", .label = "MAIN", .seriennummer = 0xA, .platte = "8:0"});
    lw.dazu({.wurzel = backup_wurzel, .label = "BACKUP", .seriennummer = 0xB, .platte = "8:16"});
    const fs::path clip = o / "MAIN/Film/Harbour/Ilvy/A001.mov";
    { std::ofstream(clip) << "bild"; }
    fs::last_write_time(clip, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    Config c;
    c.production = "Harbour";
    c.dest_a = o / "MAIN/Film";
    c.backups = {backup_wurzel / "Film"};
    app->config.setzen(c);
    app->projekt_offen.setzen(true);
  }

  // The window's snapshot, as the page gets it.
  json zustand() {
    auto text = zustand_json(*app, "1.0", "");
    EXPECT_TRUE(text) << text.error();
    return text ? json::parse(*text) : json();
  }
  // One cycle of the backup sync as its thread runs it.
  std::optional<json> runde() {
    AbgleichMelder melder{fenster};
    return abgleich_runde(*app, melder);
  }
  Ereignisliste durchgang() {
    fenster.ereignisse.clear();
    waechter.durchgang();
    return fenster.ereignisse;
  }
  // The watcher's pass and a cycle that finds the backup in sync: the
  // window says "in sync", and so does the paired phone.
  void im_takt(test::GekoppeltesTelefon& telefon) {
    durchgang();
    auto daten = runde();
    ASSERT_TRUE(daten);
    ASSERT_EQ((*daten)["state"], "ok") << *daten;
    EXPECT_EQ(zustand()["sync"]["state"], "ok");
    EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == ok; })["abgleich"], ok);
  }

  test::TempOrdner o;
  HaltendeLaufwerke lw;
  std::shared_ptr<AppState> app = std::make_shared<AppState>(o / "daten", test::mit_laufwerken(lw));
  test::Aufzeichnung fenster;
  Laufwerkswaechter waechter{*app, fenster, {}};
};

// The phone's value of the window's indicator.
json fuers_telefon(const json& sicht) {
  const TelefonAbgleich t = abgleich_fuers_telefon(sicht);
  return abgleich_wert(t.zustand, t.anzahl);
}

Ereignisliste laufwerke(bool da) { return {{"laufwerke", {{"da", da}}}}; }

// The sync states among the phone's states from the `ab`th on.
std::vector<json> abgleiche(test::FakeRelay& relay, std::size_t ab) {
  std::vector<json> aus_relay;
  auto pushes = relay.aufrufe("event");
  for (std::size_t i = ab; i < pushes.size(); ++i) aus_relay.push_back(pushes[i].zustand.value("abgleich", json()));
  return aus_relay;
}

// A backup remounted read-only while no card comes: at the watcher's next
// pass the window hears of it, its snapshot has the banner, no free space
// and the sync paused, and so does the phone; a cycle calls nothing in sync.
// Made writable again, the banner goes by itself and the sync checks until
// a cycle has compared again. At no moment between does the window or the
// phone say "in sync".
TEST(AbgleichStand, ABackupTurnedReadOnlyIsPausedForWindowAndPhoneAtOnceAndWritableAgainChecks) {
  test::TestMount backup(test::Tmpfs{});
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  Anlage a(backup.ziel());
  test::GekoppeltesTelefon telefon(a.app);
  ASSERT_NO_FATAL_FAILURE(a.im_takt(telefon));
  json z = a.zustand();
  EXPECT_EQ(z["config_error"], nullptr);
  EXPECT_FALSE(z["platz"]["platten"].empty());
  const std::size_t vor_dem_schutz = telefon.relay.aufrufe("event").size();

  auto schutz = test::ausfuehren("mount -o remount,ro " + test::shell_wort(backup.ziel().string()));
  ASSERT_EQ(schutz.status, 0) << schutz.text;
  EXPECT_EQ(a.durchgang(), laufwerke(true));
  const std::string text =
      fmt::format("ovrel can't write to {} (Read-only file system) \u2013 no card can be saved until it is writable",
                  (backup.ziel() / "Film").string());
  z = a.zustand();
  EXPECT_EQ(z["config_error"], text);
  EXPECT_EQ(z["sync"], (json{{"state", "paused"}, {"message", text}}));
  EXPECT_TRUE(z["platz"]["platten"].empty()) << z["platz"];
  EXPECT_EQ(fuers_telefon(z["sync"]), angehalten);
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == angehalten; })["abgleich"], angehalten);
  // Nothing new at the next pass; a cycle compares nothing and tells the page nothing.
  EXPECT_TRUE(a.durchgang().empty());
  EXPECT_EQ(a.runde(), std::nullopt);
  EXPECT_TRUE(a.fenster.ereignisse.empty());
  EXPECT_EQ(a.zustand()["sync"]["state"], "paused");

  auto frei = test::ausfuehren("mount -o remount,rw " + test::shell_wort(backup.ziel().string()));
  ASSERT_EQ(frei.status, 0) << frei.text;
  EXPECT_EQ(a.durchgang(), laufwerke(true));
  z = a.zustand();
  EXPECT_EQ(z["config_error"], nullptr);
  EXPECT_EQ(z["sync"], (json{{"state", "checking"}}));
  EXPECT_FALSE(z["platz"]["platten"].empty());
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == laeuft; })["abgleich"], laeuft);
  for (const json& s : abgleiche(telefon.relay, vor_dem_schutz)) EXPECT_NE(s, ok);

  auto daten = a.runde();
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "ok") << *daten;
  EXPECT_EQ(a.zustand()["sync"]["state"], "ok");
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == ok; })["abgleich"], ok);
}

// Ends the phone link, and waits for its threads, before the relay goes.
struct LinkEnde {
  ~LinkEnde() { EXPECT_TRUE(companion_beenden(std::chrono::seconds(30))); }
};

// Unpaired and paired again: every state the phone gets from the new
// pairing holds every tile (the one from before, the one from while no
// phone was paired) and the sync state the window shows.
TEST(AbgleichStand, APhonePairedAgainIsSentTheWholeStateAsTheWindowHasIt) {
  test::TempOrdner b;
  Anlage a(b / "BACKUP");
  companion_stoppen();
  companion_stand_vergessen();
  test::FakeRelay relay;
  LinkEnde ende;
  auto gekoppelt = companion_koppeln(a.app, relay.endpunkt());
  ASSERT_TRUE(gekoppelt) << gekoppelt.error();
  auto erste = kopplung_lesen(kopplung_pfad(a.app->datenordner));
  ASSERT_TRUE(erste);
  relay.schluessel(test::test_hex(erste->key));
  const json rot = {{"id", "fp-1"}, {"volume", "CARD1"}, {"zustand", "error"}, {"zeit", "2026-12-16 10:00:00"}};
  const json gruen = {{"id", "fp-2"}, {"volume", "CARD2"}, {"zustand", "done"}, {"zeit", "2026-12-16 10:05:00"}};
  companion_karte(rot, true);
  // No cycle yet: the window says it checks, the phone too.
  EXPECT_EQ(a.zustand()["sync"], (json{{"state", "checking"}}));
  const auto rot_und_pruefend = [&](const json& s) {
    return test::GekoppeltesTelefon::kachel(s, "fp-1") == rot && s["abgleich"] == laeuft;
  };
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(relay.aufrufe("event").size() && rot_und_pruefend(relay.aufrufe("event").back().zustand)) &&
         std::chrono::steady_clock::now() < bis)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(rot_und_pruefend(relay.aufrufe("event").back().zustand)) << relay.aufrufe("event").back().zustand;

  EXPECT_EQ(companion_entkoppeln(a.app, relay.endpunkt()), nullptr);
  // While no phone is paired: another card's tile, and a cycle that finds the backup in sync.
  companion_karte(gruen, true);
  auto daten = a.runde();
  ASSERT_TRUE(daten);
  ASSERT_EQ((*daten)["state"], "ok") << *daten;
  const json sicht = a.zustand()["sync"];
  EXPECT_EQ(sicht["state"], "ok");
  const std::size_t vorher = relay.aufrufe("event").size();

  gekoppelt = companion_koppeln(a.app, relay.endpunkt());
  ASSERT_TRUE(gekoppelt) << gekoppelt.error();
  auto zweite = kopplung_lesen(kopplung_pfad(a.app->datenordner));
  ASSERT_TRUE(zweite);
  ASSERT_NE(zweite->key, erste->key);
  // The states sealed for the phone paired now, opened with its key.
  const auto neue_zustaende = [&] {
    std::vector<json> aus_relay;
    auto pushes = relay.aufrufe("event");
    for (std::size_t i = vorher; i < pushes.size(); ++i)
      if (auto offen = test::test_oeffnen(test::test_hex(zweite->key), pushes[i].body.value("state", "")))
        aus_relay.push_back(json::parse(*offen));
    return aus_relay;
  };
  const auto bis2 = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (neue_zustaende().empty() && std::chrono::steady_clock::now() < bis2)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto zustaende = neue_zustaende();
  ASSERT_FALSE(zustaende.empty());
  for (const json& s : zustaende) {
    EXPECT_EQ(test::GekoppeltesTelefon::kachel(s, "fp-1"), rot) << s;
    EXPECT_EQ(test::GekoppeltesTelefon::kachel(s, "fp-2"), gruen) << s;
    EXPECT_EQ(s["abgleich"], fuers_telefon(sicht)) << s;
  }
}

// A backup added in the settings: the window and the phone say the sync
// checks from the save on, and neither says "in sync" before a cycle has
// compared the new backup.
TEST(AbgleichStand, ABackupAddedIsCheckingForWindowAndPhoneUntilACycleComparedIt) {
  test::TempOrdner b;
  Anlage a(b / "BACKUP");
  test::GekoppeltesTelefon telefon(a.app);
  ASSERT_NO_FATAL_FAILURE(a.im_takt(telefon));
  const std::size_t vorher = telefon.relay.aufrufe("event").size();

  fs::create_directories(b / "BACKUP2/Film");
  a.lw.dazu({.wurzel = b / "BACKUP2", .label = "BACKUP2", .seriennummer = 0xC, .platte = "8:32"});
  Config neu = a.app->config.kopie();
  neu.backups.push_back(b / "BACKUP2/Film");
  // As the settings' Save does.
  auto gespeichert = set_config(*a.app, neu);
  ASSERT_TRUE(gespeichert) << gespeichert.error();
  companion_starten(a.app, telefon.relay.endpunkt());
  EXPECT_EQ(a.zustand()["sync"], (json{{"state", "checking"}}));
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == laeuft; })["abgleich"], laeuft);
  a.durchgang();
  for (const json& s : abgleiche(telefon.relay, vorher)) EXPECT_NE(s, ok);

  auto daten = a.runde();
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "ok") << *daten;
  EXPECT_EQ(a.zustand()["sync"]["state"], "ok");
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == ok; })["abgleich"], ok);
}

// At the start the phone is told what the window shows: nothing while the
// projects are listed, "checking" once the project is open (the watcher's
// next pass), never "off" while a backup is set and its project open, and
// "in sync" only after the first cycle.
TEST(AbgleichStand, AtTheStartThePhoneShowsWhatTheWindowShows) {
  test::TempOrdner b;
  Anlage a(b / "BACKUP");
  {
    // Paired in an earlier run of the program.
    test::GekoppeltesTelefon frueher(a.app);
  }
  a.app->projekt_offen.setzen(false);
  companion_stand_vergessen();  // a new process knows nothing of the one before
  test::FakeRelay relay;
  LinkEnde ende;
  auto kopplung = kopplung_lesen(kopplung_pfad(a.app->datenordner));
  ASSERT_TRUE(kopplung);
  relay.schluessel(test::test_hex(kopplung->key));
  companion_starten(a.app, relay.endpunkt());
  a.durchgang();
  EXPECT_EQ(a.zustand()["sync"], nullptr);
  const auto warten = [&](const json& wert) {
    const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto pushes = relay.aufrufe("event");
      if (!pushes.empty() && pushes.back().zustand.value("abgleich", json()) == wert) return true;
      if (std::chrono::steady_clock::now() > bis) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  EXPECT_TRUE(warten(aus));

  // The project is opened: the window checks, and from the watcher's next pass the phone too.
  a.app->projekt_offen.setzen(true);
  EXPECT_TRUE(a.durchgang().empty());
  EXPECT_EQ(a.zustand()["sync"], (json{{"state", "checking"}}));
  EXPECT_TRUE(warten(laeuft));
  for (const json& s : abgleiche(relay, 0)) EXPECT_NE(s, ok);

  auto daten = a.runde();
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "ok") << *daten;
  EXPECT_TRUE(warten(ok));
}

// Two looks at the destinations overlap, the older one finishing last: it
// began while the backup was away and ends after a newer look found it
// back. The older finding neither forgets the last cycle's outcome nor
// reaches the phone: window and phone stay "in sync".
TEST(AbgleichStand, AnOlderLookAtTheDrivesEndingLastChangesNothing) {
  test::TempOrdner b;
  Anlage a(b / "BACKUP");
  test::GekoppeltesTelefon telefon(a.app);
  ASSERT_NO_FATAL_FAILURE(a.im_takt(telefon));

  a.lw.naechsten_halten(b / "BACKUP");
  std::jthread aelter([app = a.app] { abgleich_mitteilen(*app); });
  ASSERT_TRUE(a.lw.gehalten(std::chrono::seconds(30)));
  abgleich_mitteilen(*a.app);  // the newer look: the backup is there
  a.lw.loslassen();
  aelter.join();

  EXPECT_EQ(a.zustand()["sync"]["state"], "ok");
  // A tile after it: the state the phone gets with it holds the sync as it stands.
  companion_karte({{"id", "fp-1"}, {"volume", "CARD1"}, {"zustand", "done"}, {"zeit", "2026-12-16 10:00:00"}}, true);
  const json s = telefon.warten([](const json& s) { return !test::GekoppeltesTelefon::kachel(s, "fp-1").is_null(); });
  EXPECT_EQ(s["abgleich"], ok) << s;
  EXPECT_NE(test::GekoppeltesTelefon::kachel(s, "fp-1"), nullptr) << s;
}

// A cycle that fails (a file on the backup where the main drive has a
// folder) is off on the phone, as nothing was kept in step, never a
// conflict; the window says it failed. Once the cause is gone, the next
// cycle's clean finding takes its place on the phone as in the window.
TEST(AbgleichStand, AFailedCycleIsOffOnThePhoneNotAConflictAndACleanOneAfterItIsInSync) {
  test::TempOrdner b;
  Anlage a(b / "BACKUP");
  test::GekoppeltesTelefon telefon(a.app);
  ASSERT_NO_FATAL_FAILURE(a.im_takt(telefon));
  const std::size_t vorher = telefon.relay.aufrufe("event").size();

  fs::create_directories(a.o / "MAIN/Film/Harbour/Extras");
  const fs::path notiz = a.o / "MAIN/Film/Harbour/Extras/notes.txt";
  { std::ofstream(notiz) << "notes"; }
  fs::last_write_time(notiz, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  { std::ofstream(b / "BACKUP/Film/Harbour/Extras") << "a file where the folder belongs"; }
  auto daten = a.runde();
  ASSERT_TRUE(daten);
  ASSERT_EQ((*daten)["state"], "error") << *daten;
  EXPECT_EQ(a.zustand()["sync"]["state"], "error");
  EXPECT_EQ(fuers_telefon(a.zustand()["sync"]), gescheitert);
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == gescheitert; })["abgleich"], gescheitert);

  fs::remove(b / "BACKUP/Film/Harbour/Extras");
  daten = a.runde();
  ASSERT_TRUE(daten);
  ASSERT_EQ((*daten)["state"], "ok") << *daten;
  EXPECT_TRUE(fs::exists(b / "BACKUP/Film/Harbour/Extras/notes.txt"));
  EXPECT_EQ(a.zustand()["sync"]["state"], "ok");
  EXPECT_EQ(telefon.warten([](const json& s) { return s["abgleich"] == ok; })["abgleich"], ok);
  for (const json& s : abgleiche(telefon.relay, vorher)) EXPECT_FALSE(s.contains("konflikt")) << s;
}

// Back to all projects, or the open project deleted: the window shows the
// overview, with no card tiles and no sync indicator. The phone then shows
// no tile of the project (neither its history nor a card that ended), the
// sync off and no production; a cycle that ends after it brings nothing
// back. Opened again, the project's history is back on the phone.
TEST(AbgleichStand, LeavingTheProjectThePhoneShowsNoTileOfItAndTheSyncOff) {
  struct Fall {
    const char* name;
    std::function<std::expected<void, std::string>(AppState&)> verlassen;
    bool wieder_offen;  // the project is still there to open
  };
  const std::vector<Fall> faelle = {
      {"back to all projects", [](AppState& app) { return projekt_schliessen(app); }, true},
      {"the open project deleted", [](AppState& app) { return projekt_loeschen(app, "Harbour"); }, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner b;
    Anlage a(b / "BACKUP");
    Config c = a.app->config.kopie();
    Projekt harbour;
    harbour.name = "Harbour";
    harbour.dest_a = c.dest_a;
    harbour.backups = c.backups;
    c.projekte = {harbour};
    a.app->config.setzen(c);
    Entry lauf;
    lauf.production = "Harbour";
    lauf.fingerprint = "00000000000000f1";
    lauf.kameramann = "Ilvy";
    lauf.device = "FX6";
    lauf.card_no = 1;
    lauf.backups = {"x"};
    lauf.status = Kartenstatus::verifiziert();
    lauf.started = lauf.finished = "2026-12-16 10:00:00";
    a.app->entries.setzen({lauf});
    const std::string verlauf_id = verlauf_kachel(lauf)["id"];
    test::GekoppeltesTelefon telefon(a.app);
    ASSERT_TRUE(projekt_oeffnen(*a.app, "Harbour", [](const fs::path&) {}));
    companion_karte({{"id", "fp-2"}, {"volume", "CARD2"}, {"zustand", "done"}, {"zeit", "2026-12-16 11:00:00Z"}},
                    true);
    ASSERT_NO_FATAL_FAILURE(a.im_takt(telefon));
    const json offen = telefon.warten([&](const json& s) {
      return s["kacheln"].size() == 2 && s["abgleich"] == ok && s["produktion"] == "Harbour";
    });
    ASSERT_NE(test::GekoppeltesTelefon::kachel(offen, verlauf_id), nullptr) << offen;
    ASSERT_NE(test::GekoppeltesTelefon::kachel(offen, "fp-2"), nullptr) << offen;
    const std::size_t vorher = telefon.relay.aufrufe("event").size();

    ASSERT_TRUE(f.verlassen(*a.app));
    EXPECT_EQ(a.zustand()["sync"], nullptr);
    const auto uebersicht = [](const json& s) {
      return s["kacheln"] == json::array() && s["abgleich"] == aus && s["produktion"] == "";
    };
    const json danach = telefon.warten(uebersicht);
    EXPECT_TRUE(uebersicht(danach)) << danach;
    // A cycle ending now tells the phone nothing else.
    (void)a.runde();
    companion_mitteilung("Backup sync", "done");  // pushed at once, with the state as it stands
    const json spaeter = telefon.warten([&](const json&) { return telefon.relay.aufrufe("event").size() > vorher + 1; });
    EXPECT_TRUE(uebersicht(spaeter)) << spaeter;

    if (f.wieder_offen) {
      ASSERT_TRUE(projekt_oeffnen(*a.app, "Harbour", [](const fs::path&) {}));
      const json wieder = telefon.warten([&](const json& s) {
        return !test::GekoppeltesTelefon::kachel(s, verlauf_id).is_null() && s["produktion"] == "Harbour";
      });
      EXPECT_NE(test::GekoppeltesTelefon::kachel(wieder, verlauf_id), nullptr) << wieder;
      EXPECT_EQ(test::GekoppeltesTelefon::kachel(wieder, "fp-2"), nullptr) << wieder;
    }
  }
}

}  // namespace
}  // namespace ovrel
