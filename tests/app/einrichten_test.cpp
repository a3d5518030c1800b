/*
 * Tests einrichten, which prepares the data folder at start. It creates the folder owner-only and
 * removes leftover temporary store files. It loads config, registry, the card log and the log's
 * journal. A running entry becomes an interrupted error in memory only, and a store that can't be
 * read falls back to defaults and is set aside at the next save. Journals of another log, torn
 * logs and partly unreadable entries each add one line to beiseite_gelegt. A last test covers
 * stores_laden_log_spaeter with log_nachladen, where the card log arrives after the page has
 * answered.
 */
#include "app/einrichten.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/befehle/kameras.h"
#include "app/befehle/projekt.h"
#include "app/befehle/zustand.h"
#include "app/kartenfluss/log_eintragen.h"
#include "log/log_datei.h"
#include "log/log_journal.h"
#include "temp_ordner.h"
#include "unlesbare_felder.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// A running card entry with every field set. Tests copy it and change one value by find and
// replace, for example the 8 characters "Laeuft" with its quotes becoming "Verifiziert" with its
// quotes.
const std::string eintrag_laeuft =
    R"({"production":"H","fingerprint":"f","operator":"o","device":"d","card_no":1,"folder":"x",)"
    R"("dest_a":"/a","dest_b":"","files":0,"bytes":0,"status":"Laeuft","started":"s","finished":""})";

// Passes einrichten a callback that records each Config it is handed. A failed start is reported
// and returns nullptr, so callers stop at ASSERT_TRUE.
std::shared_ptr<AppState> starten(const fs::path& ordner, std::vector<Config>* gesehen = nullptr) {
  auto app = einrichten(ordner, system_umgebung(), [&](Config& c) {
    if (gesehen) gesehen->push_back(c);
  });
  EXPECT_TRUE(app) << (app ? "" : app.error());
  return app ? *app : nullptr;
}

// Counts the folder's direct entries, which shows whether a start or a save wrote or set aside any
// file.
std::size_t anzahl_dateien(const fs::path& ordner) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()));
}

