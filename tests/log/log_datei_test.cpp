/*
 * Tests the card log's file handling: `log_speichern` writes the layout `log_text` gives for the
 * same entries, whatever layout the file was read in. `log_abziehen` takes a save with a sequence
 * number (`folge`), so an earlier-taken save never overwrites a later one, whether it is saved
 * directly or handed to the background writer (`log_abzug_einreihen`, awaited with
 * `log_abwarten`). The writer reports a failed save as a message line. Further cases cover
 * matching entries by production, the result text, local time text and the machine's name.
 */
#include "log/log_datei.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "config/store_datei.h"
#include "fehler_dateisystem.h"
#include "meldungen.h"
#include "platform/geraetename.h"
#include "log/jetzt_text.h"
#include "log/logbuch.h"
#include "log_lauf.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::lauf;

// The file has no trailing newline, and `log_text` gives the same bytes, so the later tests
// compare files against `log_text`.
TEST(LogSpeichern, EmptyListIsThreeLinesInTheFileAndTheText) {
  test::TempOrdner ordner;
  log_speichern({}, ordner / "log.json", system_dateisystem());
  EXPECT_EQ(test::lesen(ordner / "log.json"), "{\n  \"entries\": []\n}");
  EXPECT_EQ(log_text({}), test::lesen(ordner / "log.json"));
}

// The fingerprints are the indices "0", "1", …, so every entry differs; the one clip puts clip
// fields into the saved text.
std::vector<Entry> mit_clips(int anzahl) {
  std::vector<Entry> liste;
  for (int i = 0; i < anzahl; ++i) {
    Entry e = lauf("H", std::to_string(i), "t");
    e.clips = {Clip{.name = "A" + std::to_string(i) + ".mov", .dauer = 1.5, .vorschau = "0000.jpg"}};
    liste.push_back(std::move(e));
  }
  return liste;
}

// Each save is compared against the list as it stands then, so a save has to write any change,
// even one made in place.
TEST(LogSpeichern, EverySaveIsTheTextOfItsEntries) {
  test::TempOrdner ordner;
  const auto ziel = ordner / "log.json";
  std::vector<Entry> liste = mit_clips(3);
  log_speichern(liste, ziel, system_dateisystem());
  EXPECT_EQ(test::lesen(ziel), log_text(liste));
  // Changed in place, as the sound sync does, with nothing else told.
  std::vector<Clip> clips = liste[1].clips.liste();
  clips[0].sync = "Take 3.wav \u00b7 timecode";
  liste[1].clips = clips;
  liste[2].status = Kartenstatus::fehler("Drive gone");
  log_speichern(liste, ziel, system_dateisystem());
  EXPECT_EQ(test::lesen(ziel), log_text(liste));
  liste.erase(liste.begin());
  // The first entry's content now appears twice, and both copies must be written, not merged.
  liste.push_back(liste.front());  // the same content twice
  log_speichern(liste, ziel, system_dateisystem());
  EXPECT_EQ(test::lesen(ziel), log_text(liste));
  log_speichern({}, ziel, system_dateisystem());
  EXPECT_EQ(test::lesen(ziel), log_text({}));
}

// A file laid out otherwise (compact, as an older program or a hand wrote
// it) loads, and its first save writes the usual layout with the same content.
TEST(LogSpeichern, AFileInAnotherLayoutIsSavedInTheUsualOneWithItsContent) {
  test::TempOrdner ordner;
  const auto ziel = ordner / "log.json";
  std::vector<Entry> liste = mit_clips(2);
  // The entries are joined into one compact JSON text with no whitespace around the array.
  std::string a, b;
  entry_json_kompakt(a, liste[0]);
  entry_json_kompakt(b, liste[1]);
  auto gelesen = log_lesen(R"({"entries":[)" + a + "," + b + "]}");
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(gelesen->entries, liste);
  log_speichern(gelesen->entries, ziel, system_dateisystem());
  const std::string neu = test::lesen(ziel);
  // The usual layout has each entry on its own line, indented four spaces, with ",\n" between
  // entries.
  EXPECT_EQ(neu, "{\n  \"entries\": [\n    " + entry_text_im_log(liste[0]) + ",\n    " +
                     entry_text_im_log(liste[1]) + "\n  ]\n}");
  EXPECT_EQ(neu, log_text(liste));
  auto zurueck = log_lesen(neu);
  ASSERT_TRUE(zurueck);
  EXPECT_EQ(zurueck->entries, liste);
}

TEST(LogSpeichern, AnEarlierTakenSaveNeverReplacesALaterOne) {
  test::TempOrdner ordner;
  const auto ziel = ordner / "log.json";
  std::vector<Entry> liste = mit_clips(2);
  // `frueher` is taken first, so it has the lower `folge`; saving it after `spaeter` must leave
  // `spaeter`'s two entries.
  LogAbzug frueher = log_abziehen({liste[0]}, ziel);
  LogAbzug spaeter = log_abziehen(liste, ziel);
  log_abzug_speichern(spaeter, system_dateisystem());
  log_abzug_speichern(frueher, system_dateisystem());
  EXPECT_EQ(test::lesen(ziel), log_text(liste));
}

