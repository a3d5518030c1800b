/*
 * Tests the camera commands on an AppState built over a temporary folder. Each test changes the
 * shared registry through sperren() and reads it with kopie(). Where a test checks what was saved,
 * it parses the file at registry_pfad() back with registry_lesen. The cases cover which keys are
 * listed and in what order, how operator names are trimmed and forgotten, that every update saves,
 * that assigning a name restarts the card on another thread, and that a save that failed is caught
 * up by the next one.
 */
#include "app/befehle/kameras.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "app/karten_sicht.h"
#include "config/store_datei.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// Parses the saved registry file. A missing or unreadable file fails the test but returns an empty
// Registry, so the comparison that follows fails instead of crashing.
Registry gespeichert(AppState& app) {
  auto r = registry_lesen(test::lesen(app.registry_pfad()));
  EXPECT_TRUE(r);
  return r ? *r : Registry{};
}

TEST(ListCameras, NamedDevicesSortedByNameThenLabel) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  EXPECT_TRUE(list_cameras(app).empty());
  app.registry.sperren()->labels = {{"k1", "Z"}};
  EXPECT_TRUE(list_cameras(app).empty()) << "a label without a name is not listed";
  // Only keys with an operator are listed, sorted by operator name and then by label. Names
  // compare bytewise here: "A" < "B" < "b" < "Ä", whose UTF-8 lead byte is above ASCII. k3 and k1
  // share "B", so "M label" comes before "Z label".
  app.registry.sperren()->operators = {{"k1", "B"}, {"k2", "A"}, {"k3", "B"}, {"k4", "b"}, {"k5", "Ä"}};
  app.registry.sperren()->labels = {{"k1", "Z label"}, {"k3", "M label"}, {"k4", "A label"}};
  app.registry.sperren()->counters = {{"H/B", 3}};
  // k3 is a recorder key, so its entry has audio true. k9 has no operator and is not listed.
  app.registry.sperren()->rekorder = {"k3", "k9"};
  // A key without a label is listed with the key itself as its label, as k2 and k5 show. The
  // counters play no part in the listing.
  EXPECT_EQ(list_cameras(app), (std::vector<KameraEintrag>{{"k2", "k2", "A"},
                                                           {"k3", "M label", "B", true},
                                                           {"k1", "Z label", "B"},
                                                           {"k4", "A label", "b"},
                                                           {"k5", "k5", "Ä"}}));
  // The first 114 characters cover the first two objects exactly, including the audio field that
  // the initializer lists above leave out.
  EXPECT_EQ(kamera_liste_json(list_cameras(app)).substr(0, 114),
            R"([{"key":"k2","label":"k2","operator":"A","audio":false},{"key":"k3","label":"M label","operator":"B",)"
            R"("audio":true})");
  EXPECT_EQ(kamera_liste_json({}), "[]");
}

TEST(UpdateCamera, TrimsSetsForgetsAndAlwaysSaves) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  app.registry.sperren()->labels = {{"k1", "L"}};
  app.registry.sperren()->counters = {{"H/Ilvy", 4}};

  // The ideographic space U+3000 is trimmed as well as ASCII spaces.
  update_camera(app, "k1", std::string("  Ilvy\u3000"));
  EXPECT_EQ(app.registry.sperren()->operators.at("k1"), "Ilvy");
  EXPECT_EQ(gespeichert(app), app.registry.kopie());

  update_camera(app, "neu", std::string("Cam02"));
  EXPECT_EQ(app.registry.sperren()->operators.at("neu"), "Cam02");

  // A name that is blank after trimming, or no name at all, removes the operator. Labels and
  // counters stay untouched.
  update_camera(app, "k1", std::string(" \t "));
  update_camera(app, "neu", std::nullopt);
  EXPECT_TRUE(app.registry.sperren()->operators.empty());
  EXPECT_EQ(app.registry.sperren()->labels.at("k1"), "L");
  EXPECT_EQ(app.registry.sperren()->counters.at("H/Ilvy"), 4u);
  EXPECT_EQ(gespeichert(app), app.registry.kopie());

  // The file is removed first, so its reappearance proves the save happened.
  std::filesystem::remove(app.registry_pfad());
  update_camera(app, "fehlt", std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(app.registry_pfad())) << "saved even when nothing changed";
}

TEST(AssignOperator, BlankNameChangesNothing) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  bool gestartet = false;
  // The start callback runs only after a name has been accepted.
  auto r = assign_operator(app, "k", " ", "/media/CARD", [&](const std::string&) { gestartet = true; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Please enter a name");
  EXPECT_TRUE(app.registry.sperren()->operators.empty());
  EXPECT_FALSE(std::filesystem::exists(app.registry_pfad()));
  EXPECT_FALSE(gestartet);
}

TEST(AssignOperator, StoresSavesAndStartsTheCardOnItsOwnThread) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  app.registry.sperren()->operators = {{"k", "Alt"}};
  // The card is parked waiting for a name under key k, which is what assign_operator starts again.
  test::karte_setzen(app, "/media/CARD", KartenZustand::wartet_auf_namen, Kartenquelle::Laufwerk, "k");
  std::mutex m;
  std::condition_variable cv;
  std::string volume;
  std::thread::id thread;
  // The callback records its volume and thread under the mutex and wakes the waiting test thread.
  auto r = assign_operator(app, "k", " Ilvy ", "/media/CARD", [&](const std::string& v) {
    std::lock_guard lock(m);
    volume = v;
    thread = std::this_thread::get_id();
    cv.notify_all();
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(app.registry.sperren()->operators.at("k"), "Ilvy");
  EXPECT_EQ(gespeichert(app).operators.at("k"), "Ilvy");
  std::unique_lock lock(m);
  // The card starts on another thread, so the test waits up to 10 s, and the predicate makes a
  // spurious wakeup keep waiting.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !volume.empty(); }));
  EXPECT_EQ(volume, "/media/CARD");
  EXPECT_TRUE(thread != std::this_thread::get_id());
  // assign_operator leaves the running set as it was: the one card set above is still in it.
  EXPECT_EQ(test::laufend(app).size(), 1u) << "the running set is the card flow's business";
}

TEST(RegistrySpeichern, AFailedSaveIsWrittenWithTheNextOne) {
  test::TempOrdner ordner;
  AppState app(ordner.pfad(), system_umgebung());
  registry_speichern(app);
  const auto registry = app.registry_pfad();
  const auto beiseite = registry.parent_path() / "beiseite";
  // Moving the good file aside and putting a directory at its path makes the next save fail.
  std::filesystem::rename(registry, beiseite);
  std::filesystem::create_directories(registry / "x");  // a folder in its place can't be replaced
  update_camera(app, "k", std::string("Ilvy"));
  EXPECT_TRUE(std::filesystem::is_directory(registry));
  std::filesystem::remove_all(registry);
  std::filesystem::rename(beiseite, registry);
  // After the file is restored, this save writes both k and k2, so the change lost by the failed
  // save is not gone.
  update_camera(app, "k2", std::string("Max"));
  EXPECT_EQ(gespeichert(app).operators.size(), 2u);
}

}  // namespace
}  // namespace ovrel
