// One card log of a card saved, a failed one, one copied but not verified on
// its medium and one a drive check found changed: every document built from
// it, the card-log page, the CSV and the XLSX, counts and names each card as
// it stands, and none calls a card saved or verified that isn't.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "bericht_beispiel.h"
#include "berichte/csv_export.h"
#include "berichte/eintraege_sortieren.h"
#include "berichte/kartenlog_fakten.h"
#include "berichte/kartenlog_seite.h"
#include "berichte/xlsx_export.h"
#include "log/kartenstand.h"
#include "platform/dateien.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

struct Karte {
  const char* name;
  std::uint32_t nummer;
  Kartenstatus status;
  std::string warnung;
  std::string status_text;  // the Status column of every document
  const char* klasse;       // the page's status cell; the XLSX cell's style is alike for alike
};

const std::vector<Karte>& karten() {
  static const std::vector<Karte> k = {
      {"saved", 1, Kartenstatus::verifiziert(), "", "Saved and verified", "ok"},
      {"failed", 2, Kartenstatus::fehler("Checksum mismatch: /mnt/B/Bert/Bert_Card 02/A.MOV"), "",
       "Error: Checksum mismatch: /mnt/B/Bert/Bert_Card 02/A.MOV", "err"},
      {"not verified on the medium", 3, Kartenstatus::verifiziert(),
       "copied \u2013 not verified on the medium on SSD_B",
       "copied \u2013 not verified on the medium on SSD_B", "warn"},
      {"changed", 4, Kartenstatus::verifiziert(),
       "Changed since it was saved \u2013 the drive check found 1 file changed in /mnt/B/Bert/Bert_Card 04",
       "Changed since it was saved \u2013 the drive check found 1 file changed in /mnt/B/Bert/Bert_Card 04", "err"},
  };
  return k;
}

BerichtDaten vier_karten() {
  BerichtDaten daten;
  daten.production = "Harbour";
  daten.haupt_laufwerk = "/mnt/A";
  daten.sicherungs_laufwerke = {"/mnt/B"};
  for (const Karte& k : karten()) {
    Entry e = test::beispiel_eintrag("Bert", k.nummer);
    e.production = "Harbour";
    e.folder = fmt::format("Bert/Bert_Card {:02}", k.nummer);
    e.dest_a = "/mnt/A/Harbour/" + e.folder;
    e.backups = {"/mnt/B/Harbour/" + e.folder};
    e.files = 2;
    e.bytes = 1000ull * k.nummer;
    e.status = k.status;
    e.warnung = k.warnung;
    daten.entries.push_back(e);
  }
  return daten;
}

std::string zwischen(const std::string& text, std::string_view von, std::string_view bis) {
  auto a = text.find(von);
  if (a == std::string::npos) return "<missing " + std::string(von) + ">";
  a += von.size();
  return text.substr(a, text.find(bis, a) - a);
}

TEST(KartenstandDokumente, EachCardIsCountedAndNamedAsItStandsInEveryDocument) {
  const BerichtDaten daten = vier_karten();
  const auto z = karten_zahlen(eintraege_sortieren(daten.entries));
  EXPECT_EQ((std::vector<std::size_t>{z.alle, z.gesichert, z.gescheitert, z.nicht_auf_medium, z.veraendert, z.laufend}),
            (std::vector<std::size_t>{4, 1, 1, 1, 1, 0}));

  // The page: the facts count the saved card alone, and the other kinds each.
  const std::string seite = kartenlog_seite(daten, "/nonexistent", test::feste_zeit());
  EXPECT_EQ(zwischen(seite, "<div class=facts>\n", "\n</div>"),
            "  <div><b>1 / 4</b>cards saved</div>\n"
            "  <div><b>1.0 KB</b>data</div>\n"
            "  <div><b>2\u00d7</b>verified (xxHash)</div>\n"
            "  <div><b>1</b>not verified on the medium</div>\n"
            "  <div><b>1</b>changed since saved</div>\n"
            "  ");
  EXPECT_EQ(zwischen(seite, "<footer>", "</footer>"),
            "Every file of the card saved was copied to all selected drives, then read back from each drive and "
            "compared with the card by checksum. 1 card was copied, but not verified on the medium: read back "
            "through a cache, not from the drive itself. A drive check found a copy of 1 card changed or missing "
            "since it was saved. 1 card has no verified copy: the copy failed or was cut off.");

  // The CSV's and the XLSX's rows, in report order (card 1 to 4).
  const std::string csv = csv_text(daten);
  test::TempOrdner tmp;
  const fs::path xlsx = tmp / "Card log.xlsx";
  ASSERT_TRUE(xlsx_schreiben(daten, xlsx, test::feste_zeit(), system_dateisystem()));
  const auto [status, blatt] =
      test::ausfuehren("unzip -p " + test::shell_wort(xlsx) + " xl/worksheets/sheet1.xml", false);
  ASSERT_EQ(status, 0);
  std::map<int, std::string> stil;  // spreadsheet row → its status cell's style
  std::regex zelle(R"re(<c r="L(\d+)" s="(\d+)")re");
  for (std::sregex_iterator it(blatt.begin(), blatt.end(), zelle), ende; it != ende; ++it)
    stil[std::stoi((*it)[1])] = (*it)[2];
  std::map<std::string, std::string> stil_der_klasse;

  for (std::size_t i = 0; i < karten().size(); ++i) {
    const Karte& k = karten()[i];
    SCOPED_TRACE(k.name);
    EXPECT_NE(seite.find(fmt::format("<td class={}>{}</td>", k.klasse, k.status_text)), std::string::npos);
    EXPECT_NE(csv.find(fmt::format("\nBert,{},,Bert/Bert_Card {:02},", k.nummer, k.nummer)), std::string::npos) << csv;
    const std::string zeile = zwischen(csv, fmt::format("Bert_Card {:02},", k.nummer), "\n");
    EXPECT_TRUE(zeile.ends_with("," + k.status_text)) << zeile;
    // Spreadsheet rows 1 to 4 are the title, the date, a gap and the headings.
    const std::string& s = stil[static_cast<int>(i) + 5];
    ASSERT_FALSE(s.empty()) << blatt;
    auto [bekannt, neu] = stil_der_klasse.emplace(k.klasse, s);
    EXPECT_EQ(bekannt->second, s) << "the XLSX styles alike what the page classes alike";
  }
  EXPECT_EQ(stil_der_klasse.size(), 3u) << "saved, not verified on the medium, failed or changed: a style each";
  std::size_t gesichert = 0;
  for (std::size_t pos = 0; (pos = csv.find("Saved and verified", pos)) != std::string::npos; ++pos) ++gesichert;
  EXPECT_EQ(gesichert, 1u) << csv;
}

