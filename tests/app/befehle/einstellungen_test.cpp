/*
 * Tests the settings commands through the dispatcher: set_config, platten_uebernehmen (take the
 * connected drives as the recorded ones), the platte_fremd flag in get_state, and cancel_assign.
 * EinstellungenFixture builds two fake drives, D0 and D1, with serials 0xA0 and 0xA1, points the
 * project Harbour at D0, and records D0's identifier; seite() is a page payload that changes every
 * field. SchreibZeuge wraps the real file system to log writes, folder creation and removals under
 * one drive, and to fake a read-only drive or a failed open, so tests can prove that snapshots
 * never write there.
 */
#include "app/befehle/einstellungen.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "app/einrichten.h"
#include "app/karten_sicht.h"
#include "app/projekt_liste.h"
#include "app/befehl_fixture.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::fehler;
using test::ok;

struct EinstellungenFixture : test::BefehlFixture {
  EinstellungenFixture() {
    for (std::string n : {"D0", "D1"}) {
      // Each drive holds a Harbour folder so that destinations under it exist.
      fs::create_directories(ordner / n / "Harbour");
      // D0's serial 0xA0 is recorded as "000000A0" and D1's 0xA1 as "000000A1"; the tests compare
      // against those forms.
      laufwerke.dazu({.wurzel = ordner / n, .label = n, .seriennummer = n == "D0" ? 0xA0u : 0xA1u,
                      .platte = n == "D0" ? "8:0" : "8:16"});
    }
    auto c = app->config.sperren();
    c->production = "Harbour";
    c->dest_a = ordner / "D0/Harbour";
    c->companion = true;
    c->kennungen = {{(ordner / "D0/Harbour").string(), "000000A0"}};
    c->projekte = {{.name = "Harbour", .angelegt = "2026-01-01 00:00:00"}};
    projekt_uebernehmen(*c);
  }
  // What the page sends: every field changed.
  json seite() {
    return {{"cfg",
             {{"production", "Renamed"},
              {"dest_a", (ordner / "D1/Harbour").string()},
              {"backups", json::array({(ordner / "D0/Harbour").string()})},
              {"notifications", true},
              {"auswerfen", true},
              {"pruefsummen", json::array({"md5"})},
              {"companion", false},
              {"benennung", "camera"},
              {"projekte", json::array()},
              {"ordner", "{name}/{date}/{name}_{card}"},
              {"kennungen", {{"x", "y"}}},
              {"bericht_logo", "/logo.png"},
              {"bericht_notiz", "note"}}}};
  }
};

// With no project open, only the settings shared by every project are taken (notifications,
// auswerfen, pruefsummen, bericht_logo). The project fields keep their values, and companion,
// kennungen and projekte from the page are ignored.
TEST(SetConfig, WithNoProjectOpenOnlyTheSettingsForEveryProjectAreTaken) {
  EinstellungenFixture f;
  Config vorher = f.app->config.kopie();
  ASSERT_EQ(f.rufen("set_config", f.seite()), ok("null"));
  Config c = f.app->config.kopie();
  EXPECT_EQ(c.production, "Harbour");
  EXPECT_EQ(c.dest_a, vorher.dest_a);
  EXPECT_TRUE(c.backups.empty());
  EXPECT_EQ(c.benennung, Benennung::Operator);
  EXPECT_EQ(c.ordner, vorher.ordner);
  EXPECT_EQ(c.bericht_notiz, "");
  EXPECT_TRUE(c.companion);
  EXPECT_EQ(c.kennungen, vorher.kennungen);
  EXPECT_EQ(c.projekte, vorher.projekte);
  EXPECT_TRUE(c.notifications);
  EXPECT_TRUE(c.auswerfen);
  EXPECT_EQ(c.pruefsummen, std::vector<Pruefsumme>{Pruefsumme::Md5});
  EXPECT_EQ(c.bericht_logo, "/logo.png");
  // The saved file loads back equal to the config in memory.
  EXPECT_EQ(config_laden(f.app->config_pfad(), system_dateisystem()), c) << "saved as stored";
}

