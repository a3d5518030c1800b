#include "app/kartenfluss/karten_hooks.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "app/app_state.h"
#include "app/dienste/ton_sync_dienst.h"
#include "app/test_anwendung.h"
#include "aufzeichnung.h"
#include "temp_ordner.h"
#include "tonsync/ton_medien.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// The program hands the sound sync to its background work, which runs after
// the card's run has ended: the job keeps the state and its values, and its
// notices reach the window, not the run's own sink that is gone by then.
TEST(KartenHooks, TheSoundSyncJobOwnsWhatItUsesOnceTheCardRunHasEnded) {
  const test::TonMedien& m = test::ton_medien();
  test::TempOrdner o;
  // A card holding the recorder's file and a clip with timecode from it.
  const auto karte = o / "Film/Harbour/A_Card 01";
  std::filesystem::create_directories(karte);
  std::filesystem::copy_file(m.rekorder, karte / "REC001.WAV");
  std::filesystem::copy_file(m.timecode, karte / "C_timecode.mov");

  test::TestAnwendung fenster;
  auto app = std::make_shared<AppState>(o / "daten", system_umgebung());
  std::weak_ptr<AppState> schwach = app;
  // The background sync is held busy until the card's run is gone.
  std::promise<void> los;
  std::shared_future<void> frei = los.get_future().share();
  ton_sync_dienst().einreihen([frei](std::stop_token) { frei.wait(); });
  {
    KartenHooks hooks = karten_hooks_fuer(app, fenster);
    ASSERT_TRUE(hooks.ton_sync);
    auto lauf_ereignisse = std::make_unique<test::Aufzeichnung>();
    Config c;
    c.production = "Harbour";
    c.schnitt_xml = false;  // the synced XML would go to the user's Videos folder
    hooks.ton_sync(*app, *lauf_ereignisse, c, karte, "A Card 01", std::make_shared<Werkzeugsperre>());
    EXPECT_TRUE(lauf_ereignisse->ereignisse.empty());
    c.production = "changed after the hand-over";
  }  // the run's sink, its hooks and its settings end here
  app.reset();
  EXPECT_FALSE(schwach.expired()) << "the queued job shares the state";
  los.set_value();
  ASSERT_TRUE(ton_sync_dienst().abwarten(120s));

  std::vector<std::string> notices;
  for (const auto& [name, daten] : fenster.aufzeichnung.ereignisse)
    if (name == "notice") notices.push_back(daten.value("message", ""));
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.front(), "Syncing sound to picture for A \u00b7 Card 01 \u2026");
  EXPECT_TRUE(notices.back().starts_with("Sound sync for A \u00b7 Card 01: 1 clip synced with sound")) << notices.back();
}

}  // namespace
}  // namespace ovrel
