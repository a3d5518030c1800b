#include "log/log_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <functional>
#include <map>
#include <set>

#include "fehler_dateisystem.h"
#include "log/log_datei.h"
#include "log_lauf.h"
#include "meldungen.h"
#include "temp_ordner.h"
#include "unlesbare_felder.h"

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

// A start that finds no journal knows the log.json it read: the first card's
// running entry after it reads nothing of a large production's log.json
// before its first byte (here a read of it would fail the entry).
TEST(LogJournal, TheFirstRunningEntryAfterAStartWithoutAJournalReadsNoLog) {
  test::TempOrdner ordner;
  const fs::path ziel = ordner / "log.json";
  log_speichern({fertig("aa")}, ziel, system_dateisystem());
  ASSERT_FALSE(fs::exists(log_journal_pfad(ziel)));
  std::vector<Entry> entries = start(ziel);

  test::FehlerDateisystem ablage;
  ablage.lesen_scheitert(ziel, 0);
  const Entry karte2 = laufend("bb", "2026-03-01T09:00:00+01:00", 2);
  journal(ziel, entries, nullptr, karte2, ablage);
  EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), karte2}));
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

// A running card's change with a field the program can't read: the start
// takes the card in with what it can read, says in one line what it
// couldn't and where the journal is kept as it was, kept so before the line
// is shown; the next save empties the journal; the start after that says nothing.
TEST(LogJournal, AChangeWithAFieldThatCantBeReadKeepsItsCardAndTheJournalAsItWas) {
  for (const test::UnlesbaresFeld& f : test::unlesbare_felder()) {
    SCOPED_TRACE(f.art);
    test::TempOrdner ordner;
    const fs::path ziel = ordner / "log.json";
    const fs::path datei = log_journal_pfad(ziel);
    std::vector<Entry> entries{fertig("aa")};
    log_speichern(entries, ziel, system_dateisystem());
    Entry karte2 = laufend("bb", "2026-03-01 09:00:00", 2);
    karte2.geprueft = {{0, 0xab}};
    karte2.dest_b = "/b/Ilvy_Card 02";
    journal(ziel, entries, nullptr, karte2);
    const std::string ganz = test::lesen(datei);
    const std::string kaputt = test::unlesbar_machen(ganz, f);
    ASSERT_NE(kaputt, ganz);
    { std::ofstream(datei, std::ios::binary | std::ios::trunc) << kaputt; }

    test::Meldungen meldungen;
    std::vector<Entry> gelesen = log_stueckweise_lesen(ziel, system_dateisystem()).value();
    const auto hinweis = log_journal_anwenden(ziel, gelesen, system_dateisystem());
    Entry erwartet = karte2;
    test::unlesbar_gelesen(erwartet, f);
    EXPECT_EQ(gelesen, (std::vector<Entry>{fertig("aa"), erwartet}));
    ASSERT_TRUE(hinweis);
    const std::string anfang =
        datei.string() + ": not everything in it could be read (Feature \u00b7 Ilvy \u00b7 Card 02, started 2026-03-01 09:00:00: " + f.zeile;
    EXPECT_TRUE(hinweis->starts_with(anfang)) << *hinweis;
    const std::string ende = ") \u2013 every card is kept with what could be read; the original is kept as " + datei.string() + ".original-";
    EXPECT_NE(hinweis->find(ende), std::string::npos) << *hinweis;
    EXPECT_EQ(hinweis->find('\n'), std::string::npos);
    EXPECT_EQ(meldungen.zeilen(), std::vector<std::string>{*hinweis});
    const fs::path original = hinweis->substr(hinweis->rfind(' ') + 1);
    EXPECT_EQ(test::lesen(datei), kaputt) << "the start changes nothing";
    // The original the line names is there as the line is shown.
    ASSERT_TRUE(fs::exists(original)) << original;
    EXPECT_EQ(test::lesen(original), kaputt);

    log_speichern(gelesen, ziel, system_dateisystem());
    EXPECT_FALSE(fs::exists(datei));
    ASSERT_TRUE(fs::exists(original));
    EXPECT_EQ(test::lesen(original), kaputt);
    std::vector<Entry> wieder = log_stueckweise_lesen(ziel, system_dateisystem()).value();
    EXPECT_FALSE(log_journal_anwenden(ziel, wieder, system_dateisystem()));
    EXPECT_EQ(wieder, gelesen);
  }
}

