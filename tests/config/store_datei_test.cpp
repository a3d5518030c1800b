#include "config/store_datei.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "config/config.h"
#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_EQ(ablage.schritte(),
            (std::vector<std::string>{"schreiben config.json.tmp", "ersetzen config.json.tmp config.json",
                                      "ordner_sichern"}));
  EXPECT_EQ(test::lesen(ziel), "{}");
  EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"config.json"});
}

TEST(StoreSpeichern, AFailedSaveLeavesThePreviousFile) {
  test::TempOrdner ordner;
  auto ziel = ordner.datei("log.json", "alt");
  {
    test::FehlerDateisystem ablage;
    ablage.ganz_schreiben_scheitert = true;
    auto r = store_speichern(ziel, "neu neu neu", ablage);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("No space left on device"), std::string::npos);
    EXPECT_EQ(test::lesen(ziel), "alt");
    EXPECT_EQ(ablage.schritte().size(), 1u) << "no rename after a failed write";
  }
  {
    test::FehlerDateisystem ablage;
    ablage.ersetzen_scheitert = true;
    ASSERT_FALSE(store_speichern(ziel, "neu", ablage));
    EXPECT_EQ(test::lesen(ziel), "alt");
    EXPECT_EQ(test::lesen(tmp_pfad(ziel)), "neu");
  }
  ASSERT_TRUE(store_speichern(ziel, "neuer"));
  EXPECT_EQ(test::lesen(ziel), "neuer");
}

TEST(StoreSpeichern, RealFileSystemRefusals) {
  test::TempOrdner ordner;
  auto ziel = ordner.datei("registry.json", "alt");
  fs::create_directory(tmp_pfad(ziel));  // the temporary file can't be created
  EXPECT_FALSE(store_speichern(ziel, "neu"));
  EXPECT_EQ(test::lesen(ziel), "alt");
  fs::remove(tmp_pfad(ziel));
  EXPECT_TRUE(store_speichern(ziel, "neu"));
  EXPECT_EQ(test::lesen(ziel), "neu");
  EXPECT_FALSE(store_speichern(ordner / "fehlt" / "registry.json", "x"));
}

TEST(StoreSpeichern, AFailedFolderFlushIsReported) {
  test::TempOrdner ordner;
  test::FehlerDateisystem ablage;
  ablage.ordner_sichern_scheitert = true;
  auto ziel = ordner / "config.json";
  EXPECT_FALSE(store_speichern(ziel, "{}", ablage));
  EXPECT_EQ(test::lesen(ziel), "{}");
}

TEST(StoreSpeichern, MovesAnUnusableFileAsideBeforeTheFirstSave) {
  test::TempOrdner ordner;
  auto ziel = ordner.datei("log.json", "{kaputt");
  unbrauchbar_vormerken(ziel);
  {
    test::FehlerDateisystem ablage;
    ablage.umbenennen_ohne_ersetzen_scheitert = true;
    EXPECT_FALSE(store_speichern(ziel, "neu", ablage));
    EXPECT_EQ(test::lesen(ziel), "{kaputt") << "never replaced while it can't be kept";
  }
  ASSERT_TRUE(store_speichern(ziel, "neu"));
  EXPECT_EQ(test::lesen(ziel), "neu");
  auto namen = dateinamen(ordner.pfad());
  ASSERT_EQ(namen.size(), 2u);
  EXPECT_EQ(namen[0], "log.json");
  EXPECT_TRUE(namen[1].starts_with("log.json.unreadable-")) << namen[1];
  EXPECT_EQ(test::lesen(ordner / namen[1]), "{kaputt");

  ASSERT_TRUE(store_speichern(ziel, "neuer"));
  EXPECT_EQ(dateinamen(ordner.pfad()).size(), 2u) << "only the first save moves a file aside";
}

TEST(StoreSpeichern, AMarkedButMissingFileIsNoObstacle) {
  test::TempOrdner ordner;
  auto ziel = ordner / "registry.json";
  unbrauchbar_vormerken(ziel);
  ASSERT_TRUE(store_speichern(ziel, "{}"));
  EXPECT_EQ(dateinamen(ordner.pfad()), std::vector<std::string>{"registry.json"});
}

TEST(StoreSpeichern, ConcurrentSavesOfOneFileNeverInterleave) {
  test::TempOrdner ordner;
  auto ziel = ordner / "config.json";
  std::vector<std::string> texte;
  for (char c = 'a'; c < 'e'; ++c) {
    Config cfg;
    cfg.production = std::string(300000, c);
    texte.push_back(config_text(cfg));
  }
  ASSERT_TRUE(store_speichern(ziel, texte[0]));
  std::atomic<bool> fertig = false;
  std::atomic<int> schlecht = 0;
  std::thread leser([&] {
    while (!fertig) {
      std::string jetzt = test::lesen(ziel);
      if (std::find(texte.begin(), texte.end(), jetzt) == texte.end()) ++schlecht;
    }
  });
  std::vector<std::thread> schreiber;
  for (const auto& t : texte)
    schreiber.emplace_back([&] {
      for (int i = 0; i < 15; ++i) config_speichern(*config_lesen(t), ziel);
    });
  for (auto& s : schreiber) s.join();
  fertig = true;
  leser.join();
  EXPECT_EQ(schlecht, 0);
  EXPECT_NE(std::find(texte.begin(), texte.end(), test::lesen(ziel)), texte.end());
}

}  // namespace
}  // namespace ovrel