// With a project open, its fields are taken, but production keeps the name Harbour and companion
// stays on. The new dest_a on D1 adds "000000A1" to kennungen, and the project entry follows
// dest_a while keeping its creation time.
TEST(SetConfig, WithAProjectOpenTheProjectsSettingsAreTakenAndItsDrivesRecorded) {
  EinstellungenFixture f;
  f.app->projekt_offen.setzen(true);
  ASSERT_EQ(f.rufen("set_config", f.seite()), ok("null"));
  Config c = f.app->config.kopie();
  EXPECT_EQ(c.production, "Harbour");
  EXPECT_EQ(c.dest_a, f.ordner / "D1/Harbour");
  EXPECT_EQ(c.backups, std::vector<fs::path>{f.ordner / "D0/Harbour"});
  EXPECT_EQ(c.benennung, Benennung::Camera);
  EXPECT_EQ(c.bericht_notiz, "note");
  EXPECT_TRUE(c.companion);
  EXPECT_EQ(c.kennungen, (Kennungen{{(f.ordner / "D0/Harbour").string(), "000000A0"},
                                    {(f.ordner / "D1/Harbour").string(), "000000A1"}}));
  ASSERT_EQ(c.projekte.size(), 1u);
  EXPECT_EQ(c.projekte[0].dest_a, f.ordner / "D1/Harbour") << "the project's entry follows";
  EXPECT_EQ(c.projekte[0].angelegt, "2026-01-01 00:00:00");
  EXPECT_FALSE(f.app->bestaetigt.kopie()) << "saving doesn't confirm";
}

TEST(SetConfig, AFailedCheckOrSaveIsTheAnswerAndChangesNothing) {
  EinstellungenFixture f;
  f.app->projekt_offen.setzen(true);
  Config vorher = f.app->config.kopie();
  json seite = f.seite();
  seite["cfg"]["dest_a"] = (f.ordner / "D1/missing").string();
  // An unreachable destination is the answer, and nothing is changed or saved.
  EXPECT_EQ(f.rufen("set_config", seite), fehler((f.ordner / "D1/missing").string() + " is not reachable"));
  EXPECT_EQ(f.app->config.kopie(), vorher);
  EXPECT_FALSE(fs::exists(f.app->config_pfad()));

  // config_pfad names the config file itself, so a non-empty folder under that name makes the save
  // fail; the config in memory is left unchanged.
  fs::create_directories(f.app->config_pfad() / "blocked");
  Antwort a = f.rufen("set_config", f.seite());
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.json.find("config.json"), std::string::npos) << a.json;
  EXPECT_EQ(f.app->config.kopie(), vorher);
}

TEST(EinstellungenBefehle, AcceptingTheDrivesRecordsThemAndTellsThePage) {
  EinstellungenFixture f;
  f.app->config.sperren()->kennungen = {{(f.ordner / "D0/Harbour").string(), "FFFFFFFF"}};
  // The stale "FFFFFFFF" for D0/Harbour is replaced by the connected drive's "000000A0". The
  // change is saved, and the page is told through one "laufwerke" event with da set to true.
  ASSERT_EQ(f.rufen("platten_uebernehmen"), ok("null"));
  EXPECT_EQ(f.app->config.kopie().kennungen, (Kennungen{{(f.ordner / "D0/Harbour").string(), "000000A0"}}));
  EXPECT_EQ(config_laden(f.app->config_pfad(), system_dateisystem()).kennungen, f.app->config.kopie().kennungen);
  ASSERT_EQ(f.anwendung.aufzeichnung.ereignisse.size(), 1u);
  EXPECT_EQ(f.anwendung.aufzeichnung.ereignisse[0].first, "laufwerke");
  EXPECT_EQ(f.anwendung.aufzeichnung.ereignisse[0].second.dump(), R"({"da":true})");
}

// "Use this drive" that can't take anything answers why and changes nothing:
// no other drive is there, or the one there is no drive that can be recorded.
TEST(EinstellungenBefehle, AcceptingDrivesThatCantBeTakenSaysWhy) {
  const std::string dash = "\u2013";
  struct Fall {
    const char* was;
    std::function<void(EinstellungenFixture&)> lage;
    std::string text;
  };
  const std::vector<Fall> faelle = {
      {"the chosen drives are there", [](EinstellungenFixture&) {},
       "The drives connected now are the ones you chose " + dash + " there is nothing to change"},
      {"the drive is gone",
       [](EinstellungenFixture& f) { f.app->config.sperren()->dest_a = f.ordner / "D0/weg"; },
       "There is no other drive to use " + dash + " (D0/weg) is not reachable"},
      {"the other drive isn't in the drive list",
       [](EinstellungenFixture& f) {
         f.app->config.sperren()->kennungen = {{(f.ordner / "D0/Harbour").string(), "FFFFFFFF"}};
         // Removing D0 from the listed volumes leaves a drive that cannot be recorded.
         f.laufwerke.volumes[0].gelistet = false;
       },
       "(D0/Harbour) can't be used: it isn't on a drive ovrel can record (a network share, a second mount of a "
       "drive, or the system disk)"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    EinstellungenFixture f;
    fall.lage(f);
    Config vorher = f.app->config.kopie();
    std::string text = fall.text;
    // The part in parentheses is a path under the fixture folder and is replaced by the full path,
    // so "(D0/weg)" becomes the fixture path followed by "/D0/weg".
    if (auto klammer = text.find('('); klammer != std::string::npos) {
      auto zu = text.find(')', klammer);
      text.replace(klammer, zu - klammer + 1, (f.ordner / text.substr(klammer + 1, zu - klammer - 1)).string());
    }
    EXPECT_EQ(f.rufen("platten_uebernehmen"), fehler(text));
    EXPECT_EQ(f.app->config.kopie(), vorher);
    EXPECT_FALSE(fs::exists(f.app->config_pfad()));
    EXPECT_TRUE(f.anwendung.aufzeichnung.ereignisse.empty());
  }
}

// A camera card at the chosen drive's place can't be taken: "Use this drive"
// is not offered, and asked all the same it says why and changes nothing.
TEST(EinstellungenBefehle, ACameraCardAtTheDrivesPlaceIsNotOffered) {
  EinstellungenFixture f;
  f.app->projekt_offen.setzen(true);
  f.app->config.sperren()->kennungen = {{(f.ordner / "D0/Harbour").string(), "FFFFFFFF"}};
  auto fremd = [&] { return json::parse(f.rufen("get_state").json)["platte_fremd"]; };
  EXPECT_EQ(fremd(), true) << "another drive that can be taken";
  // A DCIM folder with a camera folder in it, at D0's root, makes D0 count as a camera card, so
  // platte_fremd turns false and accepting the drive fails with the card named.
  fs::create_directories(f.ordner / "D0/DCIM/100CANON");
  EXPECT_EQ(fremd(), false);
  Config vorher = f.app->config.kopie();
  Antwort a = f.rufen("platten_uebernehmen");
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.json.find("can't be used: "), std::string::npos) << a.json;
  EXPECT_NE(a.json.find("is on a camera card (D0)"), std::string::npos) << a.json;
  EXPECT_EQ(f.app->config.kopie(), vorher);
  EXPECT_FALSE(fs::exists(f.app->config_pfad()));
}