// However many of each kind a log holds, the page's facts and its closing
// sentence count each card once, and the kinds add up to every card.
TEST(KartenstandDokumente, TheFactsAndTheClosingSentenceCountEachKind) {
  struct Fall {
    const char* name;
    std::vector<std::size_t> welche;  // indices into karten()
    std::string fakten;               // the facts between the copies and the footage
    std::string schluss;
  };
  const std::string alle =
      "Every file was copied to all selected drives, then read back from each drive and compared with the card by "
      "checksum.";
  const std::vector<Fall> faelle = {
      {"no card", {}, "", alle},
      {"two saved", {0, 0}, "", alle},
      {"two not verified on the medium", {2, 2}, "  <div><b>2</b>not verified on the medium</div>\n",
       "2 cards were copied, but not verified on the medium: read back through a cache, not from the drive itself."},
      {"a saved and two changed", {0, 3, 3}, "  <div><b>2</b>changed since saved</div>\n",
       "Every file of the card saved was copied to all selected drives, then read back from each drive and "
       "compared with the card by checksum. A drive check found a copy of 2 cards changed or missing since it was "
       "saved."},
      {"two failed", {1, 1}, "", "2 cards have no verified copy: the copy failed or was cut off."},
      {"two saved and one failed", {0, 0, 1}, "",
       "Every file of the 2 cards saved was copied to all selected drives, then read back from each drive and "
       "compared with the card by checksum. 1 card has no verified copy: the copy failed or was cut off."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const BerichtDaten vier = vier_karten();
    BerichtDaten daten = vier;
    daten.entries.clear();
    for (std::size_t i : f.welche) daten.entries.push_back(vier.entries[i]);
    const std::string seite = kartenlog_seite(daten, "/nonexistent", test::feste_zeit());
    EXPECT_EQ(zwischen(seite, ")</div>\n", "  \n</div>"), f.fakten);
    EXPECT_EQ(zwischen(seite, "<footer>", "</footer>"), f.schluss);
  }
}

// A card whose entry was read only in part in the card log counts as saved
// in no document: it is counted apart, named as it stands, and red.
TEST(KartenstandDokumente, AnEntryReadInPartIsSavedInNoDocument) {
  BerichtDaten daten = vier_karten();
  daten.entries.resize(1);  // the card saved
  Entry teils = daten.entries[0];
  teils.card_no = 5;
  teils.folder = "Bert/Bert_Card 05";
  teils.started = "2026-03-01 10:00:00";
  teils.teils_gelesen = true;
  daten.entries.push_back(teils);
  const auto z = karten_zahlen(eintraege_sortieren(daten.entries));
  EXPECT_EQ((std::vector<std::size_t>{z.alle, z.gesichert, z.teils_gelesen, z.gescheitert, z.nicht_auf_medium}),
            (std::vector<std::size_t>{2, 1, 1, 0, 0}));
  const std::string seite = kartenlog_seite(daten, "/nonexistent", test::feste_zeit());
  EXPECT_NE(seite.find("<b>1 / 2</b>cards saved"), std::string::npos) << seite;
  EXPECT_NE(seite.find(fmt::format("<td class=err>{}</td>", teils_gelesen_text)), std::string::npos) << seite;
  EXPECT_NE(zwischen(seite, "<footer>", "</footer>").find("The card log entry of 1 card couldn't be read whole"),
            std::string::npos);
  const std::string csv = csv_text(daten);
  EXPECT_TRUE(zwischen(csv, "Bert_Card 05,", "\n").ends_with("," + std::string(teils_gelesen_text))) << csv;
}

}  // namespace
}  // namespace ovrel