TEST(Einrichten, CreatesAMissingDataFolderOwnerOnly) {
  test::TempOrdner basis;
  auto ordner = basis / "share/de.halvenstrom.ovrel";
  auto app = starten(ordner);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->datenordner, ordner);
  struct stat st;
  ASSERT_EQ(::stat(ordner.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Loading writes no store: a missing config, registry and log only give defaults.
  EXPECT_EQ(anzahl_dateien(ordner), 0u) << "loading writes no store";
  EXPECT_EQ(app->config.kopie(), Config{});
  EXPECT_EQ(app->registry.kopie(), Registry{});
  EXPECT_TRUE(app->entries.kopie().empty());

  auto datei = basis.datei("datei", "x");
  // A path that is a regular file can't become the data folder, so einrichten fails.
  EXPECT_FALSE(einrichten(datei, system_umgebung(), [](Config&) {}));
}

// A process ended between a store's temporary file and its rename leaves the
// temporary file (the card log's journal's too); the next start removes it, and nothing else, and makes a
// folder open to others owner-only.
TEST(Einrichten, RemovesLeftoverTemporaryStoreFilesAndClosesTheFolder) {
  test::TempOrdner ordner;
  ordner.datei("log.json", R"({"entries":[]})");
  ordner.datei("log.json.tmp.0a1b2c3d4e5f", "{\"entries\":[");
  ordner.datei("config.json.tmp.ffeeddccbbaa", "{");
  ordner.datei("registry.json.tmp.000000000000", "");
  // The card log's journal, cut off as it was replaced: its running entry's last change.
  ordner.datei("log-journal.json.tmp.5e6f7a8b9c0d", "{\"log\":null,\"ordner\":\"/x\"}\n{\"folge\":3,");
  // Only a store name followed by ".tmp." and a suffix is removed. A bare ".tmp" and a name that
  // is no store both stay.
  ordner.datei("log.json.tmp", "not one of ours");
  ordner.datei("notes.json.tmp.1", "not a store");
  ASSERT_EQ(::chmod(ordner.pfad().c_str(), 0755), 0);
  ASSERT_TRUE(starten(ordner.pfad()));
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(ordner.pfad())) namen.push_back(e.path().filename().string());
  std::sort(namen.begin(), namen.end());
  EXPECT_EQ(namen, (std::vector<std::string>{"log.json", "log.json.tmp", "notes.json.tmp.1"}));
  struct stat st;
  ASSERT_EQ(::stat(ordner.pfad().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Einrichten, LoadsTheThreeStoresAndRewritesRunningEntries) {
  test::TempOrdner ordner;
  ordner.datei("registry.json", R"({"operators":{"SN:1":"Ilvy"}})");
  // Spaces, carriage return and tab before and after the JSON are accepted.
  ordner.datei("config.json", " \r\n\t" + std::string(R"({"production":"Harbour","dest_a":"/a","dest_b":"/b",)") +
                                  R"("backups":[],"sha256":true,"pruefsummen":["c4","md5","c4"]})" + "\n\t ");
  std::string verifiziert = eintrag_laeuft;
  verifiziert.replace(verifiziert.find("\"Laeuft\""), 8, "\"Verifiziert\"");
  ordner.datei("log.json", R"({"entries":[)" + eintrag_laeuft + "," + verifiziert + "]}");
  std::vector<Config> gesehen;
  auto app = starten(ordner.pfad(), &gesehen);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->registry.kopie().operators.at("SN:1"), "Ilvy");
  EXPECT_EQ(app->config.kopie().production, "Harbour");
  // The old dest_b "/b" with an empty backups list moves into backups, and dest_b is cleared.
  EXPECT_EQ(app->config.kopie().backups, std::vector<fs::path>{"/b"});
  EXPECT_TRUE(app->config.kopie().dest_b.empty());
  EXPECT_FALSE(app->config.kopie().sha256);
  // The sha256 flag and the list ["c4","md5","c4"] become one list in this order, with c4 only
  // once; the flag itself reads false afterwards.
  EXPECT_EQ(app->config.kopie().pruefsummen, (std::vector{Pruefsumme::Md5, Pruefsumme::Sha256, Pruefsumme::C4}));
  ASSERT_EQ(gesehen.size(), 1u) << "the project list is updated once, on the repaired record";
  EXPECT_EQ(gesehen[0], app->config.kopie());
  ASSERT_EQ(app->entries.kopie().size(), 2u);
  EXPECT_EQ(app->entries.kopie()[0].status,
            Kartenstatus::fehler("Interrupted \u2013 ovrel was closed during the copy. Insert the card again to resume."));
  EXPECT_EQ(app->entries.kopie()[1].status, Kartenstatus::verifiziert());
  // The running entry is rewritten only in memory; log.json keeps "Laeuft" until something saves.
  EXPECT_NE(test::lesen(ordner / "log.json").find("Laeuft"), std::string::npos) << "the file follows at the next save";
}

// A card's running entry written only to the journal beside log.json: the
// start finds it after log.json's entries, interrupted, and writes nothing;
// a journal's temporary file a crash left behind goes.
TEST(Einrichten, TheJournalsRunningEntryIsReadAfterTheLog) {
  test::TempOrdner ordner;
  std::string verifiziert = eintrag_laeuft;
  verifiziert.replace(verifiziert.find("\"Laeuft\""), 8, "\"Verifiziert\"");
  ordner.datei("log.json", R"({"entries":[)" + verifiziert + "]}");
  std::string zweiter = eintrag_laeuft;
  // Replacing the 3 characters "f" with its quotes gives the journal's card fingerprint "g", so it
  // can't be mistaken for the verified card in log.json.
  zweiter.replace(zweiter.find("\"f\""), 3, "\"g\"");
  const std::string journal = R"({"folge":4,"alt":null,"entry":)" + zweiter + "}\n";
  ordner.datei("log-journal.jsonl", journal);
  ordner.datei("log-journal.json.tmp.0a1b2c3d4e5f", "{\"fol");
  auto app = starten(ordner.pfad());
  ASSERT_TRUE(app);
  auto entries = app->entries.kopie();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].status, Kartenstatus::verifiziert());
  EXPECT_EQ(entries[1].fingerprint, "g");
  EXPECT_EQ(entries[1].status,
            Kartenstatus::fehler("Interrupted \u2013 ovrel was closed during the copy. Insert the card again to resume."));
  // The journal is read but not rewritten.
  EXPECT_EQ(test::lesen(ordner / "log-journal.jsonl"), journal);
  // The journal's leftover temporary file is removed like a store's.
  EXPECT_FALSE(fs::exists(ordner / "log-journal.json.tmp.0a1b2c3d4e5f"));
}