// Saves handed to the writer land in the order they were taken, the newest
// last; one that fails is reported as a direct save is, and the next one
// writes every entry.
TEST(LogSchreiber, HandedSavesLandInOrderAndAFailedOneIsReported) {
  test::TempOrdner ordner;
  const auto ziel = ordner / "log.json";
  // The loop hands in 40 saves of growing prefixes and waits only for the last one; a file equal
  // to all 40 entries shows that no earlier save landed after it.
  std::vector<Entry> liste = mit_clips(40);
  std::uint64_t letzte = 0;
  for (std::size_t n = 1; n <= liste.size(); ++n) {
    LogAbzug abzug = log_abziehen(std::vector<Entry>(liste.begin(), liste.begin() + static_cast<std::ptrdiff_t>(n)), ziel);
    letzte = abzug.folge;
    log_abzug_einreihen(std::move(abzug), system_dateisystem());
  }
  log_abwarten(ziel, letzte);
  EXPECT_EQ(test::lesen(ziel), log_text(liste));

  test::Meldungen meldungen;
  test::FehlerDateisystem voll;
  // When the replace step fails, the file keeps the 40-entry content, and exactly one message line
  // names log.json.
  voll.ersetzen_scheitert = true;
  LogAbzug abzug = log_abziehen({liste[0]}, ziel);
  letzte = abzug.folge;
  log_abzug_einreihen(std::move(abzug), voll);
  log_abwarten(ziel, letzte);
  EXPECT_EQ(test::lesen(ziel), log_text(liste)) << "the previous file stays";
  ASSERT_EQ(meldungen.zeilen().size(), 1u);
  EXPECT_TRUE(meldungen.zeilen()[0].starts_with("could not save log.json: ")) << meldungen.zeilen()[0];

  liste.pop_back();
  // After the failure, a save of 39 entries still writes every entry; `log_alle_abwarten` is true
  // once the queue drains within 30 seconds.
  log_abzug_einreihen(log_abziehen(liste, ziel), system_dateisystem());
  EXPECT_TRUE(log_alle_abwarten(std::chrono::seconds(30)));
  EXPECT_EQ(test::lesen(ziel), log_text(liste));
  log_abwarten(ziel, 1'000'000);  // a number never handed doesn't wait
}

TEST(EintraegeDerProduktion, ExactMatchesInLogOrder) {
  // Productions match exactly: "h" and " H" don't match "H", and "" matches only the entry with an
  // empty production. "14" is the matching fingerprints in log order.
  const Logbuch log = {lauf("H", "1", "t"), lauf("h", "2", "t"), lauf("", "3", "t"), lauf("H", "4", "t"),
                       lauf(" H", "5", "t")};
  auto fingerprints = [](const std::vector<Entry>& l) {
    std::string s;
    for (const Entry& e : l) s += e.fingerprint;
    return s;
  };
  EXPECT_EQ(fingerprints(eintraege_der_produktion(log.geteilt(), "H")), "14");
  EXPECT_EQ(fingerprints(eintraege_der_produktion(log.geteilt(), "")), "3");
  EXPECT_EQ(fingerprints(eintraege_der_produktion(log.geteilt(), "X")), "");
}

TEST(SicherungenUndErgebnis, BackupsDecideTheResultText) {
  struct Fall {
    std::vector<std::string> backups;
    std::string dest_b;
    Kartenstatus status;
    std::vector<std::string> sicherungen;
    std::string text;
  };
  // Sicherungen are the backups when there are any, else `dest_b` if it is set. "– no backup" is
  // added only to a verified run that has neither; a running or failed run shows its status text.
  const Fall faelle[] = {
      {{"/b", "/c"}, "/x", Kartenstatus::verifiziert(), {"/b", "/c"}, "Saved and verified"},
      {{}, "/x", Kartenstatus::verifiziert(), {"/x"}, "Saved and verified"},
      {{}, "", Kartenstatus::verifiziert(), {}, "Saved and verified \u2013 no backup"},
      {{}, "", Kartenstatus::laeuft(), {}, "Running"},
      {{}, "", Kartenstatus::fehler(""), {}, "Error: "},
      {{"/b"}, "", Kartenstatus::fehler("Drive gone"), {"/b"}, "Error: Drive gone"},
  };
  for (const auto& f : faelle) {
    Entry e;
    e.backups = f.backups;
    e.dest_b = f.dest_b;
    e.status = f.status;
    EXPECT_EQ(sicherungen_von(e), f.sicherungen);
    EXPECT_EQ(ergebnis_text(e), f.text);
  }
}

TEST(JetztText, LocalTimeWithLeadingZeros) {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_sec = 1;
  // `tm_isdst = -1` lets `mktime` decide daylight saving, so the local time round-trips in any
  // time zone.
  t.tm_isdst = -1;
  auto zeit = std::chrono::system_clock::from_time_t(std::mktime(&t));
  EXPECT_EQ(zeit_text(zeit), "2025-01-01 00:00:01");
  // The pattern checks fixed widths, i.e. zero padding, for the present time too.
  EXPECT_TRUE(std::regex_match(zeit_text(std::chrono::system_clock::now()), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(Geraetename, ComputernameThenHostnameThenPC) {
  using O = std::optional<std::string>;
  struct Fall {
    O computername;
    O hostname;
    std::string name;
  };
  // A non-blank computer name is kept as is, surrounding spaces included. Blank names, counting
  // tab and no-break space as blank, fall back to the hostname, and so does the one with byte
  // 0xFF; "PC" is used when neither name is usable.
  const Fall faelle[] = {
      {"EDIT-01", "host", "EDIT-01"},
      {" EDIT 01 ", "host", " EDIT 01 "},
      {std::nullopt, "host", "host"},
      {"", "host", "host"},
      {" \t\u00a0", "host", "host"},
      {"bad\xFF", "host", "host"},
      {std::nullopt, std::nullopt, "PC"},
      {"", "", "PC"},
  };
  for (const auto& f : faelle) EXPECT_EQ(geraetename_aus(f.computername, f.hostname), f.name);
  EXPECT_FALSE(geraetename().empty());
}

}  // namespace
}  // namespace ovrel
