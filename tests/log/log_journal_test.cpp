#include "log/log_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "fehler_dateisystem.h"
#include "log/log_datei.h"
#include "log_lauf.h"
#include "meldungen.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::lauf;

Entry fertig(std::string fingerprint) {
  Entry e = lauf("Feature", std::move(fingerprint), "2026-03-01T08:00:00+01:00");
  e.status = Kartenstatus::verifiziert();
  e.card_no = 1;
  e.clips = {Clip{.name = "A001.mov", .dauer = 2.5, .vorschau = "0000.jpg"}};
  return e;
}

Entry laufend(std::string fingerprint, std::string started, std::uint32_t card_no) {
  Entry e = lauf("Feature", std::move(fingerprint), std::move(started));
  e.card_no = card_no;
  e.kameramann = "Ilvy";
  e.folder = "Ilvy/Ilvy_Card 0" + std::to_string(card_no);
  return e;
}

// What a start after a crash reads: log.json, then its journal.
std::vector<Entry> start(const fs::path& ziel) {
  std::vector<Entry> entries = log_stueckweise_lesen(ziel, system_dateisystem()).value_or(std::vector<Entry>{});
  log_journal_anwenden(ziel, entries, system_dateisystem());
  return entries;
}

// Writes a change as the card flow does: drawn under the log lock, then written.
void journal(const fs::path& ziel, std::vector<Entry>& entries, const Entry* alt, const Entry& neu,
             Dateisystem& ablage = system_dateisystem()) {
  std::erase_if(entries, [&](const Entry& e) { return (alt && gleicher_lauf(e, *alt)) || gleicher_lauf(e, neu); });
  entries.push_back(neu);
  ASSERT_TRUE(log_journal_schreiben(ziel, log_nummer_ziehen(ziel), alt, neu, ablage));
}

// A card's running entry reaches the disk without log.json being written,
// and a start before any save finds it (and then the resumed run in its place).
TEST(LogJournal, ARunningEntryIsOnTheDiskWithoutASaveOfTheLog) {
  test::TempOrdner ordner;
  const fs::path ziel = ordner / "log.json";
  std::vector<Entry> entries{fertig("aa")};
  log_speichern(entries, ziel, system_dateisystem());
  const std::string vorher = test::lesen(ziel);
  const auto zeit = fs::last_write_time(ziel);

  test::FehlerDateisystem zaehler;
  const Entry karte2 = laufend("bb", "2026-03-01T09:00:00+01:00", 2);
  journal(ziel, entries, nullptr, karte2, zaehler);
  for (const std::string& schritt : zaehler.schritte())
    EXPECT_EQ(schritt.find(" log.json"), std::string::npos) << schritt;
  EXPECT_EQ(test::lesen(ziel), vorher);
  EXPECT_EQ(fs::last_write_time(ziel), zeit);
  EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), karte2}));

  // The card inserted again after the crash resumes that run under its number.
  const Entry wieder = laufend("bb", "2026-03-01T09:30:00+01:00", 2);
  journal(ziel, entries, &karte2, wieder);
  EXPECT_EQ(test::lesen(ziel), vorher);
  EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), wieder}));
}

// The next save takes the journal's changes into log.json and empties it;
// a change drawn after that save's was taken stays in the journal.
TEST(LogJournal, TheNextSaveTakesTheJournalInAndEmptiesIt) {
  test::TempOrdner ordner;
  const fs::path ziel = ordner / "log.json";
  const fs::path datei = log_journal_pfad(ziel);
  std::vector<Entry> entries{fertig("aa")};
  journal(ziel, entries, nullptr, laufend("bb", "s1", 2));
  ASSERT_TRUE(fs::exists(datei));
  LogAbzug abzug = log_abziehen(entries, ziel);
  const Entry spaeter = laufend("cc", "s2", 3);
  journal(ziel, entries, nullptr, spaeter);
  log_abzug_speichern(abzug, system_dateisystem());
  ASSERT_TRUE(fs::exists(datei)) << "the change after the save is in no file but the journal";
  const std::string rest = test::lesen(datei);
  EXPECT_EQ(rest.find("\"bb\""), std::string::npos) << rest;
  EXPECT_NE(rest.find("\"cc\""), std::string::npos) << rest;
  EXPECT_EQ(start(ziel), entries);

  log_speichern(entries, ziel, system_dateisystem());
  EXPECT_FALSE(fs::exists(datei));
  EXPECT_EQ(start(ziel), entries);
  // Nothing left to merge: a later change goes into a fresh journal.
  const Entry dritte = laufend("dd", "s3", 4);
  journal(ziel, entries, nullptr, dritte);
  EXPECT_EQ(start(ziel), entries);
}

