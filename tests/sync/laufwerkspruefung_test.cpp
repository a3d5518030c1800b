#include "sync/laufwerkspruefung.h"

#include <gtest/gtest.h>

#include <fstream>

#include "als_niemand.h"
#include "asc_materialien.h"
#include "aufzeichnung.h"
#include "karten_bau.h"
#include "mount_fixture.h"
#include "mhl/mhl_generation.h"
#include "mhl/mhl_lesen.h"
#include "fehler_dateisystem.h"
#include "shell.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The done payload without each card's drive, which depends on the
// machine's temporary folder (AChecksCardsNameTheirDrives looks at it).
json ohne_laufwerk(json fertig) {
  if (fertig.contains("result"))
    for (json& k : fertig["result"]["karten"]) {
      EXPECT_TRUE(k.contains("laufwerk")) << k;
      k.erase("laufwerk");
    }
  return fertig;
}

struct Lauf {
  test::Aufzeichnung ereignisse;
  std::vector<std::pair<std::string, std::string>> mitteilungen;
  MonoZeit uhr{};
  std::chrono::milliseconds schritt{0};  // how far the clock moves per reading

  const test::TestUhr utc{std::chrono::system_clock::time_point{std::chrono::seconds(1'800'000'000)}};

  Pruefauftrag auftrag() {
    Pruefauftrag u{ereignisse};
    u.mitteilen = [this](std::string_view t, std::string_view b) { mitteilungen.emplace_back(t, b); };
    u.version = "0.1.0";
    u.hostname = "studio";
    u.monoton = [this] { return uhr += schritt; };
    return u;
  }
  json pruefen(const fs::path& wurzel) {
    return ohne_laufwerk(laufwerkspruefung(wurzel.string(), test::mit_uhr(utc), auftrag()));
  }
  std::vector<json> laufend() const {
    std::vector<json> aus;
    for (const auto& [name, daten] : ereignisse.ereignisse)
      if (name == "check" && daten["state"] == "running") aus.push_back(daten);
    return aus;
  }
};

json karte_json(const std::string& ordner, std::uint64_t dateien, std::uint64_t ok,
                std::vector<std::string> fehlend = {}, std::vector<std::string> abweichend = {},
                std::vector<std::string> neu = {}, json fehler = nullptr, json hinweis = nullptr,
                std::vector<std::string> unlesbar = {}) {
  return {{"abweichend", abweichend}, {"dateien", dateien}, {"fehlend", fehlend}, {"fehler", fehler},
          {"hinweis", hinweis},       {"neu", neu},         {"ok", ok},           {"ordner", ordner},
          {"unlesbar", unlesbar}};
}

TEST(Laufwerkspruefung, IntactCardGetsAnInPlaceGenerationThatValidates) {
  test::TempOrdner t;
  auto k = t / "P/A001";
  test::karte_anlegen(k, {{"CLIP/a.mov", "aaaa"}, {" take.wav", "bb"}, {"b&c.txt", ""}});
  t.datei("P/A001/extra.txt", "new");
  t.datei("P/A001/.DS_Store", "x");
  t.datei("P/A001/ascmhl/notes.txt", "x");

  Lauf lauf;
  json fertig = lauf.pruefen(t / "P");
  json erwartet = {{"path", (t / "P").string()},
                   {"result", {{"bytes", 6}, {"dateien", 3}, {"karten", {karte_json("A001", 3, 3, {}, {}, {"extra.txt"})}}}},
                   {"state", "done"}};
  EXPECT_EQ(fertig, erwartet);
  ASSERT_FALSE(lauf.ereignisse.ereignisse.empty());
  EXPECT_EQ(lauf.ereignisse.ereignisse.back().first, "check");
  EXPECT_EQ(ohne_laufwerk(lauf.ereignisse.ereignisse.back().second), erwartet);
  EXPECT_EQ(lauf.mitteilungen,
            (std::vector<std::pair<std::string, std::string>>{{"Drive check: all good", "1 card · 3 files · 6 B"}}));

  auto generationen = mhl_generationen(system_dateisystem(), k);
  ASSERT_EQ(generationen.size(), 2u);
  EXPECT_EQ(generationen[1].filename(), "0002_A001_2027-01-15_080000Z.mhl");
  std::string text = test::lesen(generationen[1]);
  EXPECT_NE(text.find("<process>in-place</process>"), std::string::npos);
  EXPECT_NE(text.find("<hostname>studio</hostname>"), std::string::npos);
  EXPECT_NE(text.find("<path size=\"2\" lastmodificationdate=\""), std::string::npos);
  EXPECT_EQ(text.find("action=\"original\""), std::string::npos);
  EXPECT_EQ(text.find("extra.txt"), std::string::npos);
  auto urteil = test::xsd_pruefen(generationen[1], "ASCMHL.xsd");
  EXPECT_EQ(urteil.status, 0) << urteil.text;
  urteil = test::xsd_pruefen(k / "ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd");
  EXPECT_EQ(urteil.status, 0) << urteil.text;

  // The next check still compares with the first generation.
  Lauf zweiter;
  EXPECT_EQ(zweiter.pruefen(t / "P")["result"]["karten"][0]["ok"], 3);
  EXPECT_EQ(mhl_generationen(system_dateisystem(), k).size(), 3u);
}

TEST(Laufwerkspruefung, MissingChangedAndNewFiles) {
  test::TempOrdner t;
  auto k = t / "A001";
  test::karte_anlegen(k, {{"a", "1111"}, {"b", "2222"}, {"c", "3333"}, {"d", "4444"}, {"e", "5"}});
  fs::remove(k / "a");
  std::ofstream(k / "b", std::ios::trunc) << "22222";  // other size
  std::ofstream(k / "c", std::ios::trunc) << "3334";   // same size, other content
  fs::remove(k / "e");
  fs::create_symlink(k / "d", k / "e");                // a link where a file was
  t.datei("A001/z", "neu");

  test::FehlerDateisystem fs_fehler;
  // Has the size, its reads fail on a drive that stays: nothing says it changed.
  fs_fehler.lesen_scheitert(k / "d", 0);
  Lauf lauf;
  json fertig = ohne_laufwerk(laufwerkspruefung(t.pfad().string(), test::mit_uhr(lauf.utc, fs_fehler), lauf.auftrag()));
  EXPECT_EQ(fertig["result"], (json{{"bytes", 9},
                                    {"dateien", 5},
                                    {"karten", {karte_json("A001", 5, 0, {"a"}, {"b", "c", "e"}, {"z"}, nullptr,
                                                           nullptr, {"d"})}}}));
  EXPECT_EQ(mhl_generationen(system_dateisystem(), k).size(), 1u);
  ASSERT_EQ(lauf.mitteilungen.size(), 1u);
  EXPECT_EQ(lauf.mitteilungen[0].first, "Drive check: 1 card with problems");
  EXPECT_EQ(lauf.mitteilungen[0].second, "1 card · 5 files · 9 B");
}

// Events as a check sends them, and the drive unmounted as the check
// begins to read `karte`: the drive pulled between two cards.
struct AbziehenBei : test::Aufzeichnung {
  AbziehenBei(test::TestMount& laufwerk, std::string karte) : laufwerk(laufwerk), karte(std::move(karte)) {}
  void senden(std::string_view name, const json& daten) override {
    if (!abgezogen && name == "check" && daten.value("card", "") == karte) abgezogen = laufwerk.abhaengen();
    test::Aufzeichnung::senden(name, daten);
  }
  test::TestMount& laufwerk;
  std::string karte;
  bool abgezogen = false;
};

// The drive unmounted during its check, its mount folder left behind: the
// cards not read are no finding of missing files on another file system,
// the check says the drive went away, and what it read before stands.
TEST(Laufwerkspruefung, ADriveGoneDuringTheCheckIsNoFindingForTheCardsNotRead) {
  test::TestMount laufwerk(test::Abbild{.label = "BACKUP"});
  ASSERT_TRUE(laufwerk.ok()) << laufwerk.fehler();
  for (const char* karte : {"A001", "A002", "A003"})
    test::karte_anlegen(laufwerk.ziel() / karte, {{"a.mov", "aaaa"}, {"b.mov", "bb"}});
  std::ofstream(laufwerk.ziel() / "A001/b.mov", std::ios::trunc) << "bx";

  Lauf lauf;
  lauf.schritt = std::chrono::seconds(1);  // every report goes out
  AbziehenBei ereignisse(laufwerk, "A002");
  const Pruefauftrag vorlage = lauf.auftrag();
  Pruefauftrag u{ereignisse};
  u.mitteilen = vorlage.mitteilen;
  u.version = vorlage.version;
  u.hostname = vorlage.hostname;
  u.monoton = vorlage.monoton;
  std::vector<std::string> beanstandet, ganz;
  u.beanstandet = [&](const fs::path& o, const Kartenpruefung&) { beanstandet.push_back(o.filename().string()); };
  u.ganz = [&](const fs::path& o, const Kartenpruefung&) { ganz.push_back(o.filename().string()); };
  const json fertig = ohne_laufwerk(laufwerkspruefung(laufwerk.ziel().string(), test::mit_uhr(lauf.utc), u));
  ASSERT_TRUE(ereignisse.abgezogen);

  const std::string weg = "Not read \u2013 BACKUP went away during the check";
  EXPECT_EQ(fertig["result"],
            (json{{"bytes", 6},
                  {"dateien", 2},
                  {"karten", {karte_json("A001", 2, 1, {}, {"b.mov"}), karte_json("A002", 0, 0, {}, {}, {}, weg),
                              karte_json("A003", 0, 0, {}, {}, {}, weg)}},
                  {"verloren", {"BACKUP went away during the check; nothing was recorded for the 2 cards not read. "
                                "Connect it and check again."}}}))
      << fertig;
  EXPECT_EQ(beanstandet, std::vector<std::string>{"A001"});
  EXPECT_TRUE(ganz.empty());
  ASSERT_EQ(lauf.mitteilungen.size(), 1u);
  EXPECT_EQ(lauf.mitteilungen[0].first, "Drive check: BACKUP went away");
  EXPECT_TRUE(lauf.mitteilungen[0].second.starts_with("BACKUP went away during the check;")) << lauf.mitteilungen[0].second;

  // Back again: its cards are read, and nothing was written to them meanwhile.
  ASSERT_TRUE(laufwerk.einhaengen()) << laufwerk.fehler();
  for (const char* karte : {"A002", "A003"})
    EXPECT_EQ(mhl_generationen(system_dateisystem(), laufwerk.ziel() / karte).size(), 1u) << karte;
  Lauf wieder;
  const json zweiter = wieder.pruefen(laufwerk.ziel());
  EXPECT_FALSE(zweiter["result"].contains("verloren")) << zweiter;
  EXPECT_EQ(zweiter["result"]["karten"][1], karte_json("A002", 2, 2)) << zweiter;
  EXPECT_EQ(zweiter["result"]["karten"][2], karte_json("A003", 2, 2)) << zweiter;
}

// Each name once, as the page shows it: a control character as "\xNN" in
// the lists, and a name the ASC MHL can't hold only on the card's note.
TEST(Laufwerkspruefung, NamesWithControlCharactersAreShownEscapedAndOnce) {
  test::TempOrdner t;
  auto k = t / "A001";
  test::karte_anlegen(k, {{"a\tb.mov", "1111"}, {"c.mov", "22"}});
  std::ofstream(k / "c.mov", std::ios::trunc) << "33";
  t.datei("A001/neu\r.txt", "n");
  t.datei("A001/B\x07" "02.MP4", "x");

  Lauf lauf;
  json karte = lauf.pruefen(t.pfad())["result"]["karten"][0];
  EXPECT_EQ(karte, karte_json("A001", 2, 1, {}, {"c.mov"}, {"neu\\x0D.txt"}, nullptr,
                              "not in the ASC MHL, its name can't be recorded: B\\x0702.MP4"));
  fs::remove(k / "a\tb.mov");
  EXPECT_EQ(Lauf{}.pruefen(t.pfad())["result"]["karten"][0]["fehlend"], json::array({"a\\x09b.mov"}));
}

TEST(Laufwerkspruefung, FolderErrorsAndWalkErrors) {
  test::TempOrdner t;
  fs::permissions(t.pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  test::generation_schreiben(t / "A", "0001_A.mhl", "<hash><path size=\"1\">x</path><xxh3>q</xxh3></hash>");
  test::generation_schreiben(t / "B", "0001_B.mhl", "<hash><path size=\"1\">../x</path><xxh3>1</xxh3></hash>");
  t.datei("C/D/x");
  t.datei("E/F/x");
  fs::permissions(t / "C", fs::perms::owner_all);
  fs::permissions(t / "E", fs::perms::owner_all);
  test::karte_anlegen(t / "G", {{"g", "1234"}});
  fs::permissions(t / "G/ascmhl", fs::perms::all);

  Lauf lauf;
  lauf.schritt = std::chrono::milliseconds(1);
  json fertig;
  test::als_niemand([&] { fertig = lauf.pruefen(t.pfad()); });
  auto karten = fertig["result"]["karten"];
  ASSERT_EQ(karten.size(), 5u);
  std::string c = (t / "C").string(), e = (t / "E").string();
  std::string lesefehler = "Folder couldn't be read – cards inside it weren't checked";
  EXPECT_EQ(karten[0], karte_json(c + " (IO error for operation on " + c + ": Permission denied)", 0, 0, {}, {}, {}, lesefehler));
  EXPECT_EQ(karten[1], karte_json(e + " (IO error for operation on " + e + ": Permission denied)", 0, 0, {}, {}, {}, lesefehler));
  EXPECT_EQ(karten[2], karte_json("A", 0, 0, {}, {}, {}, (t / "A/ascmhl/0001_A.mhl").string() + ": invalid digit found in string"));
  EXPECT_EQ(karten[3], karte_json("B", 0, 0, {}, {}, {}, (t / "B/ascmhl/0001_B.mhl").string() + ": unsafe path ../x"));
  EXPECT_EQ(karten[4], karte_json("G", 1, 1));
  EXPECT_EQ(lauf.mitteilungen.back().first, "Drive check: 4 cards with problems");
  EXPECT_EQ(lauf.mitteilungen.back().second, "5 cards · 1 file · 4 B");
}

TEST(Laufwerkspruefung, ReadOnlyHistoryGetsANoteAndNoAllGood) {
  test::TempOrdner t;
  fs::permissions(t.pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  test::karte_anlegen(t / "A001", {{"a", "12"}});
  fs::permissions(t / "A001/ascmhl", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  Lauf lauf;
  json fertig;
  test::als_niemand([&] { fertig = lauf.pruefen(t.pfad()); });
  auto karte = fertig["result"]["karten"][0];
  EXPECT_EQ(karte["ok"], 1);
  EXPECT_EQ(karte["fehler"], nullptr);
  EXPECT_EQ(karte["hinweis"], "ASC MHL history not updated: Permission denied");
  EXPECT_EQ(lauf.mitteilungen.back().first, "Drive check: 1 card with problems");
  EXPECT_EQ(mhl_generationen(system_dateisystem(), t / "A001").size(), 1u);

  // A name the ASC MHL can't hold beside it is a warning; the unwritten history still counts as a problem.
  test::karte_anlegen(t / "A002", {{"b", "34"}});
  std::ofstream(t / "A002" / "steuer\x01.txt") << "x";
  fs::permissions(t / "A002/ascmhl", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  Lauf beides;
  test::als_niemand([&] { fertig = beides.pruefen(t.pfad()); });
  EXPECT_EQ(beides.mitteilungen.back().first, "Drive check: 2 cards with problems") << fertig.dump();
}

// A drive mounted through exfat-fuse whose device this user may not open (not
// root, not in the group disk): its driver reads through the device's cache,
// which can't be emptied, and the check says its reads may come from there.
// Root, who may open the device, reads the same card from its medium. The
// FUSE mount's device number tells the drive from no other mounted there
// later: both checks say so.
TEST(Laufwerkspruefung, AFuseDriveWhoseDeviceCantBeOpenedSaysItsReadsMayComeFromTheCache) {
  test::TestMount ex{test::Abbild{.typ = "exfat", .label = "EX", .megabytes = 32}};
  ASSERT_TRUE(ex.ok()) << ex.fehler();
  fs::permissions(ex.ziel().parent_path(), fs::perms::others_exec, fs::perm_options::add);
  // Larger than one read: hashed on the checking thread, whose user is nobody.
  test::karte_anlegen(ex.ziel() / "A001", {{"CLIP/a.mov", std::string(9 << 20, 'a')}});
  const std::string cache =
      "its reads may come from the cache: the drive's FUSE driver reads through a cache that can't be emptied "
      "without rights to the drive's device \u2013 the kernel's own driver for the drive, or rights to its device "
      "(the group disk), let a check read its medium";

  Lauf niemand;
  json fertig;
  test::als_niemand([&] { fertig = niemand.pruefen(ex.ziel()); });
  auto karte = fertig["result"]["karten"][0];
  EXPECT_EQ(karte["ok"], 1) << karte;
  EXPECT_EQ(karte["hinweis"], cache + " \u00b7 " + std::string(ununterscheidbar_hinweis)) << karte;
  EXPECT_EQ(niemand.mitteilungen.back().first, "Drive check: 1 card with warnings");

  Lauf root;
  fertig = root.pruefen(ex.ziel());
  json sauber = karte_json("A001", 1, 1);
  sauber["hinweis"] = ununterscheidbar_hinweis;
  EXPECT_EQ(fertig["result"]["karten"][0], sauber) << fertig;
  EXPECT_EQ(root.mitteilungen.back().first, "Drive check: 1 card with warnings");
}

// Each card says which drive it was read on, as the program knows its
// drives: the label (else the mount folder's name) and the file system's
// identity, so two drives of one label are told apart; where that identity
// is a device number (a FUSE mount's), the card says it can't be.
TEST(Laufwerkspruefung, AChecksCardsNameTheirDrives) {
  struct Fall {
    const char* name;
    test::TestMount laufwerk;
    std::string anzeige;  // empty: "mnt" and the identity the system gives
  };
  Fall faelle[] = {
      {"labelled", test::TestMount(test::Abbild{.label = "SHUTTLE", .uuid = "1b1b1b1b-0000-4000-8000-000000000001"}),
       "SHUTTLE (UUID 1b1b1b1b-0000-4000-8000-000000000001)"},
      {"same label, another file system",
       test::TestMount(test::Abbild{.label = "SHUTTLE", .uuid = "2b2b2b2b-0000-4000-8000-000000000002"}),
       "SHUTTLE (UUID 2b2b2b2b-0000-4000-8000-000000000002)"},
      {"no label", test::TestMount(test::Abbild{.uuid = "3c3c3c3c-0000-4000-8000-000000000003"}),
       "mnt (UUID 3c3c3c3c-0000-4000-8000-000000000003)"},
      {"tmpfs", test::TestMount(test::Tmpfs{}), ""},
  };
  for (Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.laufwerk.ok()) << f.laufwerk.fehler();
    test::karte_anlegen(f.laufwerk.ziel() / "A001", {{"a.mov", "aaaa"}});
    const PruefLaufwerk gelesen = pruef_laufwerk(f.laufwerk.ziel() / "A001", system_laufwerke());
    const std::string id = system_laufwerke().dateisystem(f.laufwerk.ziel())->id;
    EXPECT_EQ(gelesen.id, id);
    if (f.anzeige.empty()) {
      EXPECT_TRUE(gelesen.anzeige.starts_with("mnt (")) << gelesen.anzeige;
      EXPECT_FALSE(gelesen.anzeige.starts_with("mnt (UUID")) << gelesen.anzeige;
    } else {
      EXPECT_EQ(gelesen.anzeige, f.anzeige);
    }
    Lauf lauf;
    const json fertig = laufwerkspruefung(f.laufwerk.ziel().string(), test::mit_uhr(lauf.utc), lauf.auftrag());
    EXPECT_EQ(fertig["result"]["karten"][0]["laufwerk"], gelesen.anzeige) << fertig;
    // A device number the next such mount gets can't tell it apart: the
    // check says so.
    if (laufwerk_unterscheidbar(id)) EXPECT_TRUE(fertig["result"]["karten"][0]["hinweis"].is_null()) << fertig;
    else EXPECT_EQ(fertig["result"]["karten"][0]["hinweis"], ununterscheidbar_hinweis) << fertig;
  }
}

TEST(Laufwerkspruefung, ProgressReports) {
  test::TempOrdner t;
  test::karte_anlegen(t / "A", {{"a", "12"}, {"b", "34"}});
  test::karte_anlegen(t / "B", {{"c", "5678"}});
  {
    // A clock that moves 1 s per reading: every report goes out.
    Lauf lauf;
    lauf.schritt = std::chrono::seconds(1);
    lauf.pruefen(t.pfad());
    std::vector<json> erwartet = {
        {{"card", "A"}, {"progress", 0.0}, {"state", "running"}},
        {{"card", "A"}, {"progress", 0.25}, {"state", "running"}},
        {{"card", "A"}, {"progress", 0.5}, {"state", "running"}},
        {{"card", "B"}, {"progress", 0.5}, {"state", "running"}},
        {{"card", "B"}, {"progress", 1.0}, {"state", "running"}},
        {{"card", ""}, {"progress", 1.0}, {"state", "running"}},
    };
    EXPECT_EQ(lauf.laufend(), erwartet);
  }
  {
    // A clock that stands still: only the first report, then the result.
    Lauf lauf;
    lauf.pruefen(t.pfad());
    EXPECT_EQ(lauf.laufend().size(), 1u);
    EXPECT_EQ(lauf.ereignisse.ereignisse.back().second["state"], "done");
  }
}

TEST(Laufwerkspruefung, NothingLeftToCheck) {
  test::TempOrdner t;
  Lauf lauf;
  json fertig = lauf.pruefen(t.pfad());
  EXPECT_EQ(fertig["result"], (json{{"bytes", 0}, {"dateien", 0}, {"karten", json::array()}}));
  EXPECT_EQ(lauf.laufend(), (std::vector<json>{{{"card", ""}, {"progress", 0.0}, {"state", "running"}}}));
  EXPECT_EQ(lauf.mitteilungen.back(), (std::pair<std::string, std::string>{"Drive check: all good", "0 cards · 0 files · 0 B"}));
}

TEST(Laufwerkspruefung, ReportIntervalAndDisplayNames) {
  test::Aufzeichnung e;
  MonoZeit null{};
  MonoZeit letzte = null;
  pruefung_melden(letzte, null + std::chrono::milliseconds(199), e, 1, 2, "x");
  EXPECT_TRUE(e.ereignisse.empty());
  pruefung_melden(letzte, null + std::chrono::milliseconds(200), e, 1, 2, "x");
  EXPECT_EQ(e.ereignisse.size(), 1u);
  EXPECT_EQ(letzte, null + std::chrono::milliseconds(200));
  letzte = null + std::chrono::seconds(5);  // in the future: counts as no time passed
  pruefung_melden(letzte, null + std::chrono::seconds(1), e, 1, 2, "x");
  EXPECT_EQ(e.ereignisse.size(), 1u);

  EXPECT_EQ(pruef_anzeige("/m/P", "/m/P/A/B"), "A/B");
  EXPECT_EQ(pruef_anzeige("/m/P", "/m/P"), "P");
  EXPECT_EQ(pruef_anzeige("/m/P/", "/m/P/"), "P");
  EXPECT_EQ(pruef_anzeige("/", "/"), "/");
  EXPECT_EQ(pruef_anzeige("/m/P", "/m/..P/A"), "/m/..P/A");
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

// A history the ASC's reference tool wrote is checked, and the tool still
// accepts the folder after the check's generation.
TEST(Laufwerkspruefung, HistoryOfTheReferenceTool) {
  OVREL_MATERIALIEN_NOETIG();
  const fs::path werkzeug = test::materialien_ordner() / "ascmhl-ref";
  test::TempOrdner t;
  t.datei("A001/CLIPS/A001C001.MOV", std::string(5000, 'a'));
  t.datei("A001/ton.wav", "bb");
  auto aufruf = [&](const std::string& befehl) {
    return test::ausfuehren("cd " + test::shell_wort(werkzeug.string()) + " && " + befehl + " " +
                            test::shell_wort((t / "A001").string()));
  };
  auto erzeugt = aufruf("./ascmhl create -h xxh3 -h md5");
  ASSERT_EQ(erzeugt.status, 0) << erzeugt.text;
  t.datei("A001/neu.txt", "n");

  Lauf lauf;
  json fertig = lauf.pruefen(t.pfad());
  EXPECT_EQ(fertig["result"]["karten"][0], karte_json("A001", 2, 2, {}, {}, {"neu.txt"}));
  ASSERT_EQ(mhl_generationen(system_dateisystem(), t / "A001").size(), 2u);
  fs::remove(t / "A001/neu.txt");

  auto pruefung = aufruf("./ascmhl-debug verify");
  EXPECT_EQ(pruefung.status, 0) << pruefung.text;
  auto info = aufruf("./ascmhl info -v");
  EXPECT_EQ(info.status, 0) << info.text;
  EXPECT_NE(info.text.find("in-place"), std::string::npos) << info.text;
}

}  // namespace
}  // namespace ovrel