// A journal begun where there was no log.json (in another data folder),
// found beside this log.json: the start takes none of its cards in, keeps it
// aside and tells the user in one line.
TEST(Einrichten, AJournalOfAnotherLogIsKeptAsideAndTheUserTold) {
  test::TempOrdner ordner;
  std::string verifiziert = eintrag_laeuft;
  verifiziert.replace(verifiziert.find("\"Laeuft\""), 8, "\"Verifiziert\"");
  ordner.datei("log.json", R"({"entries":[)" + verifiziert + "]}");
  std::string zweiter = eintrag_laeuft;
  zweiter.replace(zweiter.find("\"f\""), 3, "\"g\"");
  // The journal's first line names no log and another folder, which marks it as begun for a
  // different log.json.
  const std::string journal = R"({"log":null,"ordner":"/home/else/.local/share/ovrel"})" "\n"
                              R"({"folge":4,"alt":null,"entry":)" + zweiter + "}\n";
  ordner.datei("log-journal.jsonl", journal);
  auto app = starten(ordner.pfad());
  ASSERT_TRUE(app);
  ASSERT_EQ(app->entries.kopie().size(), 1u);
  EXPECT_EQ(app->entries.kopie()[0].status, Kartenstatus::verifiziert());
  // The journal is renamed aside, not copied: the old name is gone, and the one file with the new
  // prefix holds the same bytes.
  EXPECT_FALSE(fs::exists(ordner / "log-journal.jsonl"));
  std::vector<fs::path> gelegt;
  for (const auto& e : fs::directory_iterator(ordner.pfad()))
    if (e.path().filename().string().starts_with("log-journal.jsonl.not-this-log-")) gelegt.push_back(e.path());
  ASSERT_EQ(gelegt.size(), 1u);
  EXPECT_EQ(test::lesen(gelegt[0]), journal);
  EXPECT_EQ(app->beiseite_gelegt.kopie(),
            std::vector<std::string>{(ordner / "log-journal.jsonl").string() +
                                     " isn't this card log's journal (it belongs to another log.json) \u2013 its "
                                     "cards were not taken in; the file is kept as " + gelegt[0].string()});
}

// log.json torn (cut off by something else): the start keeps the cards its
// journal holds, the running one as interrupted, and says so in one line;
// the next save keeps the torn file aside and writes them, and the start
// after it reads them without a word.
TEST(Einrichten, ATornCardLogKeepsTheCardsOfItsJournalAndSaysSoInOneLine) {
  test::TempOrdner ordner;
  const fs::path log = ordner / "log.json";
  Entry gesichert;
  gesichert.production = "H";
  gesichert.fingerprint = "f";
  gesichert.started = "s";
  gesichert.status = Kartenstatus::verifiziert();
  log_speichern({gesichert}, log, system_dateisystem());
  Entry laufend = gesichert;
  laufend.fingerprint = "g";
  laufend.card_no = 2;
  laufend.status = Kartenstatus::laeuft();
  // The running card goes only to the journal, under a number drawn from this log, which ties the
  // journal to this log.json.
  ASSERT_TRUE(log_journal_schreiben(log, log_nummer_ziehen(log), nullptr, laufend, system_dateisystem()));
  const std::string ganz = test::lesen(log);
  // Cutting log.json to half its length leaves JSON that can't be parsed.
  fs::resize_file(log, ganz.size() / 2);
  const std::string zerrissen = test::lesen(log);

  auto app = starten(ordner.pfad());
  ASSERT_TRUE(app);
  Entry unterbrochen = laufend;
  unterbrochen.status = Kartenstatus::fehler(std::string(unterbrochen_meldung));
  // The verified card was only in the torn file, so just the journal's card remains, now
  // interrupted.
  EXPECT_EQ(app->entries.kopie().eintraege(), std::vector<Entry>{unterbrochen});
  const auto hinweise = app->beiseite_gelegt.kopie();
  ASSERT_EQ(hinweise.size(), 1u) << testing::PrintToString(hinweise);
  EXPECT_TRUE(hinweise[0].starts_with(log.string() + " couldn't be read (")) << hinweise[0];
  const std::string rest = " \u2013 ovrel started with the 1 card its journal holds; the file is kept as " +
                           log.string() + ".unreadable-";
  EXPECT_NE(hinweise[0].find(rest), std::string::npos) << hinweise[0];
  EXPECT_EQ(hinweise[0].find('\n'), std::string::npos) << hinweise[0];

  // The next save moves the torn file aside under ".unreadable-" with its torn bytes, and the
  // journal is gone afterwards.
  log_speichern(app->entries.kopie().eintraege(), app->log_pfad(), app->umgebung.fs());
  std::vector<fs::path> gelegt;
  for (const auto& e : fs::directory_iterator(ordner.pfad()))
    if (e.path().filename().string().starts_with("log.json.unreadable-")) gelegt.push_back(e.path());
  ASSERT_EQ(gelegt.size(), 1u);
  EXPECT_EQ(test::lesen(gelegt[0]), zerrissen);
  EXPECT_FALSE(fs::exists(log_journal_pfad(log)));
  auto danach = starten(ordner.pfad());
  ASSERT_TRUE(danach);
  EXPECT_EQ(danach->entries.kopie().eintraege(), std::vector<Entry>{unterbrochen});
  // The third start reads the saved log and sets nothing aside.
  EXPECT_TRUE(danach->beiseite_gelegt.kopie().empty());
}

