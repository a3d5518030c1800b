// A saved card whose copy a drive check found changed, through the card
// flow and the drive check on real drives: inserted again it is never
// "Already saved", it is copied again into a folder of its own and ends
// with a verified copy equal to the card on every drive; the same after a
// restart. And a copy restored and checked again counts as saved again,
// while a finding on the other drive stands until its own check clears it.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <atomic>
#include <span>

#include "app/befehle/aufgaben.h"
#include "app/befehle/projekt.h"
#include "app/befehle/pruefung.h"
#include "app/befehle/tabelle.h"
#include "app/befehle/verteilen.h"
#include "app/einrichten.h"
#include "app/kartenfluss/karten_thread.h"
#include "berichte/export_zeile.h"
#include "app/karten_fixture.h"
#include "app/test_anwendung.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "offload/dateilauf.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::KartenTest;
using test::TempOrdner;

class BefundNachsichern : public KartenTest {
 protected:
  const std::string datei = "DCIM/100MEDIA/C0001.MP4";
  fs::path kopie_a() const { return haupt.ziel() / "Test/Ilvy/Ilvy_Card 01"; }
  fs::path kopie_b() const { return backup.ziel() / "Test/Ilvy/Ilvy_Card 01"; }

  void gruen() {
    kamera_karte();
    name_geben("Ilvy");
    sichern(karte.ziel());
    ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));
  }

  // One byte in the middle of the copy's first clip changes.
  void aendern(const fs::path& ordner) {
    const char alt = test::lesen(ordner / datei).at(100);
    std::fstream f(ordner / datei, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put(static_cast<char>(alt ^ 0x5a));
  }

  // The copy is put back from the card.
  void zurueck(const fs::path& ordner) {
    fs::copy_file(karte.ziel() / datei, ordner / datei, fs::copy_options::overwrite_existing);
  }

  // "Check drive" on `ordner`, its findings handed on as the page's command does.
  void pruefen(AppState& a, const fs::path& ordner) {
    Pruefauftrag u{fenster};
    u.beanstandet = [&](const fs::path& o, const Kartenpruefung& k) { befund_eintragen(a, fenster, o, k); };
    u.ganz = [&](const fs::path& o, const Kartenpruefung& k) { ganz_eintragen(a, fenster, o, k); };
    ASSERT_TRUE(check_drive(ordner.string(), system_umgebung(), u, [](std::function<void()> arbeit) { arbeit(); }));
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));
  }

  void einlegen(AppState& a) {
    fenster.ereignisse.clear();
    a.karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
    karten_thread(a, fenster, karte.ziel(), hooks);
    ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));
  }

  // Every file of the card in `ordner`, byte for byte.
  void wie_die_karte(const fs::path& ordner) {
    const Dateiliste liste = dateiliste_lesen(system_dateisystem(), karte.ziel());
    ASSERT_FALSE(liste.dateien.empty());
    for (const fs::path& d : liste.dateien) {
      const fs::path relativ = d.lexically_relative(karte.ziel());
      EXPECT_TRUE(test::gleich(d, ordner / relativ)) << ordner / relativ;
    }
  }

  const Entry* lauf(const std::vector<Entry>& entries, std::string_view folder) {
    for (const Entry& e : entries)
      if (e.folder == folder) return &e;
    ADD_FAILURE() << "no run " << folder;
    return nullptr;
  }

  // The card saved again as Card 02, equal to the card on every drive and
  // verified; Card 01 keeps the check's finding.
  void wieder_gesichert(const std::vector<Entry>& entries) {
    for (const fs::path& ziel : {haupt.ziel(), backup.ziel()}) wie_die_karte(ziel / "Test/Ilvy/Ilvy_Card 02");
    ASSERT_EQ(entries.size(), 2u);
    const Entry* wieder = lauf(entries, "Ilvy/Ilvy_Card 02");
    const Entry* frueher = lauf(entries, "Ilvy/Ilvy_Card 01");
    ASSERT_TRUE(wieder && frueher);
    EXPECT_TRUE(kopien_verifiziert(*wieder));
    EXPECT_EQ(kartenstand(*frueher).art, Kartenstand::Art::Beanstandet);
  }

  ProjektInfo projekt(AppState& a) {
    for (ProjektInfo& p : projekte(a))
      if (p.name == "Test") return p;
    ADD_FAILURE() << "no project Test";
    return {};
  }
};

