/*
 * Tests store_speichern, which saves a text by writing it to its own temporary file next to the
 * target, renaming that over the target and then flushing the folder. A recording file system
 * records each step and can be told to fail any of them, so each failure can be checked to leave
 * the previous file and no leftovers. Files marked unusable, and files read only in part, are kept
 * under a second name by the first save only. Saves from several threads or processes at once must
 * each land whole, with readers never seeing a mix.
 */
#include "config/store_datei.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "config/config.h"
#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// A set sorts the names, so folder contents compare independently of directory order.
std::vector<std::string> dateinamen(const fs::path& ordner) {
  std::set<std::string> namen;
  for (const auto& e : fs::directory_iterator(ordner)) namen.insert(e.path().filename().string());
  return {namen.begin(), namen.end()};
}

TEST(TmpPfad, ReplacesTheLastExtension) {
  struct Fall {
    const char* ein;
    const char* aus;
  };
  // tmp_pfad replaces only the last extension with ".json.tmp", as in "a.b.c" to "a.b.json.tmp". A
  // name without one, including ".profile", gets ".json.tmp" appended, and dots in folder names
  // don't count.
  const Fall faelle[] = {
      {"/data/config.json", "/data/config.json.tmp"},
      {"/data/log.json", "/data/log.json.tmp"},
      {"/data/settings", "/data/settings.json.tmp"},
      {"/data/.profile", "/data/.profile.json.tmp"},
      {"/data/a.b.c", "/data/a.b.json.tmp"},
      {"/da.ta/x", "/da.ta/x.json.tmp"},
      {"registry.json", "registry.json.tmp"},
  };
  for (const auto& f : faelle) EXPECT_EQ(tmp_pfad(f.ein), fs::path(f.aus)) << f.ein;
}

TEST(StoreSpeichern, WritesThenRenamesThenFlushesTheFolder) {
  test::TempOrdner ordner;
  test::FehlerDateisystem ablage;
  auto ziel = ordner / "config.json";
  ASSERT_TRUE(store_speichern(ziel, "{}", ablage));
  auto schritte = ablage.schritte();
  // Write, replace, flush: exactly three steps for a save that succeeds.
  ASSERT_EQ(schritte.size(), 3u);
  const std::string neu = "neu_schreiben config.json.tmp.";
  ASSERT_TRUE(schritte[0].starts_with(neu)) << schritte[0];
  // The start offset is the length of "neu_schreiben " (the step name and a space), so temp holds
  // the temporary file name alone.
  const std::string temp = schritte[0].substr(neu.size() - std::string("config.json.tmp.").size());
  // The temporary name is the tmp_pfad name, a dot, and 12 more characters.
  EXPECT_EQ(temp.size(), std::string("config.json.tmp.").size() + 12) << temp;
  EXPECT_EQ(schritte[1], "ersetzen " + temp + " config.json");
  EXPECT_EQ(schritte[2], "ordner_sichern");
  EXPECT_EQ(test::lesen(ziel), "{}");
  // No temporary file is left after a successful save.
  EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"config.json"});

  ASSERT_TRUE(store_speichern(ziel, "{ }", ablage));
  // Step 3 is the second save's first step, the write of its temporary file.
  EXPECT_NE(ablage.schritte()[3], schritte[0]) << "every save has a temporary file of its own";
}

TEST(StoreSpeichern, AFailedSaveLeavesThePreviousFile) {
  test::TempOrdner ordner;
  auto ziel = ordner.datei("log.json", "alt");
  {
    test::FehlerDateisystem ablage;
    // The save fails at the write, and its error carries the system message text.
    ablage.neu_schreiben_scheitert = true;
    auto r = store_speichern(ziel, "neu neu neu", ablage);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("No space left on device"), std::string::npos);
    EXPECT_EQ(test::lesen(ziel), "alt");
    // Only the failed write was recorded: nothing follows it.
    EXPECT_EQ(ablage.schritte().size(), 1u) << "no rename after a failed write";
  }
  {
    test::FehlerDateisystem ablage;
    // A failed rename keeps the old content and removes the temporary file written just before.
    ablage.ersetzen_scheitert = true;
    ASSERT_FALSE(store_speichern(ziel, "neu", ablage));
    EXPECT_EQ(test::lesen(ziel), "alt");
    EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"log.json"})
        << "the temporary file of a failed save is removed";
  }
  // After the injected failures, a save on the real file system succeeds.
  ASSERT_TRUE(store_speichern(ziel, "neuer", system_dateisystem()));
  EXPECT_EQ(test::lesen(ziel), "neuer");
}

