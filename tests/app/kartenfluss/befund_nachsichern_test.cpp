// A saved card whose copy a drive check found changed, through the card
// flow and the drive check on real drives: inserted again it is never
// "Already saved", it is copied again into a folder of its own and ends
// with a verified copy equal to the card on every drive; the same after a
// restart. And a copy restored and checked again counts as saved again,
// while a finding on the other drive stands until its own check clears it.
#include <gtest/gtest.h>

#include <fstream>

#include "app/befehle/projekt.h"
#include "app/befehle/pruefung.h"
#include "app/einrichten.h"
#include "berichte/export_zeile.h"
#include "app/karten_fixture.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "offload/dateilauf.h"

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
  const std::string grund = "Saved again: a drive check found Ilvy/Ilvy_Card 01 changed since it was saved";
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

}  // namespace
}  // namespace ovrel