class NachDemBefund : public BefundNachsichern, public ::testing::WithParamInterface<bool> {};

TEST_P(NachDemBefund, TheCardIsCopiedAgainNeverAlreadySaved) {
  const bool neustart = GetParam();
  gruen();
  aendern(kopie_b());
  pruefen(*app, kopie_b());
  ASSERT_EQ(letzte_karte()["state"], "error") << letzte_karte();
  EXPECT_EQ(letzte_karte()["reason"], "check");
  // The red tile names the changed copy by its path; so does the run that saves the card again.
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(" in " + kopie_b().string())) << letzte_karte();
  ASSERT_TRUE(pruefung_beanstandet(log().at(0)));

  // The program started again reads the finding from the card log on disk.
  TempOrdner neu;
  std::shared_ptr<AppState> a = app;
  if (neustart) {
    fs::copy_file(daten / "log.json", neu / "log.json");
    a = wieder_gestartet(neu.pfad(), eintraege_laden(neu / "log.json", system_dateisystem()));
    ASSERT_EQ(a->entries.kopie().size(), 1u);
    ASSERT_TRUE(pruefung_beanstandet(a->entries.kopie()[0]));
  }

  einlegen(*a);
  for (const auto& k : ereignisse("card")) EXPECT_NE(k["state"], "dupe") << k;
  const std::string grund = "Saved again: a drive check found " + kopie_b().string() + " changed since it was saved";
  bool gesagt = false;
  for (const auto& k : ereignisse("card"))
    if (k["state"] == "copying" && k["message"].get<std::string>().starts_with(grund)) gesagt = true;
  EXPECT_TRUE(gesagt) << "the tile says why it copies";
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().starts_with(grund)) << letzte_karte();

  // A folder of its own on every drive, equal to the card; the changed copy
  // is left as the check found it.
  for (const fs::path& ziel : {haupt.ziel(), backup.ziel()}) wie_die_karte(ziel / "Test/Ilvy/Ilvy_Card 02");
  EXPECT_NE(test::lesen(kopie_b() / datei), test::lesen(karte.ziel() / datei));
  const std::vector<Entry> im_speicher = a->entries.kopie().eintraege();
  for (const std::vector<Entry>& entries :
       {im_speicher, eintraege_laden((neustart ? neu.pfad() : daten.pfad()) / "log.json", system_dateisystem())}) {
    ASSERT_EQ(entries.size(), 2u);
    const Entry* wieder = lauf(entries, "Ilvy/Ilvy_Card 02");
    const Entry* frueher = lauf(entries, "Ilvy/Ilvy_Card 01");
    ASSERT_TRUE(wieder && frueher);
    EXPECT_EQ(kartenstand(*wieder).art, Kartenstand::Art::Verifiziert);
    EXPECT_TRUE(kopien_verifiziert(*wieder));
    // The earlier run keeps its finding until a check clears it.
    EXPECT_EQ(kartenstand(*frueher).art, Kartenstand::Art::Beanstandet);
  }
  const ProjektInfo p = projekt(*a);
  EXPECT_EQ(p.karten, 1u);
  EXPECT_EQ(p.geaendert, 1u);

  // The next time it is the card saved again.
  einlegen(*a);
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with("\u2192 Ilvy/Ilvy_Card 02")) << letzte_karte();
}

