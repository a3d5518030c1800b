// The card flow on real volumes: a loop-mounted card with a camera layout made
// by ffmpeg and ExifTool, two loop-mounted destinations, a fresh data folder,
// an open and confirmed project, and hooks that record notifications, tiles
// for the companion link and ejects.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/kartenfluss/karten_hooks.h"
#include "app/kartenfluss/karten_thread.h"
#include "asc_materialien.h"
#include "aufzeichnung.h"
#include "medien_fixture.h"
#include "mount_fixture.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel::test {

namespace fs = std::filesystem;

// The reference tool's verdict (asc_materialien.h).
inline Ausgabe ascmhl(const std::string& argumente, const char* werkzeug = "ascmhl-debug") {
  return referenz(argumente, werkzeug);
}

// xmllint's verdict on a file against one of the two ASC MHL schemas.
inline Ausgabe xmllint(const fs::path& datei, const char* schemaname) { return xsd_pruefen(datei, schemaname); }

struct Mitteilung {
  std::string titel, text;
};

class KartenTest : public ::testing::Test {
 protected:
  TestMount karte{Abbild{.typ = "ext4", .label = "CARD", .megabytes = 32}};
  TestMount haupt{Abbild{.typ = "ext4", .label = "MAIN", .megabytes = 32}};
  TestMount backup{Abbild{.typ = "ext4", .label = "BACKUP", .megabytes = 32}};
  TempOrdner daten;
  std::shared_ptr<AppState> app = std::make_shared<AppState>(daten.pfad(), system_umgebung());
  Aufzeichnung fenster;
  KartenHooks hooks = karten_hooks_standard(system_umgebung());
  std::mutex mutex;
  std::vector<Mitteilung> mitteilungen;
  std::vector<std::pair<nlohmann::json, bool>> kacheln;
  std::vector<fs::path> ausgeworfen;

  void SetUp() override {
    ASSERT_TRUE(karte.ok()) << karte.fehler();
    ASSERT_TRUE(haupt.ok()) << haupt.fehler();
    ASSERT_TRUE(backup.ok()) << backup.fehler();
    Config c;
    c.production = "Test";
    c.dest_a = haupt.ziel();
    c.backups = {backup.ziel()};
    c.pruefsummen = {Pruefsumme::Md5, Pruefsumme::Xxh64};
    app->config.setzen(c);
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    hooks.mitteilen = [this](const std::string& t, const std::string& x) {
      std::lock_guard l(mutex);
      mitteilungen.push_back({t, x});
    };
    hooks.companion_senden = [this](const nlohmann::json& k, bool e) {
      std::lock_guard l(mutex);
      kacheln.emplace_back(k, e);
    };
    hooks.auswerfen = [this](const fs::path& p) -> std::expected<void, std::string> {
      std::lock_guard l(mutex);
      ausgeworfen.push_back(p);
      return {};
    };
  }

  // A camera card: two clips in DCIM with model and serial number.
  void kamera_karte() {
    clip_machen(karte.ziel() / "DCIM/100MEDIA/C0001.MP4");
    clip_machen(karte.ziel() / "DCIM/100MEDIA/C0002.MP4");
    tags_setzen(karte.ziel() / "DCIM/100MEDIA/C0001.MP4", {"-Model=FX6", "-SerialNumber=4012345"});
    tags_setzen(karte.ziel() / "DCIM/100MEDIA/C0002.MP4", {"-Model=FX6", "-SerialNumber=4012345"});
  }

  void name_geben(const std::string& name) { name_geben(karte.ziel(), name); }
  void name_geben(const fs::path& quelle, const std::string& name) {
    auto kennung = kamera_erkennen(quelle, system_dateisystem());
    app->registry.sperren()->operators[kennung.key] = name;
  }

  void sichern(const fs::path& quelle, Kartenquelle art = Kartenquelle::Laufwerk) {
    app->karten.sperren()->beginnen(quelle, art);  // a record the test put in stays
    karten_thread(*app, fenster, quelle, hooks);
  }

  // The camera card saved once as Ilvy's; then eject is turned on and the
  // window's events are cleared, for the card to be inserted again.
  void gesichert_dann_auswerfen_an() {
    kamera_karte();
    name_geben("Ilvy");
    sichern(karte.ziel());
    ASSERT_EQ(letzte_karte()["state"], "done");
    auto c = app->config.kopie();
    c.auswerfen = true;
    app->config.setzen(c);
    fenster.ereignisse.clear();
  }

  // The `card` events without a final tile's reading of the clips (its
  // events below progress 1 and its message sent again after), as the
  // companion link gets them.
  std::vector<nlohmann::json> karten_ohne_clips() const {
    std::vector<nlohmann::json> aus;
    bool clips = false;
    for (const auto& [name, d] : fenster.ereignisse) {
      if (name != "card") continue;
      std::string z = d["state"];
      if ((z == "done" || z == "single" || z == "warn") && d["progress"].is_number() && d["progress"] < 1.0) {
        clips = true;
        continue;
      }
      if (std::exchange(clips, false) && !aus.empty() && d == aus.back()) continue;
      aus.push_back(d);
    }
    return aus;
  }

  // The states of `karten_ohne_clips` in order, repeated copying events as one.
  std::vector<std::string> zustaende() const {
    std::vector<std::string> aus;
    for (const auto& d : karten_ohne_clips()) {
      std::string z = d["state"];
      if (z == "copying" && !aus.empty() && aus.back() == "copying") continue;
      aus.push_back(z);
    }
    return aus;
  }

  std::vector<nlohmann::json> ereignisse(const std::string& name) const {
    std::vector<nlohmann::json> aus;
    for (const auto& [n, d] : fenster.ereignisse)
      if (n == name) aus.push_back(d);
    return aus;
  }

  // The last tile state the companion link saw; safe while a card thread runs.
  std::string letzter_zustand() {
    std::lock_guard l(mutex);
    return kacheln.empty() ? std::string() : kacheln.back().first["zustand"].get<std::string>();
  }

  nlohmann::json letzte_karte() const { return ereignisse("card").back(); }

  std::vector<Entry> log() { return app->entries.kopie(); }

  // The state of the program started again with the data folder `datenordner`
  // and the card log `entries` read there, with this test's project and names.
  std::shared_ptr<AppState> wieder_gestartet(const fs::path& datenordner, std::vector<Entry> entries) {
    auto danach = std::make_shared<AppState>(datenordner, system_umgebung());
    danach->config.setzen(app->config.kopie());
    danach->registry.setzen(app->registry.kopie());
    danach->entries.setzen(std::move(entries));
    danach->projekt_offen.setzen(true);
    danach->bestaetigt.setzen(true);
    return danach;
  }
};

// True when both files hold the same bytes.
inline bool gleich(const fs::path& a, const fs::path& b) { return lesen(a) == lesen(b) && fs::exists(a); }

}  // namespace ovrel::test
