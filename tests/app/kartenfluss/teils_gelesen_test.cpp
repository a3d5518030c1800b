// A saved card whose card-log entry holds a field that can't be read (or is
// given twice), through the start and the card flow on real drives: the
// entry vouches for nothing, whatever it said of its card (verified, copied
// but not verified on the medium, failed, or with a drive check's finding).
// It counts as saved nowhere, keeps its mark when written back, and another
// card of the same pieces is never "Already saved" by it: it is copied into
// a folder of its own and ends verified there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/befehle/projekt.h"
#include "app/einrichten.h"
#include "app/kartenfluss/karten_thread.h"
#include "app/karten_fixture.h"
#include "berichte/kartenlog_fakten.h"
#include "karte/kachel.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "offload/dateilauf.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::KartenTest;
using test::TempOrdner;

// What the entry said of its card before one of its fields became unreadable.
enum class Stand { Verifiziert, NichtAufMedium, Fehler, MitBefund };

std::string stand_name(Stand s) {
  switch (s) {
    case Stand::Verifiziert: return "Verified";
    case Stand::NichtAufMedium: return "NotVerifiedOnTheMedium";
    case Stand::Fehler: return "Failed";
    case Stand::MitBefund: return "WithAFinding";
  }
  return "";
}

// A kind of field that can't be read, as an edit of the entry's compact text.
struct Unlesbar {
  std::string name;
  std::function<std::string(const std::string&)> machen;
};

// The entry's text with `feld` set to `wert`, as JSON, in place of its own.
std::function<std::string(const std::string&)> wert_setzen(std::string feld, nlohmann::json wert) {
  return [feld = std::move(feld), wert = std::move(wert)](const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text);
    j[feld] = wert;
    return j.dump();
  };
}

// The entry's text with `feld` given twice: `vorne` first, its own value (or
// `hinten`, where it has none) after it. Read by its first value, the entry
// would say more than it did.
std::function<std::string(const std::string&)> doppelt(std::string feld, nlohmann::json vorne, nlohmann::json hinten) {
  return [feld = std::move(feld), vorne = std::move(vorne), hinten = std::move(hinten)](const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text);
    nlohmann::json spaeter = j.contains(feld) && !(j[feld].is_array() && j[feld].empty()) ? j[feld] : hinten;
    j.erase(feld);
    std::string rest = j.dump();
    return "{" + nlohmann::json(feld).dump() + ":" + vorne.dump() + "," + rest.substr(1, rest.size() - 2) + "," +
           nlohmann::json(feld).dump() + ":" + spaeter.dump() + "}";
  };
}

const std::vector<Unlesbar>& unlesbare() {
  static const nlohmann::json befund = {
      {"ordner", "/x/Test/Ilvy/Ilvy_Card 01"}, {"geprueft", "2026-03-02 10:00:00"}, {"geaendert", 1}, {"fehlend", 0}};
  static const std::vector<Unlesbar> liste = {
      {"ProbeFileCountAsText", wert_setzen("probe_dateien", "two")},
      {"ProbeFileCountNegative", wert_setzen("probe_dateien", -1)},
      {"ProbeAsAList", wert_setzen("probe", nlohmann::json::array({"0123456789abcdef"}))},
      {"WarningAsAList", wert_setzen("warnung", nlohmann::json::array({"copied \u2013 not verified on the medium"}))},
      {"WarningAsANumber", wert_setzen("warnung", 3)},
      {"OlderFindingAsAList",
       wert_setzen("warnung", nlohmann::json::array({"Changed since it was saved \u2013 the drive check found 1 file "
                                                     "changed in /x/Test/Ilvy/Ilvy_Card 01"}))},
      {"FindingsAsText", wert_setzen("befunde", "2 files changed")},
      {"FindingsHoldingText", wert_setzen("befunde", nlohmann::json::array({"2 files changed"}))},
      {"FindingsAsAnObject", wert_setzen("befunde", befund)},
      {"StatusGivenTwice", doppelt("status", "Verifiziert", {{"Fehler", "Copy failed: the drive was removed"}})},
      {"FindingsGivenTwice", doppelt("befunde", nlohmann::json::array(), nlohmann::json::array({befund}))},
  };
  return liste;
}