INSTANTIATE_TEST_SUITE_P(Karte, NachDemBefund, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AfterARestart" : "WhileItRuns"; });

// Both copies change; each drive's check finds its own. The backup put back
// and checked: the main drive's finding stands, the tile stays red on it.
// The main drive's put back and checked: the card is saved again, its tile
// green, and the entry, the export row and the project list count it.
TEST_F(BefundNachsichern, ARestoredCopyCountsAsSavedAgain) {
  gruen();
  aendern(kopie_a());
  aendern(kopie_b());
  pruefen(*app, kopie_a());
  pruefen(*app, kopie_b());
  ASSERT_EQ(kartenstand(log().at(0)).befunde.size(), 2u);
  const std::string id = letzte_karte()["id"];

  zurueck(kopie_b());
  pruefen(*app, kopie_b());
  {
    const Kartenstand s = kartenstand(log().at(0));
    ASSERT_EQ(s.art, Kartenstand::Art::Beanstandet);
    ASSERT_EQ(s.befunde.size(), 1u);
    EXPECT_EQ(s.befunde[0].ordner, kopie_a().string());
    EXPECT_EQ(letzte_karte()["state"], "error") << letzte_karte();
    EXPECT_EQ(letzte_karte()["folder"], kopie_a().string());
    EXPECT_EQ(letzte_karte()["id"], id);
    EXPECT_EQ(projekt(*app).karten, 0u);
  }

  zurueck(kopie_a());
  pruefen(*app, kopie_a());
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_EQ(letzte_karte()["id"], id);
  EXPECT_TRUE(letzte_karte()["message"].get<std::string>().ends_with(
      "the drive check found every file unchanged in " + kopie_a().string()))
      << letzte_karte();
  EXPECT_FALSE(app->karten.sperren()->befundene_kacheln.contains(id));
  for (const std::vector<Entry>& entries : {log(), eintraege_laden(daten / "log.json", system_dateisystem())}) {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(kopien_verifiziert(entries[0]));
    EXPECT_FALSE(pruefung_beanstandet(entries[0]));
    EXPECT_EQ(export_zeile(entries[0])[11], "Saved and verified");
  }
  const ProjektInfo p = projekt(*app);
  EXPECT_EQ(p.karten, 1u);
  EXPECT_EQ(p.geaendert, 0u);
  // The card inserted now is the card saved.
  einlegen(*app);
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
}

// Shuttle drives of one label at one place. Card 01 is copied to the first;
// then the second is at that place and the project records it. The first
// comes back with its copy changed and is checked: the card is no longer
// saved, whatever drive the project records there now. The second, holding
// a copy of the card folder of its own, neither sets a finding (its copy
// changed) nor clears one (its copy whole). The first's copy restored and
// checked clean: saved again.
TEST_F(BefundNachsichern, ACopyBelongsToTheDriveItWasWrittenTo) {
  const std::string uuid_1 = "1b1b1b1b-0000-4000-8000-000000000001";
  const std::string uuid_2 = "2b2b2b2b-0000-4000-8000-000000000002";
  test::TestMount b1(test::Abbild{.label = "SHUTTLE", .uuid = uuid_1, .megabytes = 32});
  test::TestMount b2(test::Abbild{.label = "SHUTTLE", .uuid = uuid_2, .megabytes = 32});
  ASSERT_TRUE(b1.ok()) << b1.fehler();
  ASSERT_TRUE(b2.ok()) << b2.fehler();
  const fs::path ort = b1.ziel();
  const fs::path kopie = ort / "Test/Ilvy/Ilvy_Card 01";
  {
    Config c = app->config.kopie();
    c.backups = {ort};
    app->config.setzen(c);
  }
  gruen();
  EXPECT_EQ(log().at(0).laufwerke.at(kopie.string()), "uuid:" + uuid_1);
  fs::copy(ort / "Test", b2.ziel() / "Test", fs::copy_options::recursive);

  // The second drive at the first one's place, `wie` done while it is there.
  const auto zweites_dort = [&](const std::function<void()>& wie) {
    ASSERT_TRUE(b1.abhaengen()) << b1.fehler();
    const auto a = test::ausfuehren("mount " + test::shell_wort(b2.geraet()) + " " + test::shell_wort(ort.string()));
    ASSERT_EQ(a.status, 0) << a.text;
    wie();
    test::ausfuehren("umount " + test::shell_wort(ort.string()));
    ASSERT_TRUE(b1.einhaengen()) << b1.fehler();
  };
  const auto stand = [&] { return kartenstand(log().at(0)).art; };

  zweites_dort([&] {
    // The project records the drive at its place now.
    Config c = app->config.kopie();
    c.dateisysteme[ort.string()] = "uuid:" + uuid_2 + " " + ort.string();
    app->config.setzen(c);
    aendern(kopie);
    pruefen(*app, kopie);
    EXPECT_EQ(stand(), Kartenstand::Art::Verifiziert);
    zurueck(kopie);
  });

  aendern(kopie);
  pruefen(*app, kopie);
  EXPECT_EQ(stand(), Kartenstand::Art::Beanstandet);
  EXPECT_EQ(letzte_karte()["state"], "error") << letzte_karte();
  EXPECT_EQ(projekt(*app).karten, 0u);

  zweites_dort([&] {
    pruefen(*app, kopie);
    EXPECT_EQ(stand(), Kartenstand::Art::Beanstandet);
  });

  zurueck(kopie);
  pruefen(*app, kopie);
  EXPECT_EQ(stand(), Kartenstand::Art::Verifiziert);
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  for (const std::vector<Entry>& entries : {log(), eintraege_laden(daten / "log.json", system_dateisystem())}) {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(kopien_verifiziert(entries[0]));
    EXPECT_EQ(entries[0].laufwerke.at(kopie.string()), "uuid:" + uuid_1);
  }
}

// A drive that holds the first read past the cache of one file until the
// test lets it go on, as a slow drive holds a check reading it.
class AngehaltenesLesen : public DateisystemHuelle {
 public:
  AngehaltenesLesen() : DateisystemHuelle(system_dateisystem()) {}

  void anhalten(const fs::path& pfad) {
    std::lock_guard l(mutex_);
    pfad_ = pfad.lexically_normal();
  }
  // True once a read of the file waits.
  bool erreicht(std::chrono::seconds frist) {
    return erreicht_f_.wait_for(frist) == std::future_status::ready;
  }
  void freigeben() { std::call_once(einmal_, [this] { frei_.set_value(); }); }

  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fs::path& p) override {
    bool halten = false;
    {
      std::lock_guard l(mutex_);
      halten = !pfad_.empty() && p.lexically_normal() == pfad_;
      if (halten) pfad_.clear();
    }
    if (halten) {
      erreicht_.set_value();
      frei_f_.wait();
    }
    return innen().direkt_oeffnen(p);
  }

 private:
  std::mutex mutex_;
  fs::path pfad_;
  std::promise<void> erreicht_, frei_;
  std::future<void> erreicht_f_ = erreicht_.get_future();
  std::shared_future<void> frei_f_ = frei_.get_future().share();
  std::once_flag einmal_;
};