// One entry of log.json with a field the program can't read: the start
// keeps that card with what it can read and every other card, says in one
// line what it couldn't read and where the file is kept as it was (kept so
// before the line is shown), and sets nothing aside; the start after the
// next save says nothing.
TEST(Einrichten, AnEntryWithAFieldThatCantBeReadCostsThatFieldAloneAndIsToldInOneLine) {
  std::vector<Entry> karten;
  for (const char* fingerprint : {"f1", "f2", "f3"}) {
    Entry e;
    e.production = "H";
    e.fingerprint = fingerprint;
    e.kameramann = "Ilvy";
    e.card_no = static_cast<std::uint32_t>(karten.size() + 1);
    e.folder = "Ilvy/Ilvy_Card 0" + std::to_string(e.card_no);
    e.dest_a = "/a/H/" + e.folder;
    e.dest_b = "/b/H/" + e.folder;
    e.backups = {e.dest_b};
    e.files = 3;
    e.bytes = 300;
    e.status = Kartenstatus::verifiziert();
    e.started = "2026-03-01 09:0" + std::to_string(e.card_no) + ":00";
    e.finished = "2026-03-01 09:3" + std::to_string(e.card_no) + ":00";
    e.geprueft = {{0, 0xab}};
    karten.push_back(e);
  }
  // The helper lists each kind of unreadable field. Only the second of the three entries (i == 1)
  // gets it; the others are written intact.
  for (const test::UnlesbaresFeld& f : test::unlesbare_felder()) {
    SCOPED_TRACE(f.art);
    test::TempOrdner ordner;
    const fs::path log = ordner / "log.json";
    std::string text = R"({"entries":[)";
    for (std::size_t i = 0; i < karten.size(); ++i) {
      std::string eintrag;
      entry_json_kompakt(eintrag, karten[i]);
      text += (i ? "," : "") + (i == 1 ? test::unlesbar_machen(eintrag, f) : eintrag);
    }
    text += "]}";
    ordner.datei("log.json", text);
    Entry erwartet = karten[1];
    // The helper applies to the expected entry what reading the damaged field yields.
    test::unlesbar_gelesen(erwartet, f);
    // When the damaged field leaves the card running, the start marks it interrupted, as it does
    // any running entry.
    if (erwartet.status.art == Kartenstatus::Art::Laeuft)
      erwartet.status = Kartenstatus::fehler(std::string(unterbrochen_meldung));

    auto app = starten(ordner.pfad());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->entries.kopie().eintraege(), (std::vector<Entry>{karten[0], erwartet, karten[2]}));
    const auto hinweise = app->beiseite_gelegt.kopie();
    ASSERT_EQ(hinweise.size(), 1u) << testing::PrintToString(hinweise);
    EXPECT_TRUE(hinweise[0].starts_with(log.string() + ": not everything in it could be read (H \u00b7 Ilvy \u00b7 Card 02, "
                                        "started 2026-03-01 09:02:00: " + f.zeile))
        << hinweise[0];
    const std::string ende = ") \u2013 every card is kept with what could be read; the original is kept as " + log.string() +
                             ".original-";
    ASSERT_NE(hinweise[0].find(ende), std::string::npos) << hinweise[0];
    EXPECT_EQ(hinweise[0].find('\n'), std::string::npos) << hinweise[0];
    // The line ends with the original's path, taken after the last space.
    const fs::path original = hinweise[0].substr(hinweise[0].rfind(' ') + 1);
    EXPECT_EQ(test::lesen(log), text) << "left in place at start";
    // The original the line names is there as the line is shown.
    ASSERT_TRUE(fs::exists(original)) << original;
    EXPECT_EQ(test::lesen(original), text);
    // Only log.json and the original are in the folder; no ".unreadable-" file was made.
    EXPECT_EQ(anzahl_dateien(ordner.pfad()), 2u) << "nothing set aside";

    // Saving rewrites log.json with what was read, but leaves the original untouched and makes no
    // new file.
    log_speichern(app->entries.kopie().eintraege(), app->log_pfad(), app->umgebung.fs());
    ASSERT_TRUE(fs::exists(original)) << original;
    EXPECT_EQ(test::lesen(original), text);
    EXPECT_EQ(anzahl_dateien(ordner.pfad()), 2u);
    auto danach = starten(ordner.pfad());
    ASSERT_TRUE(danach);
    EXPECT_EQ(danach->entries.kopie().eintraege(), app->entries.kopie().eintraege());
    // The start after the save finds nothing unreadable and says nothing.
    EXPECT_TRUE(danach->beiseite_gelegt.kopie().empty()) << danach->beiseite_gelegt.kopie()[0];
  }
}