TEST(StoreSpeichern, RealFileSystemRefusals) {
  test::TempOrdner ordner;
  auto ziel = ordner.datei("registry.json", "alt");
  // Whatever an earlier save left under the temporary stem is no obstacle.
  fs::create_directory(tmp_pfad(ziel));
  EXPECT_TRUE(store_speichern(ziel, "neu", system_dateisystem()));
  EXPECT_EQ(test::lesen(ziel), "neu");
  fs::remove(tmp_pfad(ziel));
  // A folder where the store should be can't be replaced.
  auto blockiert = ordner / "config.json";
  // Creating "config.json/x" makes config.json a folder; the save fails and leaves no temporary
  // file beside it.
  ordner.datei("config.json/x");
  EXPECT_FALSE(store_speichern(blockiert, "x", system_dateisystem()));
  EXPECT_EQ(dateinamen(ordner.pfad()), (std::vector<std::string>{"config.json", "registry.json"}));
  // A missing parent folder makes the save fail; it isn't created.
  EXPECT_FALSE(store_speichern(ordner / "fehlt" / "registry.json", "x", system_dateisystem()));
}

TEST(StoreSpeichern, AFailedFolderFlushIsReported) {
  test::TempOrdner ordner;
  test::FehlerDateisystem ablage;
  // The target already holds the new text, yet the failed flush makes the save report failure.
  ablage.ordner_sichern_scheitert = true;
  auto ziel = ordner / "config.json";
  EXPECT_FALSE(store_speichern(ziel, "{}", ablage));
  EXPECT_EQ(test::lesen(ziel), "{}");
}

TEST(StoreSpeichern, MovesAnUnusableFileAsideBeforeTheFirstSave) {
  test::TempOrdner ordner;
  auto ziel = ordner.datei("log.json", "{kaputt");
  // Marking the file makes the next save first move it aside under a "log.json.unreadable-" name.
  unbrauchbar_vormerken(ziel);
  {
    test::FehlerDateisystem ablage;
    // If the move aside fails, the save fails before replacing anything.
    ablage.umbenennen_ohne_ersetzen_scheitert = true;
    EXPECT_FALSE(store_speichern(ziel, "neu", ablage));
    EXPECT_EQ(test::lesen(ziel), "{kaputt") << "never replaced while it can't be kept";
  }
  ASSERT_TRUE(store_speichern(ziel, "neu", system_dateisystem()));
  EXPECT_EQ(test::lesen(ziel), "neu");
  auto namen = dateinamen(ordner.pfad());
  ASSERT_EQ(namen.size(), 2u);
  EXPECT_EQ(namen[0], "log.json");
  // "log.json" is a prefix of the moved name, so it sorts first.
  EXPECT_TRUE(namen[1].starts_with("log.json.unreadable-")) << namen[1];
  EXPECT_EQ(test::lesen(ordner / namen[1]), "{kaputt");

  ASSERT_TRUE(store_speichern(ziel, "neuer", system_dateisystem()));
  EXPECT_EQ(dateinamen(ordner.pfad()).size(), 2u) << "only the first save moves a file aside";
}

// A file read only in part is kept as it was before the first save replaces
// it: by a second name, or, where the file system has no hard links, by a
// copy; where neither can be made, it isn't replaced. It stays in place
// meanwhile, and only the first save keeps it.
TEST(StoreSpeichern, KeepsTheOriginalOfAFileReadInPartBeforeTheFirstSave) {
  // Runs once with hard links working and once with linking failing, where the original must be
  // copied instead.
  for (bool verknuepfbar : {true, false}) {
    SCOPED_TRACE(verknuepfbar ? "hard link" : "copy");
    test::TempOrdner ordner;
    auto ziel = ordner.datei("log.json", "{\"entries\":[{\"files\":-1}]}");
    // The returned path is where the original will be kept: the same folder, with a
    // "log.json.original-" name.
    const auto original = original_vormerken(ziel);
    EXPECT_TRUE(original.filename().string().starts_with("log.json.original-")) << original;
    EXPECT_EQ(original.parent_path(), ordner.pfad());
    {
      test::FehlerDateisystem ablage;
      // Linking and writing the copy both fail, so the original can't be kept and the save
      // refuses.
      ablage.verknuepfen_scheitert = true;
      ablage.schreiben_scheitert(original, 0);
      EXPECT_FALSE(store_speichern(ziel, "neu", ablage));
      EXPECT_EQ(test::lesen(ziel), "{\"entries\":[{\"files\":-1}]}") << "never replaced while it can't be kept";
      EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"log.json"});
    }
    test::FehlerDateisystem ablage;
    ablage.verknuepfen_scheitert = !verknuepfbar;
    ASSERT_TRUE(store_speichern(ziel, "neu", ablage));
    EXPECT_EQ(test::lesen(ziel), "neu");
    EXPECT_EQ(dateinamen(ordner.pfad()), (std::vector<std::string>{"log.json", original.filename().string()}));
    EXPECT_EQ(test::lesen(original), "{\"entries\":[{\"files\":-1}]}");
    ASSERT_TRUE(store_speichern(ziel, "neuer", system_dateisystem()));
    EXPECT_EQ(test::lesen(original), "{\"entries\":[{\"files\":-1}]}");
    EXPECT_EQ(dateinamen(ordner.pfad()).size(), 2u) << "only the first save keeps it";
    // Kept by hand before a removal, too; a missing file is no obstacle.
    original_vormerken(ziel);
    ASSERT_TRUE(original_behalten(ziel, system_dateisystem()));
    EXPECT_EQ(dateinamen(ordner.pfad()).size(), 3u);
    fs::remove(ziel);
    original_vormerken(ziel);
    // With log.json removed there is nothing to keep; the call still succeeds and the two
    // originals remain.
    EXPECT_TRUE(original_behalten(ziel, system_dateisystem()));
    EXPECT_EQ(dateinamen(ordner.pfad()).size(), 2u);
  }
}