// The card inserted while "Check drive" reads its backup's copy, which the
// check then finds changed: the card waits for the check's word on that
// folder and is then saved again. One tile for the card, never "Already
// saved", and a copy verified on every drive at the end.
TEST_F(BefundNachsichern, ACardInsertedWhileACheckReadsItsFolderWaitsForItsWord) {
  AngehaltenesLesen laufwerk;
  {
    // The program's files go through the slow drive, the card flow's and the check's.
    Umgebung u = system_umgebung();
    u.dateien = &laufwerk;
    auto neu = std::make_shared<AppState>(daten.pfad(), u);
    neu->config.setzen(app->config.kopie());
    neu->projekt_offen.setzen(true);
    neu->bestaetigt.setzen(true);
    app = neu;
  }
  gruen();
  aendern(kopie_b());
  laufwerk.anhalten(kopie_b() / datei);

  test::TestAnwendung anwendung;
  Aufgaben aufgaben;
  Befehlsumfeld umfeld{app, &anwendung, &aufgaben, {}};
  std::promise<Antwort> antwort;
  ASSERT_TRUE(befehl_verteilen(umfeld, Aufruf{"check_drive", {{"path", kopie_b().string()}}, false,
                                              [&](Antwort a) { antwort.set_value(std::move(a)); }}));
  ASSERT_EQ(antwort.get_future().get().json, "null");
  // Whatever happens below, the check goes on and ends before the drive goes.
  struct Ende {
    AngehaltenesLesen& laufwerk;
    AppState& app;
    ~Ende() {
      laufwerk.freigeben();
      for (int i = 0; i < 600 && app.laufwerkspruefungen > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } ende{laufwerk, *app};
  ASSERT_TRUE(laufwerk.erreicht(std::chrono::seconds(60))) << "the check never read the copy";

  // The card goes in while the check is held on its copy.
  fenster.ereignisse.clear();
  std::atomic<bool> fertig = false;
  std::thread karte_ein([&] {
    einlegen(*app);
    fertig = true;
  });
  for (int i = 0; i < 600 && !fertig && letzter_zustand() != "queued"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  laufwerk.freigeben();
  karte_ein.join();
  for (int i = 0; i < 600 && app->laufwerkspruefungen > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(app->laufwerkspruefungen, 0u);
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));

  const std::vector<nlohmann::json> karten = ereignisse("card");
  ASSERT_FALSE(karten.empty());
  bool gewartet = false;
  for (const nlohmann::json& k : karten) {
    SCOPED_TRACE(k.dump());
    // One tile: its source's until the card is read, then the card's own.
    const std::string id = k.value("id", "");
    if (!id.starts_with("vol:")) {
      EXPECT_EQ(id, karten.back().value("id", ""));
    }
    EXPECT_NE(k["state"], "dupe");
    EXPECT_EQ(k.value("message", "").find("lready saved"), std::string::npos);
    if (k["state"] == "queued" &&
        k.value("message", "") == "Waiting for the drive check of " + kopie_b().string() + " \u2026")
      gewartet = true;
  }
  EXPECT_TRUE(gewartet) << "the tile never said what the card waits for";
  EXPECT_EQ(karten.back()["state"], "done") << karten.back();
  EXPECT_TRUE(karten.back().value("message", "").starts_with("Saved again")) << karten.back();
  // The check's finding is on the earlier run's tile, not on the card's.
  bool befund = false;
  for (const auto& [name, d] : anwendung.aufzeichnung.ereignisse)
    if (name == "card" && d["state"] == "error") {
      befund = true;
      EXPECT_NE(d["id"], karten.back()["id"]) << d;
    }
  EXPECT_TRUE(befund) << "the check found nothing";

  wieder_gesichert(log());
}

// A card called "Already saved" before a check began, and still in its
// reader, when "Check drive" finds the backup's copy changed: the card is
// decided again as if inserted now, saved again on its own tile (never
// "Already saved" beside the red one), ending verified on every drive, on
// the page and on the phone. A card taken out before the check is left
// alone: nothing is copied, and its tile shows the finding, not "saved".
class SchonGesichertePruefung : public BefundNachsichern, public ::testing::WithParamInterface<bool> {};

TEST_P(SchonGesichertePruefung, ACardStillInIsDecidedAgain) {
  const bool herausgenommen = GetParam();
  gruen();
  einlegen(*app);
  ASSERT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  ASSERT_TRUE(letzte_karte()["message"].get<std::string>().starts_with("Already saved on")) << letzte_karte();
  const std::string kachel = letzte_karte()["id"];
  if (herausgenommen) {
    ASSERT_TRUE(karte.abhaengen());
  }
  aendern(kopie_b());
  {
    std::lock_guard l(mutex);
    kacheln.clear();
  }

  // The program's check: its findings start the cards it decides again.
  test::TestAnwendung anwendung;
  Aufgaben aufgaben;
  std::mutex laeufe_mutex;
  std::vector<std::thread> laeufe;
  KartenStarter starten = [&](const fs::path& quelle) {
    std::lock_guard l(laeufe_mutex);
    laeufe.emplace_back([&, quelle] { karten_thread(*app, anwendung, quelle, hooks); });
  };
  Befehlsumfeld umfeld{app, &anwendung, &aufgaben, starten};
  std::promise<Antwort> antwort;
  ASSERT_TRUE(befehl_verteilen(umfeld, Aufruf{"check_drive", {{"path", backup.ziel().string()}}, false,
                                              [&](Antwort a) { antwort.set_value(std::move(a)); }}));
  ASSERT_EQ(antwort.get_future().get().json, "null");
  for (int i = 0; i < 600 && app->laufwerkspruefungen > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(app->laufwerkspruefungen, 0u);
  {
    std::lock_guard l(laeufe_mutex);
    for (std::thread& t : laeufe) t.join();
    EXPECT_EQ(laeufe.size(), herausgenommen ? 0u : 1u);
  }
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));

  // The card's tile after the finding; the red one is the earlier run's.
  std::vector<nlohmann::json> karten;
  bool befund = false;
  for (const auto& [name, d] : anwendung.aufzeichnung.ereignisse) {
    if (name != "card") continue;
    SCOPED_TRACE(d.dump());
    if (d["id"] == kachel) {
      karten.push_back(d);
      EXPECT_NE(d["state"], "dupe");
      EXPECT_EQ(d.value("message", "").find("lready saved"), std::string::npos);
    } else if (d["state"] == "error") {
      befund = true;
      EXPECT_EQ(d["reason"], "check");
    }
  }
  EXPECT_TRUE(befund) << "the check found nothing";
  ASSERT_FALSE(karten.empty()) << "the card's tile was left as it was";
  const std::vector<Entry> entries = log();
  if (herausgenommen) {
    EXPECT_EQ(karten.back()["state"], "error") << karten.back();
    EXPECT_EQ(karten.back()["reason"], "check") << karten.back();
    EXPECT_EQ(karten.back()["folder"], kopie_b().string()) << karten.back();
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
    return;
  }
  EXPECT_EQ(karten.back()["state"], "done") << karten.back();
  EXPECT_TRUE(karten.back().value("message", "").starts_with(
      "Saved again: a drive check found " + kopie_b().string() + " changed since it was saved"))
      << karten.back();
  // The phone follows the same tile to its end.
  {
    std::lock_guard l(mutex);
    std::optional<nlohmann::json> telefon;
    for (const auto& [k, endgueltig] : kacheln)
      if (k.value("id", "") == kachel) telefon = k;
    ASSERT_TRUE(telefon) << "the phone never heard of the card";
    EXPECT_EQ(telefon->value("zustand", ""), "done") << *telefon;
    EXPECT_EQ(telefon->value("meldung", "").find("lready saved"), std::string::npos) << *telefon;
  }
  wieder_gesichert(entries);
}

INSTANTIATE_TEST_SUITE_P(Karte, SchonGesichertePruefung, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TakenOutIsLeftAlone" : "StillIn"; });

// A slow card reader: every read of a file below `karte`, and every listing
// of a folder there, takes `pause` once it is switched on.
class LangsamerLeser : public DateisystemHuelle {
 public:
  explicit LangsamerLeser(fs::path karte) : DateisystemHuelle(system_dateisystem()), karte_(std::move(karte)) {}
  void langsam(std::chrono::milliseconds pause) { pause_ = pause.count(); }

  std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(const fs::path& o) override {
    warten(o);
    return innen().eintraege(o);
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(const fs::path& p) override {
    return huellen(p, innen().lesen_oeffnen(p));
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fs::path& p) override {
    return huellen(p, innen().direkt_oeffnen(p));
  }

 private:
  class Leser : public LeseDatei {
   public:
    Leser(std::unique_ptr<LeseDatei> echt, const std::atomic<long>& pause) : echt_(std::move(echt)), pause_(pause) {}
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> puffer) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_.load()));
      return echt_->lesen(puffer);
    }
    std::expected<void, std::error_code> springen(std::uint64_t offset) override { return echt_->springen(offset); }
    std::expected<std::uint64_t, std::error_code> groesse() override { return echt_->groesse(); }
    std::expected<Dateistatus, std::error_code> status() override { return echt_->status(); }
    bool vom_medium() const override { return echt_->vom_medium(); }
    bool zum_medium(bool sichern) override { return echt_->zum_medium(sichern); }
    void verstreut_lesen() override { echt_->verstreut_lesen(); }

   private:
    std::unique_ptr<LeseDatei> echt_;
    const std::atomic<long>& pause_;
  };

  bool auf_karte(const fs::path& p) const {
    auto [k, _] = std::ranges::mismatch(karte_, p.lexically_normal());
    return k == karte_.end();
  }
  void warten(const fs::path& p) const {
    if (auf_karte(p)) std::this_thread::sleep_for(std::chrono::milliseconds(pause_.load()));
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> huellen(
      const fs::path& p, std::expected<std::unique_ptr<LeseDatei>, std::error_code> datei) const {
    if (!datei || !auf_karte(p)) return datei;
    return std::make_unique<Leser>(std::move(*datei), pause_);
  }

  fs::path karte_;
  std::atomic<long> pause_ = 0;
};

