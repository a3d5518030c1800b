// Sound sync with an ExifTool that answers past its time limit, as a loaded
// machine makes it. The program's own ExifTool is the one beside it, so each
// sync runs in this test program started again from a link in a folder that
// holds a fake "exiftool/exiftool": while the file "langsam" beside the fake
// names one of a run's arguments, that run answers only after a minute (and
// is ended at its limit); every other run is the real ExifTool's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "aufzeichnung.h"
#include "detect/werkzeuge.h"
#include "log/entry.h"
#include "log/log_datei.h"
#include "platform/prozess.h"
#include "temp_ordner.h"
#include "ton_medien.h"
#include "tonsync/ton_sync.h"

namespace ovrel {
namespace {

// The file beside this program that makes it run one sync instead of its tests.
std::filesystem::path auftrag_datei() { return eigene_programmdatei().parent_path() / "tonsync_auftrag"; }

// With the file "{data folder}\n{card folder}\n{card label}\n{videos
// folder}" beside it, this program runs that card's sync of the production
// "Harbour" over the card log in the data folder, prints each notice on a
// line of its own after "notice: " and ends, before any test.
class SyncLauf : public ::testing::Environment {
 public:
  void SetUp() override {
    std::istringstream zeilen(test::lesen(auftrag_datei()));
    std::string daten, karte, label, videos;
    std::getline(zeilen, daten);
    std::getline(zeilen, karte);
    std::getline(zeilen, label);
    std::getline(zeilen, videos);
    auto log = log_lesen(test::lesen(std::filesystem::path(daten) / "log.json"));
    if (!log) std::_Exit(2);
    Nachgeladen<Logbuch> kartenlog;
    kartenlog.setzen(std::move(log->entries));
    test::Aufzeichnung aufzeichnung;
    ton_sync({kartenlog, std::filesystem::path(daten) / "log.json"}, aufzeichnung, "Harbour", true, karte, label,
             videos, system_dateisystem());
    for (auto& [name, inhalt] : aufzeichnung.ereignisse) {
      auto meldung = inhalt.at("message").get<std::string>();
      if (!meldung.ends_with(" files compared")) std::printf("notice: %s\n", meldung.c_str());
    }
    // Ended at once: the process's own threads (the tools' starter) outlive
    // every object a normal end would destroy.
    std::fflush(stdout);
    std::_Exit(0);
  }
};

[[maybe_unused]] const bool sync_lauf = [] {
  if (std::filesystem::exists(auftrag_datei())) ::testing::AddGlobalTestEnvironment(new SyncLauf);
  return true;
}();

void verlinken(const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  std::filesystem::create_directories(ziel.parent_path());
  std::filesystem::create_hard_link(quelle, ziel);
}

Entry eintrag(const std::filesystem::path& ordner, std::vector<std::string> clips) {
  Entry e;
  e.production = "Harbour";
  e.dest_a = ordner.string();
  e.status = Kartenstatus::verifiziert();
  for (auto& name : clips) e.clips.push_back(Clip{.name = std::move(name), .dauer = 1});
  return e;
}

// One production with a recorder card and two camera cards on its main
// drive, and this program beside the fake ExifTool.
class LangsamesExiftool {
 public:
  LangsamesExiftool() {
    const auto& m = test::ton_medien();
    verlinken(m.rekorder, rekorder / "REC001.WAV");
    for (const auto& clip : {m.versetzt, m.frueher, m.timecode, m.fremd})
      verlinken(clip, kamera / "CLIP" / clip.filename());
    verlinken(m.still, zweite / "CLIP" / m.still.filename());
    programm = programm_ordner / "test_tonsync";
    verlinken(eigene_programmdatei(), programm);
    auto fake = programm_ordner.datei(
        "exiftool/exiftool",
        fmt::format("#!/bin/sh\nmarke=$(cat '{}' 2>/dev/null)\n"
                    "for a; do if [ -n \"$marke\" ] && [ \"$a\" = \"$marke\" ]; then\n"
                    "  exec /usr/bin/perl -e 'sleep 60; exec @ARGV' {} \"$@\"\nfi; done\nexec {} \"$@\"\n",
                    (programm_ordner / "exiftool/langsam").string(), echt(), echt()));
    ::chmod(fake.c_str(), 0755);
  }