// A journal torn in its last line (the program ended while it was written by
// some other means) loses that line alone; the next write leaves whole lines.
TEST(LogJournal, ATornLastLineIsPassedOver) {
  test::TempOrdner ordner;
  const fs::path ziel = ordner / "log.json";
  std::vector<Entry> entries{fertig("aa")};
  log_speichern(entries, ziel, system_dateisystem());
  const Entry karte2 = laufend("bb", "s1", 2);
  journal(ziel, entries, nullptr, karte2);
  const std::string ganz = test::lesen(log_journal_pfad(ziel));
  for (const std::string& riss : {std::string("{\"folge\":99,\"alt\":null,\"entry\":{\"production\":\"Fea"),
                                  std::string("\n"), std::string("not json\n"), std::string("{}\n")}) {
    SCOPED_TRACE(riss);
    {
      std::ofstream f(log_journal_pfad(ziel), std::ios::binary | std::ios::trunc);
      f << ganz << riss;
    }
    EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), karte2}));
  }
  std::vector<Entry> danach = start(ziel);
  const Entry karte3 = laufend("cc", "s2", 3);
  journal(ziel, danach, nullptr, karte3);
  const std::string text = test::lesen(log_journal_pfad(ziel));
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(text.find("{}"), std::string::npos) << text;
  EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), karte2, karte3}));
}

// The journal can't be emptied after log.json was replaced: the start passes
// over the changes the new log.json holds, so a finished run isn't made
// running again. When the replacement itself failed, the journal's changes count.
TEST(LogJournal, AJournalLeftBesideANewerLogIsNotAppliedTwice) {
  // The journal can't be removed; with `log_bleibt`, log.json can't be replaced either.
  struct Medium : test::FehlerDateisystem {
    bool log_bleibt = false;
    std::expected<void, std::error_code> entfernen(const fs::path& p) override {
      if (p.filename() == "log-journal.jsonl") return std::unexpected(std::make_error_code(std::errc::io_error));
      return FehlerDateisystem::entfernen(p);
    }
    std::expected<void, std::error_code> ersetzen(const fs::path& von, const fs::path& nach) override {
      if (log_bleibt && nach.filename() == "log.json")
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
      return FehlerDateisystem::ersetzen(von, nach);
    }
  };
  for (bool ersetzt : {true, false}) {
    SCOPED_TRACE(ersetzt);
    test::TempOrdner ordner;
    const fs::path ziel = ordner / "log.json";
    std::vector<Entry> entries{fertig("aa")};
    log_speichern(entries, ziel, system_dateisystem());
    const Entry karte2 = laufend("bb", "s1", 2);
    journal(ziel, entries, nullptr, karte2);
    Entry gesichert = karte2;
    gesichert.status = Kartenstatus::verifiziert();
    gesichert.finished = "s9";
    entries.back() = gesichert;
    Medium medium;
    medium.log_bleibt = !ersetzt;
    test::Meldungen meldungen;
    log_speichern(entries, ziel, medium);
    ASSERT_TRUE(fs::exists(log_journal_pfad(ziel)));
    EXPECT_NE(test::lesen(log_journal_pfad(ziel)).find("\"gespeichert\""), std::string::npos);
    EXPECT_EQ(start(ziel), ersetzt ? entries : (std::vector<Entry>{fertig("aa"), karte2}));
  }
}

// A running card's entry is written again as its copy reads the card: its
// changes keep one line in the journal, the last, which still removes the
// interrupted run it resumed; another card's change keeps its own line.
TEST(LogJournal, ARunsChangesKeepOneLineThatStillRemovesTheRunItResumed) {
  test::TempOrdner ordner;
  const fs::path ziel = ordner / "log.json";
  Entry unterbrochen = laufend("bb", "s1", 2);
  unterbrochen.status = Kartenstatus::fehler("Interrupted");
  std::vector<Entry> entries{fertig("aa"), unterbrochen};
  log_speichern(entries, ziel, system_dateisystem());
  Entry wieder = laufend("bb", "s2", 2);
  wieder.probe = "0000000000000001";
  wieder.probe_dateien = 0;
  journal(ziel, entries, &unterbrochen, wieder);
  const Entry andere = laufend("cc", "s3", 3);
  journal(ziel, entries, nullptr, andere);
  for (std::uint64_t n : {10u, 20u}) {
    wieder.probe_dateien = n;
    journal(ziel, entries, nullptr, wieder);
  }
  const std::string text = test::lesen(log_journal_pfad(ziel));
  EXPECT_EQ(std::ranges::count(text, '\n'), 2) << text;
  EXPECT_NE(text.find("\"probe_dateien\":20"), std::string::npos) << text;
  EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), andere, wieder}));
  // The save takes the last change in.
  log_speichern(entries, ziel, system_dateisystem());
  EXPECT_FALSE(fs::exists(log_journal_pfad(ziel)));
  EXPECT_EQ(start(ziel), entries);
}

}  // namespace
}  // namespace ovrel