// The card goes into a slow reader (`pause` a read), and "Check drive" of
// its backup, whose copy changed since the card was saved, begins `ab` after
// its tile says "Reading card …": while the card is listed, while its probe
// is read, as it is decided, or after. By every timing the card ends saved
// again, verified on every drive; its tile is never "Already saved" once the
// check's finding is out, nor is that its last word.
struct Zeitpunkt {
  int pause_ms;
  int ab_ms;
};

class PruefungBeimLesen : public BefundNachsichern, public ::testing::WithParamInterface<Zeitpunkt> {};

TEST_P(PruefungBeimLesen, TheCardIsNeverAlreadySavedBesideTheFinding) {
  const Zeitpunkt z = GetParam();
  LangsamerLeser leser(karte.ziel());
  {
    Umgebung u = system_umgebung();
    u.dateien = &leser;
    auto neu = std::make_shared<AppState>(daten.pfad(), u);
    neu->config.setzen(app->config.kopie());
    neu->projekt_offen.setzen(true);
    neu->bestaetigt.setzen(true);
    app = neu;
  }
  gruen();
  aendern(kopie_b());
  {
    std::lock_guard l(mutex);
    kacheln.clear();
  }

  test::TestAnwendung anwendung;
  Aufgaben aufgaben;
  std::mutex laeufe_mutex;
  std::vector<std::thread> laeufe;
  KartenStarter starten = [&](const fs::path& quelle) {
    std::lock_guard l(laeufe_mutex);
    laeufe.emplace_back([&, quelle] { karten_thread(*app, anwendung, quelle, hooks); });
  };
  Befehlsumfeld umfeld{app, &anwendung, &aufgaben, starten};

  leser.langsam(std::chrono::milliseconds(z.pause_ms));
  ASSERT_TRUE(karte_beginnen(*app, starten, karte.ziel()));
  for (int i = 0; i < 60'000 && letzter_zustand() != "reading"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(letzter_zustand(), "reading");
  std::this_thread::sleep_for(std::chrono::milliseconds(z.ab_ms));
  std::promise<Antwort> antwort;
  ASSERT_TRUE(befehl_verteilen(umfeld, Aufruf{"check_drive", {{"path", kopie_b().string()}}, false,
                                              [&](Antwort a) { antwort.set_value(std::move(a)); }}));
  ASSERT_EQ(antwort.get_future().get().json, "null");
  for (int i = 0; i < 600 && app->laufwerkspruefungen > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(app->laufwerkspruefungen, 0u);
  // Every card run, the first and any the finding started again, to its end.
  for (std::size_t n = 0;; ++n) {
    std::thread t;
    {
      std::lock_guard l(laeufe_mutex);
      if (n >= laeufe.size()) break;
      t = std::move(laeufe[n]);
    }
    t.join();
  }
  leser.langsam(std::chrono::milliseconds(0));
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));

  // The check's finding on the earlier run's tile, and the card's own tile after it.
  std::optional<std::size_t> befund;
  std::string rot;
  const auto& alle = anwendung.aufzeichnung.ereignisse;
  for (std::size_t i = 0; i < alle.size() && !befund; ++i)
    if (alle[i].first == "card" && alle[i].second["state"] == "error" && alle[i].second.value("reason", "") == "check") {
      befund = i;
      rot = alle[i].second["id"];
    }
  ASSERT_TRUE(befund) << "the check found nothing";
  std::optional<nlohmann::json> zuletzt;
  for (std::size_t i = 0; i < alle.size(); ++i) {
    const auto& [name, d] = alle[i];
    if (name != "card" || d["id"] == rot || d.value("id", "").starts_with("vol:")) continue;
    if (i > *befund) {
      SCOPED_TRACE(d.dump());
      EXPECT_NE(d["state"], "dupe");
      EXPECT_EQ(d.value("message", "").find("lready saved"), std::string::npos);
    }
    zuletzt = d;
  }
  ASSERT_TRUE(zuletzt) << "the card's tile never showed";
  EXPECT_EQ((*zuletzt)["state"], "done") << *zuletzt;
  EXPECT_TRUE(zuletzt->value("message", "").starts_with("Saved again")) << *zuletzt;
  wieder_gesichert(log());
}

// Every 50 ms of a card read at 100 ms a read; at 500 ms a read, 300 ms in
// (its first listing) and every 100 ms while its probe is read.
std::vector<Zeitpunkt> zeitpunkte() {
  std::vector<Zeitpunkt> alle;
  for (int ab = 0; ab < 1000; ab += 50) alle.push_back({100, ab});
  for (int ab : {300, 2000, 2100, 2200, 2300, 2400}) alle.push_back({500, ab});
  return alle;
}

INSTANTIATE_TEST_SUITE_P(Karte, PruefungBeimLesen, ::testing::ValuesIn(zeitpunkte()), [](const auto& info) {
  return fmt::format("Reads{}msCheckAfter{}ms", info.param.pause_ms, info.param.ab_ms);
});

}  // namespace
}  // namespace ovrel