TEST(StoreSpeichern, AMarkedButMissingFileIsNoObstacle) {
  test::TempOrdner ordner;
  auto ziel = ordner / "registry.json";
  // The marked file doesn't exist, so nothing is moved aside.
  unbrauchbar_vormerken(ziel);
  ASSERT_TRUE(store_speichern(ziel, "{}", system_dateisystem()));
  EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"registry.json"});
}

TEST(StoreSpeichern, ConcurrentSavesOfOneFileNeverInterleave) {
  test::TempOrdner ordner;
  auto ziel = ordner / "config.json";
  std::vector<std::string> texte;
  // Four texts of 300000 equal characters each, large enough that a torn or partly written file
  // would show.
  for (char c = 'a'; c < 'e'; ++c) {
    Config cfg;
    cfg.production = std::string(300000, c);
    texte.push_back(config_text(cfg));
  }
  ASSERT_TRUE(store_speichern(ziel, texte[0], system_dateisystem()));
  std::atomic<bool> fertig = false;
  std::atomic<int> schlecht = 0;
  // Reads until the writers finish, counting every content that is none of the whole texts.
  std::thread leser([&] {
    while (!fertig) {
      std::string jetzt = test::lesen(ziel);
      if (std::find(texte.begin(), texte.end(), jetzt) == texte.end()) ++schlecht;
    }
  });
  std::vector<std::thread> schreiber;
  for (const auto& t : texte)
    schreiber.emplace_back([&] {
      // Each writer saves its text 15 times through a parse and config_speichern, racing the other
      // three.
      for (int i = 0; i < 15; ++i) config_speichern(*config_lesen(t), ziel, system_dateisystem());
    });
  for (auto& s : schreiber) s.join();
  fertig = true;
  leser.join();
  EXPECT_EQ(schlecht, 0);
  // The file ends as one of the whole texts.
  EXPECT_NE(std::find(texte.begin(), texte.end(), test::lesen(ziel)), texte.end());
}

// Two processes (the program started twice, or a helper next to it) save
// one store at once: each save must land whole, none may fail.
TEST(StoreSpeichern, TwoProcessesSavingOneStore) {
  test::TempOrdner ordner;
  auto ziel = ordner / "log.json";
  // The two texts differ in length and letter, so a mix or a truncated file matches neither.
  const std::array<std::string, 2> texte = {std::string(200000, 'a'), std::string(100000, 'b')};
  ASSERT_TRUE(store_speichern(ziel, texte[0], system_dateisystem()));
  std::vector<pid_t> kinder;
  for (const auto& text : texte) {
    // Each child saves 60 times and leaves through _exit, which skips the exit handlers and stream
    // flushing inherited from the test process; any failed save makes exit status 1.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int fehler = 0;
      for (int i = 0; i < 60; ++i)
        if (!store_speichern(ziel, text, system_dateisystem())) ++fehler;
      ::_exit(fehler > 0 ? 1 : 0);
    }
    kinder.push_back(pid);
  }
  int schlecht = 0;
  // The parent reads 300 times while the children save.
  for (int i = 0; i < 300; ++i) {
    std::string jetzt = test::lesen(ziel);
    if (jetzt != texte[0] && jetzt != texte[1]) ++schlecht;
  }
  for (pid_t pid : kinder) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed in process " << pid;
  }
  EXPECT_EQ(schlecht, 0) << "a reader saw a torn store";
  // No temporary file from either process remains.
  EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"log.json"});
}

}  // namespace
}  // namespace ovrel