// The real file system, with every file opened for writing and every name
// removed below `drive` written down; it can say the drive is read-only
// (as the system would, without a write) or make a file opened there fail.
class SchreibZeuge : public DateisystemHuelle {
 public:
  // Only paths under drive_ are logged or made to fail; everything else passes straight to the
  // real file system.
  explicit SchreibZeuge(fs::path drive) : DateisystemHuelle(system_dateisystem()), drive_(std::move(drive)) {}

  // nur_lesbar fails the no-write check under the drive, and oeffnen_scheitert fails opening a
  // file there after the attempt is logged.
  std::optional<std::errc> nur_lesbar, oeffnen_scheitert;

  // Returns a copy taken under the lock, because file system calls may come from other threads.
  std::vector<std::string> schritte() {
    std::lock_guard lock(mutex_);
    return schritte_;
  }
  // This check is not logged, since it writes nothing; snapshots may call it as often as they
  // like.
  std::expected<void, std::error_code> schreiben_erlaubt(const fs::path& o) override {
    if (nur_lesbar && pfad_enthaelt(drive_, o)) return std::unexpected(std::make_error_code(*nur_lesbar));
    return innen().schreiben_erlaubt(o);
  }
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fs::path& p,
                                                                                  Anlegen art) override {
    if (!pfad_enthaelt(drive_, p)) return innen().schreiben_oeffnen(p, art);
    // The open is logged before the injected failure, so a refused open still shows in schritte.
    merken("open " + p.filename().string());
    if (oeffnen_scheitert) return std::unexpected(std::make_error_code(*oeffnen_scheitert));
    return innen().schreiben_oeffnen(p, art);
  }
  std::expected<void, std::error_code> schreiben(const fs::path& p, std::string_view b) override {
    if (pfad_enthaelt(drive_, p)) merken("write " + p.filename().string());
    return innen().schreiben(p, b);
  }
  std::expected<void, std::error_code> ordner_anlegen(const fs::path& o) override {
    if (pfad_enthaelt(drive_, o)) merken("mkdir " + o.filename().string());
    return innen().ordner_anlegen(o);
  }
  std::expected<void, std::error_code> ordner_neu_anlegen(const fs::path& o) override {
    if (pfad_enthaelt(drive_, o)) merken("mkdir " + o.filename().string());
    return innen().ordner_neu_anlegen(o);
  }
  std::expected<void, std::error_code> entfernen(const fs::path& p) override {
    if (pfad_enthaelt(drive_, p)) merken("remove " + p.filename().string());
    return innen().entfernen(p);
  }

 private:
  void merken(std::string s) {
    std::lock_guard lock(mutex_);
    schritte_.push_back(std::move(s));
  }
  fs::path drive_;
  std::mutex mutex_;
  std::vector<std::string> schritte_;
};

