#include "app/kartenfluss/log_eintragen.h"

#include <gtest/gtest.h>

#include "config/store_datei.h"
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

}  // namespace
}  // namespace ovrel
