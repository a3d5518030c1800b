#include "app/kartenfluss/log_eintragen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "config/store_datei.h"
#include "log/jetzt_text.h"
#include "log/log_journal.h"
#include "log/log_datei.h"
#include "log_lauf.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::lauf;

std::vector<std::string> geraete(AppState& app) {
  std::vector<std::string> aus;
  for (const Entry& e : app.entries.kopie()) aus.push_back(e.device);
  return aus;
}

TEST(LogEintragen, ReplacesTheRunAndAppendsItAtTheEnd) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  app.entries.setzen({lauf("H", "f1", "t1", "a"), lauf("H", "f2", "t2", "b"), lauf("H", "f1", "t1", "c"),
                 lauf("h", "f1", "t1", "d"), lauf("H ", "f1", "t1", "e")});
  log_eintrag_abwarten(app, log_eintragen(app, nullptr, lauf("H", "f1", "t1", "neu")));
  EXPECT_EQ(geraete(app), (std::vector<std::string>{"b", "d", "e", "neu"}));
  auto gespeichert = log_lesen(test::lesen(app.log_pfad()));
  ASSERT_TRUE(gespeichert);
  EXPECT_EQ(gespeichert->entries, app.entries.kopie().eintraege());
}

TEST(LogEintragen, RemovesTheResumedRun) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  app.entries.setzen({lauf("H", "f1", "alt", "unterbrochen"), lauf("H", "f2", "t", "anderer")});
  Entry alt = app.entries.kopie()[0];
  Entry neu = lauf("H", "f1", "neu", "laeuft");
  log_eintragen(app, &alt, neu);
  EXPECT_EQ(geraete(app), (std::vector<std::string>{"anderer", "laeuft"}));
  neu.device = "fertig";
  log_eintragen(app, &alt, neu);
  EXPECT_EQ(geraete(app), (std::vector<std::string>{"anderer", "fertig"}));

  AppState leer(ordner.pfad(), system_umgebung());
  log_eintragen(leer, &alt, neu);
  EXPECT_EQ(geraete(leer), (std::vector<std::string>{"fertig"}));
}

TEST(LogEintragen, AFailedSaveKeepsTheEntryForTheNextSave) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  std::filesystem::create_directories(app.log_pfad() / "x");  // a folder in its place can't be replaced
  log_eintrag_abwarten(app, log_eintragen(app, nullptr, lauf("H", "f1", "t1")));
  EXPECT_EQ(app.entries.kopie().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(app.log_pfad()));
  std::filesystem::remove_all(app.log_pfad());
  log_eintrag_abwarten(app, log_eintragen(app, nullptr, lauf("H", "f2", "t2")));
  EXPECT_EQ(log_lesen(test::lesen(app.log_pfad()))->entries.size(), 2u);
}

// A running entry's change (the checksum of a file verified) whose journal
// can't be written goes to the disk as its first write would: log.json is
// saved whole, with it, before the call returns.
TEST(LogEintragen, ARunningEntrysChangeIsSavedWholeWhereItsJournalCantBeWritten) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  const auto journal = log_journal_pfad(app.log_pfad());
  std::filesystem::create_directories(journal / "x");  // a folder in its place can't be replaced
  Entry e = lauf("H", "f1", "", "laeuft");
  e.status = Kartenstatus::laeuft();
  log_eintrag_abwarten(app, log_laufend_eintragen(app, nullptr, e));
  e.geprueft = {{0, 0x1234}};
  log_laufend_aendern(app, e);
  auto gespeichert = log_lesen(test::lesen(app.log_pfad()));
  ASSERT_TRUE(gespeichert);
  ASSERT_EQ(gespeichert->entries.size(), 1u);
  EXPECT_EQ(gespeichert->entries[0].geprueft, e.geprueft);
  std::filesystem::remove_all(journal);
}

// Two cards of one layout started in the same second, while a third thread
// holds the log lock long (as the card-number search does while it lists the
// drives): each gets a start of its own and keeps its entry, in memory and in
// what a start reads back.
TEST(LogEintragen, TwoCardsOfOneLayoutStartedAtOnceKeepAnEntryEach) {
  struct FesteUhr : Wanduhr {
    std::chrono::system_clock::time_point jetzt() const override {
      return std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};
    }
  } uhr;
  for (bool fortsetzung : {false, true}) {
    SCOPED_TRACE(fortsetzung);
    test::TempOrdner ordner;
    AppState app(ordner.pfad(), Umgebung{&system_dateisystem(), &system_laufwerke(), &uhr});
    // A run of the layout cut off earlier, resumed by the first card: its start is free again.
    const Entry frueher = lauf("H", "f1", zeit_text(uhr.jetzt()), "frueher");
    if (fortsetzung) app.entries.setzen({frueher});
    std::atomic<bool> halten{true};
    std::atomic<int> gehalten{0};
    std::thread dritter([&] {
      while (halten) {
        {
          auto entries = app.entries.sperren();
          ++gehalten;
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    while (gehalten == 0) std::this_thread::yield();
    Entry a = lauf("H", "f1", "", "a");
    Entry b = lauf("H", "f1", "", "b");
    std::thread erste([&] { log_laufend_eintragen(app, fortsetzung ? &frueher : nullptr, a); });
    std::thread zweite([&] { log_laufend_eintragen(app, nullptr, b); });
    erste.join();
    zweite.join();
    halten = false;
    dritter.join();

    auto entries = app.entries.kopie();
    std::vector<std::string> namen = geraete(app);
    std::ranges::sort(namen);
    EXPECT_EQ(namen, (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(a.started, b.started);
    const std::vector<std::string> sekunden{zeit_text(uhr.jetzt()), zeit_text(uhr.jetzt() + std::chrono::seconds(1))};
    EXPECT_TRUE(std::ranges::is_permutation(std::vector<std::string>{a.started, b.started}, sekunden));
    for (const Entry& e : entries) EXPECT_EQ(e.started, e.device == "a" ? a.started : b.started);

    std::vector<Entry> gelesen = fortsetzung ? std::vector<Entry>{frueher} : std::vector<Entry>{};
    log_journal_anwenden(app.log_pfad(), gelesen, system_dateisystem());
    EXPECT_EQ(gelesen, entries.eintraege());
  }
}

}  // namespace
}  // namespace ovrel