// What frames a change keeps its card too: a number that can't be read makes
// it the newest so far, a removed run that can't be read stays in the log,
// and a line that isn't a change is passed over; each is told.
TEST(LogJournal, AChangesNumberOrRemovedRunThatCantBeReadKeepsItsCard) {
  test::TempOrdner ordner;
  const fs::path ziel = ordner / "log.json";
  const fs::path datei = log_journal_pfad(ziel);
  std::vector<Entry> entries{fertig("aa")};
  log_speichern(entries, ziel, system_dateisystem());
  const Entry karte2 = laufend("bb", "s1", 2);
  journal(ziel, entries, nullptr, karte2);
  const Entry wieder2 = laufend("bb", "s2", 2);
  const Entry karte3 = laufend("cc", "s3", 3);
  journal(ziel, entries, &karte2, wieder2);
  journal(ziel, entries, nullptr, karte3);
  std::string text = test::lesen(datei);
  text = std::regex_replace(text, std::regex(R"("alt":\{[^}]*\})"), R"("alt":5)");
  text = std::regex_replace(text, std::regex(R"(\{"folge":\d+,("alt":null,"entry":\{"production":"Feature","fingerprint":"cc"))"),
                            R"({"folge":"x",$1)");
  text += "not json\n";
  { std::ofstream(datei, std::ios::binary | std::ios::trunc) << text; }
  std::vector<Entry> gelesen = log_stueckweise_lesen(ziel, system_dateisystem()).value();
  const auto hinweis = log_journal_anwenden(ziel, gelesen, system_dateisystem());
  EXPECT_EQ(gelesen, (std::vector<Entry>{fertig("aa"), karte2, wieder2, karte3}));
  ASSERT_TRUE(hinweis);
  for (const std::string& teil : {eintrag_benennen(wieder2) + ": `alt`: not a run",
                                  eintrag_benennen(karte3) + ": `folge`: not a change's number", std::string("; line 5: ")})
    EXPECT_NE(hinweis->find(teil), std::string::npos) << teil << "\n" << *hinweis;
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

// The files set aside beside `ziel`, by name, with their content.
std::map<std::string, std::string> beiseite(const fs::path& ziel) {
  std::map<std::string, std::string> aus;
  for (const auto& e : fs::directory_iterator(ziel.parent_path()))
    if (e.path().filename().string().starts_with("log-journal.jsonl.not-this-log-"))
      aus[e.path().filename().string()] = test::lesen(e.path());
  return aus;
}

// A journal that isn't this card log's is moved aside whole, nothing of it is
// taken in, and the start says so in one line; one that is its own is taken
// in and stays. A journal belongs to its log by the log's content: one
// written in another data folder beside a log.json of the same bytes (or
// with none in either) is its own. Foreign are: one whose log.json was
// replaced by a file its changes don't apply to (which lists the card it
// holds verified a second time), and one whose log.json was renamed.
TEST(LogJournal, AJournalThatIsntThisLogsIsKeptAsideAndTold) {
  struct Fall {
    const char* name;
    bool mit_log;  // log.json holds a verified card before the journal is written
    // Changes the folder after the journal was written; answers the entries a start must give.
    std::function<std::vector<Entry>(const fs::path& ziel, const Entry& karte2)> danach;
    bool fremd;
  };
  const Fall faelle[] = {
      {"its own, before the first save", false, [](const fs::path&, const Entry& k) { return std::vector{k}; }, false},
      {"its own, beside its log.json", true,
       [](const fs::path&, const Entry& k) { return std::vector{fertig("aa"), k}; }, false},
      {"from another data folder, beside a log.json of the same bytes", true,
       [](const fs::path& ziel, const Entry&) {
         test::TempOrdner anderer;
         std::vector<Entry> dort{fertig("aa")};
         log_speichern(dort, anderer / "log.json", system_dateisystem());
         journal(anderer / "log.json", dort, nullptr, laufend("cc", "s7", 1));
         fs::copy_file(log_journal_pfad(anderer / "log.json"), log_journal_pfad(ziel),
                       fs::copy_options::overwrite_existing);
         return std::vector{fertig("aa"), laufend("cc", "s7", 1)};
       },
       false},
      {"from another data folder, neither with a log.json", false,
       [](const fs::path& ziel, const Entry&) {
         test::TempOrdner anderer;
         std::vector<Entry> dort;
         journal(anderer / "log.json", dort, nullptr, laufend("cc", "s7", 1));
         fs::copy_file(log_journal_pfad(anderer / "log.json"), log_journal_pfad(ziel),
                       fs::copy_options::overwrite_existing);
         return std::vector<Entry>{laufend("cc", "s7", 1)};
       },
       false},
      {"beside a log.json its changes don't apply to", true,
       [](const fs::path& ziel, const Entry& k) {
         // The card's verified entry under a start of its own, written by other means.
         Entry gesichert = k;
         gesichert.started = "s0";
         gesichert.status = Kartenstatus::verifiziert();
         test::TempOrdner anderswo;
         log_speichern({fertig("aa"), gesichert}, anderswo / "log.json", system_dateisystem());
         fs::copy_file(anderswo / "log.json", ziel, fs::copy_options::overwrite_existing);
         return std::vector{fertig("aa"), gesichert};
       },
       true},
      {"whose log.json was renamed", true,
       [](const fs::path& ziel, const Entry&) {
         fs::rename(ziel, ziel.parent_path() / "log-old.json");
         return std::vector<Entry>{};
       },
       true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner ordner;
    const fs::path ziel = ordner / "log.json";
    std::vector<Entry> entries;
    if (f.mit_log) {
      entries = {fertig("aa")};
      log_speichern(entries, ziel, system_dateisystem());
    }
    const Entry karte2 = laufend("bb", "s1", 2);
    journal(ziel, entries, nullptr, karte2);
    const std::vector<Entry> erwartet = f.danach(ziel, karte2);
    const std::string text = test::lesen(log_journal_pfad(ziel));

    std::vector<Entry> gelesen = log_stueckweise_lesen(ziel, system_dateisystem()).value_or(std::vector<Entry>{});
    test::Meldungen meldungen;
    const std::optional<std::string> hinweis = log_journal_anwenden(ziel, gelesen, system_dateisystem());
    EXPECT_EQ(gelesen, erwartet);
    std::set<std::string> karten;  // every card of these cases has a layout of its own
    for (const Entry& e : gelesen) EXPECT_TRUE(karten.insert(e.fingerprint).second) << e.fingerprint << " twice";
    if (!f.fremd) {
      EXPECT_FALSE(hinweis) << *hinweis;
      EXPECT_EQ(test::lesen(log_journal_pfad(ziel)), text) << "left in place at start";
      EXPECT_TRUE(beiseite(ziel).empty());
      continue;
    }
    ASSERT_TRUE(hinweis);
    const auto gelegt = beiseite(ziel);
    ASSERT_EQ(gelegt.size(), 1u);
    EXPECT_EQ(gelegt.begin()->second, text) << "kept whole";
    EXPECT_FALSE(fs::exists(log_journal_pfad(ziel)));
    EXPECT_EQ(hinweis->find('\n'), std::string::npos) << *hinweis;
    EXPECT_TRUE(hinweis->starts_with(log_journal_pfad(ziel).string() + " isn't this card log's journal (")) << *hinweis;
    EXPECT_TRUE(hinweis->ends_with("the file is kept as " + (ordner / gelegt.begin()->first).string())) << *hinweis;

    // The log goes on with a journal of its own; the one set aside is never read again.
    const Entry karte3 = laufend("dd", "s2", 3);
    journal(ziel, gelesen, nullptr, karte3);
    std::vector<Entry> wieder = log_stueckweise_lesen(ziel, system_dateisystem()).value_or(std::vector<Entry>{});
    EXPECT_FALSE(log_journal_anwenden(ziel, wieder, system_dateisystem()));
    EXPECT_EQ(wieder, gelesen);
    EXPECT_EQ(beiseite(ziel), gelegt);
  }
}

// The data folder moved, then reached through a link from where it was:
// its journal is its own either way, the interrupted card's entry is taken
// in, and nothing is set aside or told.
TEST(LogJournal, ADataFolderMovedOrReachedThroughALinkKeepsItsJournal) {
  test::TempOrdner basis;
  const fs::path vorher = basis / "de.halvenstrom.ovrel";
  fs::create_directory(vorher);
  std::vector<Entry> entries{fertig("aa")};
  log_speichern(entries, vorher / "log.json", system_dateisystem());
  const Entry karte2 = laufend("bb", "s1", 2);
  journal(vorher / "log.json", entries, nullptr, karte2);
  const std::string text = test::lesen(log_journal_pfad(vorher / "log.json"));

  const fs::path nachher = basis / "moved" / "de.halvenstrom.ovrel";
  fs::create_directory(nachher.parent_path());
  fs::rename(vorher, nachher);
  for (const fs::path& ordner : {nachher, vorher}) {
    SCOPED_TRACE(ordner);
    if (ordner == vorher) fs::create_directory_symlink(nachher, vorher);
    const fs::path ziel = ordner / "log.json";
    std::vector<Entry> gelesen = log_stueckweise_lesen(ziel, system_dateisystem()).value_or(std::vector<Entry>{});
    test::Meldungen meldungen;
    EXPECT_EQ(log_journal_anwenden(ziel, gelesen, system_dateisystem()), std::nullopt);
    EXPECT_EQ(gelesen, (std::vector<Entry>{fertig("aa"), karte2}));
    EXPECT_EQ(test::lesen(log_journal_pfad(ziel)), text) << "left in place at start";
    EXPECT_TRUE(beiseite(ziel).empty());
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
  // The line that ties the journal to its log.json, and one line a run.
  EXPECT_EQ(std::ranges::count(text, '\n'), 3) << text;
  EXPECT_NE(text.find("\"probe_dateien\":20"), std::string::npos) << text;
  EXPECT_EQ(start(ziel), (std::vector<Entry>{fertig("aa"), andere, wieder}));
  // The save takes the last change in.
  log_speichern(entries, ziel, system_dateisystem());
  EXPECT_FALSE(fs::exists(log_journal_pfad(ziel)));
  EXPECT_EQ(start(ziel), entries);
}

}  // namespace
}  // namespace ovrel
