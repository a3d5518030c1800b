#include "app/hintergrund.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>

#include "temp_ordner.h"
#include "test_anwendung.h"

namespace ovrel {
namespace {

TEST(Hintergrund, StartsTheWorkersInOrderWithTheStateAndTheJobChannel) {
  test::TempOrdner ordner;
  test::TestAnwendung anwendung;
  std::mutex mutex;
  std::vector<std::string> gestartet;
  std::latch fertig(3);
  std::shared_ptr<FrameioKanal> empfangen;
  std::latch abgleich_darf(1);
  Hintergrund h;
  h.frameio_worker = [&](std::shared_ptr<AppState> app, Anwendung& a, std::shared_ptr<FrameioKanal> kanal) {
    EXPECT_EQ(&a, &anwendung);
    EXPECT_EQ(app->frameio_auftraege.kopie(), kanal);
    {
      std::lock_guard lock(mutex);
      gestartet.push_back("frameio");
      empfangen = kanal;
    }
    abgleich_darf.count_down();
    fertig.count_down();
  };
  h.abgleich = [&](std::shared_ptr<AppState>, Anwendung&) {
    abgleich_darf.wait();
    {
      std::lock_guard lock(mutex);
      gestartet.push_back("abgleich");
    }
    fertig.count_down();
    throw std::runtime_error("a body that throws ends only its own thread");
  };
  h.laufwerke_beobachten = [&](std::shared_ptr<AppState>, Anwendung&) { fertig.count_down(); };

  auto app = programm_einrichten(ordner / "data", anwendung, h);
  ASSERT_TRUE(app) << app.error();
  fertig.wait();
  EXPECT_EQ(gestartet, (std::vector<std::string>{"frameio", "abgleich"}));
  ASSERT_TRUE(empfangen);
  EXPECT_TRUE(empfangen->senden(FrameioAuftrag{.titel = "A001"}));
  EXPECT_EQ(empfangen->empfangen()->titel, "A001");
  EXPECT_TRUE(std::filesystem::is_empty(ordner / "data")) << "the start writes no store";
}

TEST(Hintergrund, BodiesNotBuiltAreThreadsThatEndAtOnce) {
  test::TempOrdner ordner;
  test::TestAnwendung anwendung;
  auto app = programm_einrichten(ordner / "data", anwendung, Hintergrund{});
  ASSERT_TRUE(app);
  EXPECT_TRUE((*app)->frameio_auftraege.kopie());
  EXPECT_FALSE(programm_einrichten(ordner.datei("file", "x"), anwendung, Hintergrund{}));
}

}  // namespace
}  // namespace ovrel