class TeilsGelesen : public KartenTest,
                     public ::testing::WithParamInterface<std::tuple<std::size_t, Stand>> {
 protected:
  const std::string datei = "DCIM/100MEDIA/C0001.MP4";

  // Another card of the same pieces: one byte of its first clip's beginning differs.
  void andere_karte() {
    const char alt = test::lesen(karte.ziel() / datei).at(100);
    std::fstream f(karte.ziel() / datei, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put(static_cast<char>(alt ^ 0x5a));
  }

  // Every file of the card in `ordner`, byte for byte.
  void wie_die_karte(const fs::path& ordner) {
    const Dateiliste liste = dateiliste_lesen(system_dateisystem(), karte.ziel());
    ASSERT_FALSE(liste.dateien.empty());
    for (const fs::path& d : liste.dateien)
      EXPECT_TRUE(test::gleich(d, ordner / d.lexically_relative(karte.ziel()))) << d;
  }

  std::size_t gezaehlt(AppState& a) {
    for (ProjektInfo& p : projekte(a))
      if (p.name == "Test") return p.karten;
    ADD_FAILURE() << "no project Test";
    return 0;
  }
};

TEST_P(TeilsGelesen, TheEntryVouchesForNothingAndAnotherCardOfItsPiecesIsCopied) {
  const auto& [art, stand] = GetParam();
  const Unlesbar& unlesbar = unlesbare().at(art);
  gesichert_dann_auswerfen_an();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));

  // What the entry says of its card, then one field of it made unreadable.
  Entry e = log().at(0);
  ASSERT_TRUE(kopien_verifiziert(e));
  const std::string sicherung = sicherungen_von(e).at(0);
  switch (stand) {
    case Stand::Verifiziert: break;
    case Stand::NichtAufMedium: e.warnung = std::string(nicht_auf_medium_anfang) + " of " + sicherung; break;
    case Stand::Fehler: e.status = Kartenstatus::fehler("Copy failed: the drive was removed"); break;
    case Stand::MitBefund: e.befunde = {Befund{sicherung, "2026-03-02 10:00:00", 1, 0}}; break;
  }
  std::string text;
  entry_json_kompakt(text, e);
  const std::string kaputt = unlesbar.machen(text);
  ASSERT_NE(kaputt, text);
  TempOrdner neu;
  const fs::path log_datei = neu / "log.json";
  { std::ofstream(log_datei, std::ios::binary) << R"({"entries":[)" << kaputt << "]}"; }

  // The start keeps the card, marked, and says what it couldn't read.
  std::vector<std::string> hinweise;
  std::vector<Entry> gelesen = eintraege_laden(log_datei, system_dateisystem(), &hinweise);
  ASSERT_EQ(gelesen.size(), 1u);
  ASSERT_EQ(hinweise.size(), 1u);
  const fs::path original = hinweise[0].substr(hinweise[0].rfind(' ') + 1);
  EXPECT_TRUE(fs::exists(original)) << hinweise[0];
  // Written back and read again, it keeps its mark.
  log_speichern(gelesen, log_datei, system_dateisystem());
  std::vector<std::string> danach;
  gelesen = eintraege_laden(log_datei, system_dateisystem(), &danach);
  EXPECT_TRUE(danach.empty()) << testing::PrintToString(danach);
  ASSERT_EQ(gelesen.size(), 1u);
  const Entry teil = gelesen[0];
  EXPECT_TRUE(teil.teils_gelesen);

  // Saved nowhere: its standing, the history tile (window and phone), the report's counts, the project list.
  const Kartenstand s = kartenstand(teil);
  EXPECT_EQ(s.art, Kartenstand::Art::TeilsGelesen);
  EXPECT_FALSE(s.ganz_kopiert());
  EXPECT_EQ(ergebnis_text(teil), teils_gelesen_text);
  EXPECT_EQ(verlauf_kachel(teil)["zustand"], "error") << verlauf_kachel(teil);
  EXPECT_EQ(karten_zahlen({&teil}).gesichert, 0u);
  std::shared_ptr<AppState> a = wieder_gestartet(neu.pfad(), gelesen);
  EXPECT_EQ(gezaehlt(*a), 0u);

  // Another card of the same names and sizes: never "Already saved", never
  // ejected as such; it is copied into a folder of its own and verified.
  andere_karte();
  fenster.ereignisse.clear();
  a->karten.sperren()->beginnen(karte.ziel(), Kartenquelle::Laufwerk);
  karten_thread(*a, fenster, karte.ziel(), hooks);
  ASSERT_TRUE(log_alle_abwarten(std::chrono::seconds(10)));
  for (const auto& k : ereignisse("card")) EXPECT_NE(k["state"], "dupe") << k;
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  for (const fs::path& ziel : {haupt.ziel(), backup.ziel()}) wie_die_karte(ziel / "Test/Ilvy/Ilvy_Card 02");
  const std::vector<Entry> entries = a->entries.kopie().eintraege();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(kartenstand(entries[0]).art, Kartenstand::Art::TeilsGelesen);
  EXPECT_EQ(entries[1].folder, "Ilvy/Ilvy_Card 02");
  EXPECT_TRUE(kopien_verifiziert(entries[1]));
  EXPECT_FALSE(entries[1].teils_gelesen);
  EXPECT_EQ(gezaehlt(*a), 1u);
}

INSTANTIATE_TEST_SUITE_P(Karte, TeilsGelesen,
                         ::testing::Combine(::testing::Range<std::size_t>(0, unlesbare().size()),
                                            ::testing::Values(Stand::Verifiziert, Stand::NichtAufMedium, Stand::Fehler,
                                                              Stand::MitBefund)),
                         [](const auto& info) {
                           return unlesbare().at(std::get<0>(info.param)).name + "_" +
                                  stand_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace ovrel