// Another drive at the main drive's place: the snapshots, however many, write
// nothing on it, and only "Use this drive" tries to, once. What the system
// says of the drive without a write decides whether it is offered; a drive
// that turns out not to take the write on the click is refused with the reason.
TEST(EinstellungenBefehle, AnotherDriveIsWrittenToOnlyWhenTheUserAsksToUseIt) {
  // The name of the probe file that accepting the drive opens and then removes.
  const std::string probe = ".ovrel-schreibprobe-0";
  struct Fall {
    const char* was;
    std::optional<std::errc> nur_lesbar, oeffnen_scheitert;
    bool angeboten;
    std::string grund;  // of the snapshot and the click; empty: taken
    std::vector<std::string> beim_klick;
  };
  // A writable drive gets its probe opened and removed on the click. A read-only drive is not
  // offered, and the click writes nothing. A drive that refuses the open is offered, but the click
  // logs only the failed open.
  const std::vector<Fall> faelle = {
      {"a drive that takes writes", {}, {}, true, "", {"open " + probe, "remove " + probe}},
      {"a drive mounted read-only", std::errc::read_only_file_system, {}, false,
       "can't be used: ovrel can't write to it (Read-only file system)", {}},
      {"a drive that looks writable but refuses the file", {}, std::errc::permission_denied, true,
       "can't be used: ovrel can't write to it (Permission denied)", {"open " + probe}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    EinstellungenFixture f;
    SchreibZeuge zeuge(f.ordner / "D0");
    zeuge.nur_lesbar = fall.nur_lesbar;
    zeuge.oeffnen_scheitert = fall.oeffnen_scheitert;
    // A new state over the logging file system replaces the fixture's, and umfeld.app is pointed
    // at it so that the dispatcher uses it.
    f.app = std::make_shared<AppState>(f.ordner.pfad(), Umgebung{&zeuge, &f.laufwerke, &system_wanduhr()});
    f.umfeld.app = f.app;
    f.app->projekt_offen.setzen(true);
    {
      auto c = f.app->config.sperren();
      c->production = "Harbour";
      c->dest_a = f.ordner / "D0/Harbour";
      c->kennungen = {{(f.ordner / "D0/Harbour").string(), "FFFFFFFF"}};
    }
    // Five snapshots check that the answer stays the same and that none of them writes on the
    // drive.
    for (int i = 0; i < 5; ++i) {
      json zustand = json::parse(f.rufen("get_state").json);
      EXPECT_EQ(zustand["platte_fremd"], fall.angeboten);
      EXPECT_EQ(zustand.contains("platte_fremd_grund"), !fall.angeboten);
      if (!fall.angeboten) {
        EXPECT_EQ(zustand["platte_fremd_grund"], (f.ordner / "D0/Harbour").string() + " " + fall.grund);
      }
    }
    EXPECT_TRUE(zeuge.schritte().empty()) << "a snapshot wrote on the drive";

    Config vorher = f.app->config.kopie();
    Antwort a = f.rufen("platten_uebernehmen");
    EXPECT_EQ(zeuge.schritte(), fall.beim_klick);
    // The probe is removed on success and never created on failure, so D0/Harbour stays empty
    // either way.
    EXPECT_TRUE(fs::is_empty(f.ordner / "D0/Harbour")) << "the probe stays behind";
    if (fall.grund.empty()) {
      EXPECT_EQ(a, ok("null"));
      EXPECT_EQ(f.app->config.kopie().kennungen, (Kennungen{{(f.ordner / "D0/Harbour").string(), "000000A0"}}));
    } else {
      EXPECT_EQ(a, fehler((f.ordner / "D0/Harbour").string() + " " + fall.grund));
      EXPECT_EQ(f.app->config.kopie(), vorher);
      EXPECT_FALSE(fs::exists(f.app->config_pfad()));
    }
    // The dispatcher's copy is released too, so the state does not outlive zeuge, which it points
    // to.
    f.umfeld.app.reset();
    f.app.reset();  // before the file system it was given
  }
}

TEST(EinstellungenBefehle, CancelAssignForgetsTheSourceOnly) {
  EinstellungenFixture f;
  test::karte_setzen(*f.app, "/media/A", KartenZustand::wartet_auf_namen, Kartenquelle::Laufwerk, "SN:1");
  test::karte_setzen(*f.app, "/media/B", KartenZustand::wartet_auf_namen, Kartenquelle::Laufwerk, "SN:2");
  // Only the waiting card at /media/A is dropped; an unknown volume still answers null and changes
  // nothing, no operator is registered and no event is sent.
  ASSERT_EQ(f.rufen("cancel_assign", {{"volume", "/media/A"}}), ok("null"));
  ASSERT_EQ(f.rufen("cancel_assign", {{"volume", "/media/none"}}), ok("null"));
  EXPECT_EQ(test::laufend(*f.app), std::set<fs::path>{"/media/B"});
  EXPECT_TRUE(f.app->registry.kopie().operators.empty());
  EXPECT_TRUE(f.anwendung.aufzeichnung.ereignisse.empty());
}

}  // namespace
}  // namespace ovrel