// The program's start reads the card log while its window opens: the page's
// snapshot and project list answer meanwhile without it, and a card's run
// stored meanwhile waits for it, so the next save keeps every earlier entry.
TEST(Einrichten, ACardLogLoadedLateAnswersThePageAndLosesNoRunStoredMeanwhile) {
  test::TempOrdner ordner;
  ordner.datei("config.json", R"({"production":"H","dest_a":"/a","backups":["/b"]})");
  std::string verifiziert = eintrag_laeuft;
  verifiziert.replace(verifiziert.find("\"Laeuft\""), 8, "\"Verifiziert\"");
  ordner.datei("log.json", R"({"entries":[)" + verifiziert + "]}");
  // stores_laden_log_spaeter loads config and registry at once but leaves the card log unloaded
  // (da is false).
  auto app = stores_laden_log_spaeter(ordner.pfad(), system_umgebung());
  ASSERT_TRUE(app);
  EXPECT_FALSE(app->entries.da());
  EXPECT_EQ(app->config.kopie().production, "H");

  auto zustand = zustand_json(*app, "1.0.0", "");
  ASSERT_TRUE(zustand) << zustand.error();
  auto wert = nlohmann::json::parse(*zustand);
  EXPECT_EQ(wert.at("kartenlog_laedt"), true);
  // While the log loads, the snapshot holds kartenlog_laedt and no entries or entries_stand, and
  // the project list marks the project as loading.
  EXPECT_FALSE(wert.contains("entries"));
  EXPECT_FALSE(wert.contains("entries_stand"));
  auto liste = projekte(*app);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].name, "H");
  EXPECT_TRUE(liste[0].laedt);
  EXPECT_EQ(projekte_json(liste).value().find("\"laedt\":true") != std::string::npos, true);

  Entry neu;
  neu.production = "H";
  neu.fingerprint = "neu";
  neu.started = "t";
  neu.status = Kartenstatus::verifiziert();
  std::atomic<bool> eingetragen = false;
  std::thread karte([&] {
    // log_eintragen is called before the log is loaded; log_eintrag_abwarten then blocks the
    // thread until the entry is stored.
    log_eintrag_abwarten(*app, log_eintragen(*app, nullptr, neu));
    eingetragen = true;
  });
  // After 100 ms the run has still not finished, which shows it waits for the log rather than
  // saving over it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(eingetragen) << "the run waits for the card log";
  // Loading the log releases the waiting run. The saved file holds the earlier entry "f" first and
  // "neu" after it, so nothing was lost.
  log_nachladen(*app);
  karte.join();
  ASSERT_TRUE(app->entries.da());
  auto gespeichert = eintraege_laden(ordner / "log.json", system_dateisystem());
  ASSERT_EQ(gespeichert.size(), 2u);
  EXPECT_EQ(gespeichert[0].fingerprint, "f");
  EXPECT_EQ(gespeichert[1].fingerprint, "neu");

  wert = nlohmann::json::parse(zustand_json(*app, "1.0.0", "").value());
  EXPECT_FALSE(wert.contains("kartenlog_laedt"));
  EXPECT_EQ(wert.at("entries").size(), 2u);
  liste = projekte(*app);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_FALSE(liste[0].laedt);
  // With the log in, the project counts both cards and is no longer marked as loading.
  EXPECT_EQ(liste[0].karten, 2u);
}