  static std::string echt() {
    const char* suchpfad = std::getenv("PATH");
    return exiftool_suchen({}, "/usr/bin/exiftool", suchpfad ? suchpfad : "").programm;
  }

  // Runs of ExifTool with `argument` answer late from now on; none with an empty one.
  void langsam(const std::string& argument) {
    auto datei = programm_ordner / "exiftool/langsam";
    if (argument.empty())
      std::filesystem::remove(datei);
    else
      programm_ordner.datei("exiftool/langsam", argument);
  }

  void log_schreiben(const std::vector<Entry>& eintraege) {
    log_speichern(eintraege, daten / "log.json", system_dateisystem());
  }
  std::vector<Entry> log() {
    auto log = log_lesen(test::lesen(daten / "log.json"));
    EXPECT_TRUE(log.has_value());
    return log ? log->entries : std::vector<Entry>{};
  }
  std::vector<std::string> notizen() {
    std::vector<std::string> aus;
    for (auto& e : log())
      for (auto& c : e.clips) aus.push_back(c.sync);
    return aus;
  }

  // Another fake beside the program: `skript` for the shell; none at all when empty.
  void fake(const std::string& skript) {
    const auto pfad = programm_ordner / "exiftool/exiftool";
    std::filesystem::remove(pfad);
    if (skript.empty()) return;
    programm_ordner.datei("exiftool/exiftool", "#!/bin/sh\n" + skript);
    ::chmod(pfad.c_str(), 0755);
  }

  // The notices of the card's sync, run by the program beside the fake
  // (`ohne_exiftool`: where no ExifTool is installed either).
  std::vector<std::string> sync(const std::filesystem::path& karte, const std::string& label,
                                bool ohne_exiftool = false) {
    programm_ordner.datei("tonsync_auftrag", fmt::format("{}\n{}\n{}\n{}", daten.pfad().string(), karte.string(),
                                                         label, (videos / "Harbour").string()));
    ProzessBefehl befehl{programm.string(), {}};
    if (ohne_exiftool) {
      // No ExifTool at all: in a mount namespace of its own, /usr/bin is a
      // folder of links to every program of the system's but ExifTool (a
      // file left in its place would be there, only not runnable).
      const auto bin = programm_ordner / "ohne_exiftool", system_bin = programm_ordner / "system_bin";
      std::filesystem::create_directories(bin);
      std::filesystem::create_directories(system_bin);
      for (const auto& e : std::filesystem::directory_iterator("/usr/bin")) {
        std::error_code ec;
        if (e.path().filename() != "exiftool")
          std::filesystem::create_symlink(system_bin / e.path().filename(), bin / e.path().filename(), ec);
      }
      befehl = {"unshare",
                {"-m", "/bin/sh", "-c", "mount --bind /usr/bin \"$2\" && mount --bind \"$1\" /usr/bin && exec \"$0\"",
                 programm.string(), bin.string(), system_bin.string()}};
    }
    auto lauf = prozess_ausfuehren(befehl, ProzessGrenzen{std::chrono::minutes(5)});
    EXPECT_TRUE(lauf.has_value()) << lauf.error();
    if (!lauf) return {};
    EXPECT_EQ(lauf->exit_code, 0) << lauf->ausgabe << lauf->fehlerausgabe;
    std::vector<std::string> meldungen;
    std::istringstream zeilen(lauf->ausgabe);
    for (std::string z; std::getline(zeilen, z);)
      if (z.starts_with("notice: ")) meldungen.push_back(z.substr(8));
    return meldungen;
  }