TEST(Einrichten, UnusableFilesGiveFallbacksAndAreKeptAtTheNextSave) {
  struct Fall {
    const char* datei;
    std::string inhalt;
  };
  // Each case breaks one store in a way the loader refuses. These are: bytes before the JSON, an
  // empty file, text after it, a project lacking fields, a byte that is not valid UTF-8, a
  // negative counter, a registry holding only labels, entries given as an object, and two JSON
  // values.
  const Fall faelle[] = {
      {"config.json", "\xEF\xBB\xBF{\"production\":\"H\",\"dest_a\":\"/a\"}"},
      {"config.json", ""},
      {"config.json", R"({"production":"H","dest_a":"/a"} x)"},
      {"config.json", R"({"production":"H","dest_a":"/a","projekte":[{"name":"X"}]})"},
      {"config.json", "{\"production\":\"H\xFF\",\"dest_a\":\"/a\"}"},
      {"registry.json", R"({"operators":{},"counters":{"x":-1}})"},
      {"registry.json", R"({"labels":{}})"},
      {"log.json", R"({"entries":{"production":"H"}})"},
      {"log.json", R"({"entries":[]}{})"},
  };
  for (const auto& f : faelle) {
    test::TempOrdner ordner;
    ordner.datei(f.datei, f.inhalt);
    auto app = starten(ordner.pfad());
    ASSERT_TRUE(app);
    // Only one file exists in each case, so every store shows its defaults, the broken one
    // included.
    EXPECT_EQ(app->config.kopie(), Config{}) << f.inhalt;
    EXPECT_EQ(app->registry.kopie(), Registry{}) << f.inhalt;
    EXPECT_TRUE(app->entries.kopie().empty()) << f.inhalt;
    EXPECT_EQ(test::lesen(ordner / f.datei), f.inhalt) << "left in place at start";

    std::string name = f.datei;
    // Only the broken store is saved, so any file set aside comes from that save.
    if (name == "config.json") config_speichern(app->config.kopie(), app->config_pfad(), system_dateisystem());
    if (name == "registry.json") registry_speichern(*app);
    if (name == "log.json") log_speichern(app->entries.kopie(), app->log_pfad(), system_dateisystem());
    bool aufbewahrt = false;
    for (const auto& e : fs::directory_iterator(ordner.pfad()))
      if (e.path().filename().string().starts_with(name + ".unreadable-"))
        aufbewahrt = test::lesen(e.path()) == f.inhalt;
    EXPECT_TRUE(aufbewahrt) << f.inhalt;
    EXPECT_NE(test::lesen(ordner / f.datei), f.inhalt);
  }
}

TEST(Einrichten, AStoreThatCanNotBeReadIsMovedAsideToo) {
  test::TempOrdner ordner;
  // A folder named config.json can be opened, but every read of it fails.
  fs::create_directory(ordner / "config.json");  // opens, but every read fails
  ordner.datei("config.json/inhalt", "x");
  auto app = starten(ordner.pfad());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->config.kopie(), Config{});
  config_speichern(app->config.kopie(), app->config_pfad(), system_dateisystem());
  EXPECT_EQ(test::lesen(app->config_pfad()), config_text(Config{}));
  std::size_t aufbewahrt = 0;
  for (const auto& e : fs::directory_iterator(ordner.pfad()))
    if (e.path().filename().string().starts_with("config.json.unreadable-"))
      aufbewahrt += fs::exists(e.path() / "inhalt");
  EXPECT_EQ(aufbewahrt, 1u);
}

}  // namespace
}  // namespace ovrel