  bool xml_da(const std::string& label) {
    return std::filesystem::exists(videos / "Harbour" / ("Harbour \u2013 Synced \u00b7 " + label + ".xml"));
  }
  bool offen() {
    return std::filesystem::exists(daten / "Tonsync/Offen") && !std::filesystem::is_empty(daten / "Tonsync/Offen");
  }

  test::TempOrdner wurzel, daten, videos, programm_ordner;
  std::filesystem::path rekorder = wurzel / "Harbour/Ton/Ton_Card 01";
  std::filesystem::path kamera = wurzel / "Harbour/Ilvy/Ilvy_Card 01";
  std::filesystem::path zweite = wurzel / "Harbour/Ilvy/Ilvy_Card 02";
  std::filesystem::path programm;
};

// The card's probe, or the probe of the synced XML, answers past ExifTool's
// limit: the sync says so and notes nothing (the clips carry no note without
// their XML, and the earlier card isn't taken as having no media); the next
// card's sync takes it up first and writes its XML and the notes.
TEST(LangsamesExiftoolTonSync, ASyncCutShortIsTakenUpByTheNextCardsSync) {
  auto synced = [](const char* karte, const char* ohne_ton) {
    return fmt::format("Sound sync for {}: 3 clips synced with sound (1 by timecode, 2 by waveform) \u00b7 {} without "
                       "sound \u00b7 XML for Premiere and Resolve in Videos \u203a ovrel",
                       karte, ohne_ton);
  };
  struct Fall {
    const char* name;
    std::string argument;  // of the runs that answer late
    bool rekorder_zuletzt;  // the recorder card's sync is cut short, else the camera card's
    std::string label;
    std::string angezeigt;  // the card as the notices name it
    std::string zu_spaet;
    std::string synced;  // the notice of its sync taken up
  };
  const std::vector<Fall> faelle = {
      // Its files are walked only; the recorder card's, with no record yet, too.
      {"the card's probe", "-DateTimeOriginal", false, "Ilvy Card 01", "Ilvy \u00b7 Card 01", "5 files could not be read in time",
       synced("Ilvy \u00b7 Card 01", "1 clip")},
      // The camera card's record is made in time, the matches found, the XML's probe is late.
      // Taken up, it also finds the next card's clip of the same day, which has no sound.
      {"the synced XML's probe", "-StartTimecode#", true, "Ton Card 01", "Ton \u00b7 Card 01", "3 clips could not be read in time",
       synced("Ton \u00b7 Card 01", "2 clips")},
  };
  std::vector<std::unique_ptr<LangsamesExiftool>> produktionen;
  std::vector<std::future<std::vector<std::string>>> erste;
  // The late runs of both cases wait side by side.
  for (const auto& fall : faelle) {
    auto& p = *produktionen.emplace_back(std::make_unique<LangsamesExiftool>());
    auto kamera =
        eintrag(p.kamera, {"CLIP/A_versetzt.mov", "CLIP/B_frueher.mov", "CLIP/C_timecode.mov", "CLIP/D_fremd.mov"});
    auto rekorder = eintrag(p.rekorder, {"REC001.WAV"});
    p.log_schreiben(fall.rekorder_zuletzt ? std::vector<Entry>{kamera, rekorder}
                                          : std::vector<Entry>{rekorder, kamera});
    p.langsam(fall.argument);
    erste.push_back(std::async(std::launch::async, [&p, &fall] {
      return p.sync(fall.rekorder_zuletzt ? p.rekorder : p.kamera, fall.label);
    }));
  }
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    const auto& fall = faelle[i];
    auto& p = *produktionen[i];
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(erste[i].get(), (std::vector<std::string>{
                                  fmt::format("Syncing sound to picture for {} \u2026", fall.angezeigt),
                                  fmt::format("Sound sync for {}: {}", fall.angezeigt, fall.zu_spaet)}));
    EXPECT_EQ(p.notizen(), std::vector<std::string>(5, ""));
    EXPECT_FALSE(p.xml_da(fall.label));
    EXPECT_TRUE(p.offen());

    // The next camera card, ExifTool in time again.
    p.langsam("");
    auto log = p.log();
    log.push_back(eintrag(p.zweite, {"CLIP/E_still.mov"}));
    p.log_schreiben(log);
    EXPECT_EQ(p.sync(p.zweite, "Ilvy Card 02"),
              (std::vector<std::string>{fmt::format("Syncing sound to picture for {} \u2026", fall.angezeigt), fall.synced,
                                        "Syncing sound to picture for Ilvy \u00b7 Card 02 \u2026",
                                        "Sound sync: no matching clips for Ilvy \u00b7 Card 02 \u00b7 1 clip without sound"}));
    EXPECT_TRUE(p.xml_da(fall.label));
    EXPECT_FALSE(p.xml_da("Ilvy Card 02"));
    EXPECT_FALSE(p.offen());
    std::map<std::string, std::string> notizen;
    for (auto& e : p.log())
      for (auto& c : e.clips) notizen[c.name] = c.sync;
    EXPECT_EQ(notizen, (std::map<std::string, std::string>{
                           {"REC001.WAV", "A_versetzt.mov \u00b7 waveform, B_frueher.mov \u00b7 waveform, "
                                          "C_timecode.mov \u00b7 timecode"},
                           {"CLIP/A_versetzt.mov", "REC001.WAV \u00b7 waveform"},
                           {"CLIP/B_frueher.mov", "REC001.WAV \u00b7 waveform"},
                           {"CLIP/C_timecode.mov", "REC001.WAV \u00b7 timecode"},
                           {"CLIP/D_fremd.mov", ""},
                           {"CLIP/E_still.mov", ""}}));
  }
}

// ExifTool that fails otherwise, or isn't there: the notice names it, not
// the card, and counts the files it left unread. A file its answer left out
// is counted, and the sync kept to be taken up again; nothing is noted
// without its reason.
TEST(LangsamesExiftoolTonSync, EachExiftoolFailureIsNamed) {
  const std::string echt = LangsamesExiftool::echt();
  struct Fall {
    const char* name;
    std::string skript;  // the fake's; empty: none, nor one installed
    std::string meldung;
    bool offen;
  };
  const std::vector<Fall> faelle = {
      {"ends at once", "exit 0\n", "ExifTool gave no readable answer \u2013 5 files not read", false},
      {"prints garbage", "echo \"Can't locate Image/ExifTool.pm\"\n",
       "ExifTool gave no readable answer \u2013 5 files not read", false},
      {"isn't installed", "", "ExifTool isn't installed \u2013 5 files not read", false},
      {"leaves a clip out",
       fmt::format("{} \"$@\" | /usr/bin/python3 -c 'import json, sys; print(json.dumps([o for o in json.load(sys.stdin) "
                   "if not o[\"SourceFile\"].endswith(\"A_versetzt.mov\")]))'\n",
                   echt),
       "1 file could not be read (ExifTool left it out)", true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    LangsamesExiftool p;
    p.log_schreiben({eintrag(p.rekorder, {"REC001.WAV"}),
                     eintrag(p.kamera, {"CLIP/A_versetzt.mov", "CLIP/B_frueher.mov", "CLIP/C_timecode.mov",
                                        "CLIP/D_fremd.mov"})});
    p.fake(fall.skript);
    EXPECT_EQ(p.sync(p.kamera, "Ilvy Card 01", fall.skript.empty()),
              (std::vector<std::string>{"Syncing sound to picture for Ilvy \u00b7 Card 01 \u2026",
                                        "Sound sync for Ilvy \u00b7 Card 01: " + fall.meldung}));
    EXPECT_EQ(p.notizen(), std::vector<std::string>(5, ""));
    EXPECT_FALSE(p.xml_da("Ilvy Card 01"));
    EXPECT_EQ(p.offen(), fall.offen);
  }
}

}  // namespace
}  // namespace ovrel
