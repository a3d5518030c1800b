/*
 * Tests the card log's readers and writers. log_lesen reads a whole log strictly. It can also
 * return, as views into the input, each entry's text as it stands in the file, and with a list of
 * Ungelesen it reads leniently, dropping only the fields that fail. log_text writes the indented
 * file form, entry_json_kompakt the one-line form and entry_json_seite the page's form.
 * LogStueckleser reads a log fed to it in pieces and answers only for the usual layout. The tests
 * build entries from the fixture log, from the required members in pflicht, or from
 * voller_eintrag, and compare what is written with the helper test::python_json.
 */
#include "log/entry.h"

#include <gtest/gtest.h>

#include <map>

#include "log_lauf.h"
#include "python_json.h"
#include "temp_ordner.h"
#include "unlesbare_felder.h"

using namespace std::string_literals;

namespace ovrel {
namespace {

// OVREL_SOURCE_DIR has to be defined by the build for the fixture to be found.
const std::string fixture_pfad = std::string(OVREL_SOURCE_DIR) + "/tests/log/fixtures/log.json";

// Every member an entry requires, without braces and with no trailing comma, so extra members are
// appended starting with a comma.
const std::string pflicht =
    R"("production":"H","fingerprint":"f","operator":"o","device":"d","card_no":1,"folder":"x",)"
    R"("dest_a":"/a","dest_b":"","files":0,"bytes":0,"status":"Laeuft","started":"s","finished":"")";

std::expected<Log, std::string> ein_eintrag(const std::string& mitglieder) {
  return log_lesen(R"({"entries":[{)" + mitglieder + "}]}");
}

// Writing the entries read from the fixture must give back its exact bytes, so any change to
// spacing, key order or number form breaks this test.
TEST(LogLesen, FixtureRoundTripsByteForByte) {
  std::string text = test::lesen(fixture_pfad);
  auto log = log_lesen(text);
  ASSERT_TRUE(log) << log.error();
  ASSERT_EQ(log->entries.size(), 3u);
  const Entry& e = log->entries[0];
  EXPECT_EQ(e.kameramann, "Ilvy");
  // The largest u64 file count survives reading, and later the largest u32 card number does too.
  EXPECT_EQ(e.files, 18446744073709551615u);
  EXPECT_EQ(e.status, Kartenstatus::verifiziert());
  EXPECT_EQ(e.clips.size(), 3u);
  EXPECT_EQ(e.clips[1].fps, 23.976);
  EXPECT_TRUE(e.sha256);
  EXPECT_EQ(log->entries[1].status.art, Kartenstatus::Art::Fehler);
  EXPECT_EQ(log->entries[2].card_no, 4294967295u);
  EXPECT_EQ(log_text(log->entries), text);
}

TEST(LogLesen, AbsentOptionalKeysTakeDefaults) {
  auto log = ein_eintrag(pflicht);
  ASSERT_TRUE(log) << log.error();
  const Entry& e = log->entries.at(0);
  EXPECT_TRUE(e.probe.empty() && e.backups.empty() && e.clips.empty() && e.pruefsummen.empty());
  EXPECT_FALSE(e.sha256);
  // An explicit empty probe is accepted.
  EXPECT_TRUE(ein_eintrag(pflicht + R"(,"probe":"")"));
  // Unknown keys are ignored, even one that differs from a known key only in case, and the entry
  // equals the one read without them.
  auto mit_fremdem = ein_eintrag(pflicht + R"(,"karten":{"x":[1,null]},"Operator":5)");
  ASSERT_TRUE(mit_fremdem);
  EXPECT_EQ(*mit_fremdem, *log);
}

TEST(LogLesen, BadInputsGiveTheirTexts) {
  const std::string status_varianten = "expected one of `Laeuft`, `Verifiziert`, `Fehler`";
  struct Fall {
    std::string text;
    std::string fehler;  // empty: any error
  };
  auto mit = [](const std::string& extra) { return R"({"entries":[{)" + pflicht + extra + "}]}"; };
  // Removing 12 characters drops exactly "dest_b":"" and its comma, which leaves only that one
  // member out.
  std::string ohne_dest_b = pflicht;
  ohne_dest_b.erase(ohne_dest_b.find(R"("dest_b":"",)"), 12);
  // Errors are reported for the first member that fails, in text order, before any missing-field
  // check. That is why the short entries below report their one bad value. A number beyond u64 is
  // read as a float and shown that way. A bare "Fehler" fails because that variant needs a
  // message. Trailing text, a leading BOM and a trailing NUL also fail the file.
  const Fall faelle[] = {
      {R"({"entries":[{)" + ohne_dest_b + "}]}", "missing field `dest_b`"},
      {R"({"entries":[{"production":"H"}]})", "missing field `fingerprint`"},
      {mit(R"(,"probe":null)"), "invalid type: null, expected a string"},
      {mit(R"(,"files":1)"), "duplicate field `files`"},
      {mit(R"(,"probe":"a","probe":"a")"), "duplicate field `probe`"},
      {mit(R"(,"status":"Laeuft")"), "duplicate field `status`"},
      {R"({"entries":[{"card_no":4294967296,)" + pflicht.substr(pflicht.find("\"folder\"")) + "}]}",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"entries":[{"card_no":-1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"entries":[{"card_no":1.0}]})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"entries":[{"files":-5}]})", "invalid value: integer `-5`, expected u64"},
      {R"({"entries":[{"bytes":18446744073709551616}]})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"({"entries":[{"status":"Running"}]})", "unknown variant `Running`, " + status_varianten},
      {R"({"entries":[{"status":"Fehler"}]})", "invalid type: unit variant, expected newtype variant"},
      {R"({"entries":[{"status":{"Fehler":null}}]})", "invalid type: null, expected a string"},
      {R"({"entries":[{"status":{"Kaputt":"x"}}]})", "unknown variant `Kaputt`, " + status_varianten},
      {R"({"entries":[{"status":{}}]})", ""},
      {R"({"entries":[{"status":{"Fehler":"a","x":1}}]})", ""},
      {R"({"entries":[{"status":{"Laeuft":null}}]})", ""},
      {R"({"entries":[{"status":null}]})", ""},
      {R"({"entries":[{"clips":null}]})", "invalid type: null, expected a sequence"},
      {R"({"entries":[{"backups":["a",1]}]})", "invalid type: integer `1`, expected a string"},
      {R"({"entries":[{"sha256":"true"}]})", "invalid type: string \"true\", expected a boolean"},
      {R"({"entries":[{"pruefsummen":["sha3"]}]})",
       "unknown variant `sha3`, expected one of `md5`, `sha1`, `sha256`, `sha512`, `xxh32`, `xxh64`, "
       "`xxh128`, `c4`"},
      {R"({"entries":[7]})", "invalid type: integer `7`, expected struct Entry"},
      {R"({"entries":{}})", "invalid type: map, expected a sequence"},
      {R"({})", "missing field `entries`"},
      {R"({"entries":[],"entries":[]})", "duplicate field `entries`"},
      {R"({"entries":[]} [])", ""},
      {"\xEF\xBB\xBF{\"entries\":[]}", ""},
      {"{\"entries\":[]}\0"s, ""},
  };
  for (const auto& f : faelle) {
    auto log = log_lesen(f.text);
    ASSERT_FALSE(log) << f.text;
    // An empty expected text means only the failure is checked, not its wording.
    if (!f.fehler.empty()) {
      EXPECT_EQ(log.error(), f.fehler) << f.text;
    }
  }
}

TEST(LogLesen, OneBadEntryFailsTheWholeFile) {
  std::string gut = "{" + pflicht + "}";
  // In strict reading, one entry without its required fields fails the file, even with good
  // entries around it.
  auto log = log_lesen(R"({"entries":[)" + gut + "," + gut + R"(,{"production":"H"},)" + gut + "]}");
  EXPECT_FALSE(log);
  // An unknown top-level member beside entries is accepted.
  EXPECT_TRUE(log_lesen(R"({"other":1,"entries":[)" + gut + "," + gut + "]}"));
}

TEST(LogLesen, EachEntrysTextAsItStandsInTheFile) {
  // The probe holds braces, brackets and an escaped quote, so the search for the entry's end must
  // skip over strings.
  const std::string a = "{" + pflicht + R"(,"probe":"x}\"]{"})";
  // Whitespace inside an entry and brackets inside a clip name must stay in the entry's text.
  const std::string b = "{\n\t" + pflicht + R"(,"clips":[{"name":"[A]","dauer":1,"breite":0,"hoehe":0,"fps":0,"codec":"c"}]})";
  struct Fall {
    std::string text;
    std::vector<std::string> texte;  // empty: read whole, no texts
    std::size_t eintraege;
  };
  const Fall faelle[] = {
      {R"({"entries":[]})", {}, 0},
      {" \r\n{ \"entries\" :\t[ " + a + " ,\n" + b + " ] }\n ", {a, b}, 2},
      {R"({"entries":[)" + a + "]}", {a}, 1},
      // Another layout of the top level is read as a whole.
      {R"({"other":1,"entries":[)" + a + "]}", {}, 1},
      {R"({"entr\u0069es":[)" + a + "]}", {}, 1},
  };
  for (const auto& f : faelle) {
    // The vector starts with a stale element to show that log_lesen replaces what the vector held.
    std::vector<std::string_view> texte = {"stale"};
    auto log = log_lesen(f.text, &texte);
    ASSERT_TRUE(log) << f.text << ": " << log.error();
    EXPECT_EQ(log->entries.size(), f.eintraege) << f.text;
    EXPECT_EQ(std::vector<std::string>(texte.begin(), texte.end()), f.texte) << f.text;
  }
  // The text views keep the escaped form, but the read probe holds the unescaped value.
  EXPECT_EQ(log_lesen(R"({"entries":[)" + a + "]}")->entries[0].probe, "x}\"]{");
  std::vector<std::string_view> texte;
  // When reading fails, no entry texts are left behind.
  EXPECT_FALSE(log_lesen(R"({"entries":[)" + a + ",]}", &texte));
  EXPECT_TRUE(texte.empty());
}

TEST(LogText, StatusAndMessagesInFileAndCompactForm) {
  Entry e = log_lesen(R"({"entries":[{)" + pflicht + "}]}")->entries[0];
  // A failed status carries its message, which is written as an object keyed by Fehler, with the
  // quotes escaped.
  e.status = Kartenstatus::fehler("Drive \"B\" – gone");
  std::string text = log_text({e});
  // In the file form the status object is indented by six spaces and its member by eight.
  EXPECT_NE(text.find("      \"status\": {\n        \"Fehler\": \"Drive \\\"B\\\" – gone\"\n      },"),
            std::string::npos)
      << text;
  std::string kompakt;
  entry_json_kompakt(kompakt, e);
  EXPECT_NE(kompakt.find(R"("status":{"Fehler":"Drive \"B\" – gone"},)"), std::string::npos) << kompakt;
  // Nothing after the started key contains a space, so the compact form has no spacing between
  // members.
  EXPECT_EQ(kompakt.find(' ', kompakt.find("\"started\"")), std::string::npos);
}

TEST(LogText, EqualsWhatPythonWrites) {
  Log log = *log_lesen(test::lesen(fixture_pfad));
  std::vector<Clip> clips = log.entries[0].clips.liste();
  // These values sit where Python's float repr switches to exponent notation, at 1e16 and below
  // 1e-4, so the number writer must switch at the same points.
  clips[0].dauer = 1e16;
  clips[0].fps = 0.00001;
  log.entries[0].clips = clips;
  // The file form of an empty log is compared too.
  std::vector<std::string> huebsch = {log_text(log.entries), log_text({})};
  EXPECT_EQ(test::python_json(huebsch, true), huebsch);
  std::vector<std::string> kompakt;
  for (const Entry& e : log.entries) {
    kompakt.emplace_back();
    entry_json_kompakt(kompakt.back(), e);
  }
  EXPECT_EQ(test::python_json(kompakt, false), kompakt);
}

TEST(LogText, WrittenAndReadBackEqualsTheEntries) {
  Log log = *log_lesen(test::lesen(fixture_pfad));
  auto zurueck = log_lesen(log_text(log.entries));
  ASSERT_TRUE(zurueck);
  // Everything the file form holds, written and read again, gives an equal log.
  EXPECT_EQ(*zurueck, log);
}

// How much of the card a running or failed run's probe covers is written
// only when it is not the whole card, and read back as written.
TEST(LogText, TheProbesFileCountOnlyWhereItIsNotTheWholeCard) {
  Entry e = log_lesen(R"({"entries":[{)" + pflicht + "}]}")->entries[0];
  e.probe = "00000000000000ab";
  // Absent, zero and the largest u64. Only an absent count leaves the key out, and zero is still
  // written.
  for (std::optional<std::uint64_t> n : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0},
                                         std::optional<std::uint64_t>{18446744073709551615u}}) {
    e.probe_dateien = n;
    const std::string text = log_text({e});
    EXPECT_EQ(text.find("probe_dateien") != std::string::npos, n.has_value()) << text;
    auto zurueck = log_lesen(text);
    ASSERT_TRUE(zurueck) << zurueck.error();
    EXPECT_EQ(zurueck->entries.at(0), e);
  }
  // The strict reader refuses a negative or null count.
  EXPECT_FALSE(ein_eintrag(pflicht + R"(,"probe_dateien":-1)"));
  EXPECT_FALSE(ein_eintrag(pflicht + R"(,"probe_dateien":null)"));
}

// What a run that isn't verified has verified of its card is written only
// when there is some, read back as written, and left out of what the page
// draws; a place or value that isn't one fails the entry.
TEST(LogText, TheVerifiedFilesChecksumsOnlyWhereThereAreSome) {
  Entry e = log_lesen(R"({"entries":[{)" + pflicht + "}]}")->entries[0];
  for (const std::map<std::uint64_t, std::uint64_t>& geprueft :
       {std::map<std::uint64_t, std::uint64_t>{},
        std::map<std::uint64_t, std::uint64_t>{{0, 0}, {7, 0xffffffffffffffffu}, {18446744073709551615u, 0xab}}}) {
    e.geprueft = geprueft;
    const std::string text = log_text({e});
    EXPECT_EQ(text.find("geprueft") != std::string::npos, !geprueft.empty()) << text;
    auto zurueck = log_lesen(text);
    ASSERT_TRUE(zurueck) << zurueck.error();
    EXPECT_EQ(zurueck->entries.at(0), e);
    std::string seite;
    entry_json_seite(seite, e);
    // The page's form never carries the verified checksums.
    EXPECT_EQ(seite.find("geprueft"), std::string::npos) << seite;
  }
  // Keys are decimal places and values are 16-digit hex texts, and both must read in full.
  EXPECT_TRUE(ein_eintrag(pflicht + R"(,"geprueft":{"3":"00000000000000ab"})"));
  // The refused cases are a short hex value, a key that is not a number, a negative key, a non-hex
  // digit, an array instead of an object, and a number instead of a text.
  for (const char* falsch : {R"("geprueft":{"3":"ab"})", R"("geprueft":{"x":"00000000000000ab"})",
                             R"("geprueft":{"-1":"00000000000000ab"})", R"("geprueft":{"3":"00000000000000ag"})",
                             R"("geprueft":["00000000000000ab"])", R"("geprueft":{"3":171})"})
    EXPECT_FALSE(ein_eintrag(pflicht + "," + falsch)) << falsch;
}

// An entry with every field the card flow writes, findings and the verified
// files' checksums among them.
Entry voller_eintrag(std::string fingerprint, Kartenstatus status) {
  // test::lauf gives the entry's production, fingerprint and start, and the lines below fill in
  // every other field.
  Entry e = test::lauf("Feature", std::move(fingerprint), "2026-03-01 09:00:00");
  e.probe = "00000000000000cd";
  e.probe_dateien = 4;
  e.kameramann = "Ilvy";
  e.card_no = 2;
  e.folder = "Ilvy/Ilvy_Card 02";
  e.dest_a = "/a/Feature/Ilvy/Ilvy_Card 02";
  e.dest_b = "/b/Feature/Ilvy/Ilvy_Card 02";
  // The single backup is the B destination.
  e.backups = {e.dest_b};
  e.files = 7;
  e.bytes = 70;
  e.status = std::move(status);
  e.clips = {Clip{.name = "A001.mov", .dauer = 2.5, .vorschau = "0000.jpg"}};
  e.pruefsummen = {Pruefsumme::Md5};
  // Place 3 holds the largest checksum value.
  e.geprueft = {{0, 0xab}, {3, 0xffffffffffffffffu}};
  return e;
}

// Returns the one-line form of an entry as its own string.
std::string kompakt_text(const Entry& e) {
  std::string text;
  entry_json_kompakt(text, e);
  return text;
}

// A field the program can't read costs that field alone: the entry keeps the
// rest, every other entry is read as it is, and what wasn't read is told, by
// the entry's name. The same whether the file is read whole or in pieces;
// the strict reader still fails on it.
TEST(LogLesenNachsichtig, AFieldThatCantBeReadCostsThatFieldAlone) {
  const Entry vorne = voller_eintrag("aa", Kartenstatus::verifiziert());
  const Entry hinten = voller_eintrag("cc", Kartenstatus::fehler("Drive gone"));
  // Each unreadable-field case is tried with a middle entry that is running and with one that is
  // verified.
  for (const Kartenstatus& status : {Kartenstatus::laeuft(), Kartenstatus::verifiziert()})
    for (const test::UnlesbaresFeld& f : test::unlesbare_felder()) {
      SCOPED_TRACE(f.art + (status == Kartenstatus::laeuft() ? ", running" : ", verified"));
      const Entry mitte = voller_eintrag("bb", status);
      // The middle entry's compact text is edited so that one field no longer reads. The assert
      // below makes sure the edit changed something.
      const std::string kaputt = test::unlesbar_machen(kompakt_text(mitte), f);
      ASSERT_NE(kaputt, kompakt_text(mitte)) << "the edit found nothing to edit";
      Entry erwartet = mitte;
      // The expected entry becomes what lenient reading should keep of the edited one.
      test::unlesbar_gelesen(erwartet, f);
      const std::string text = R"({"entries":[)" + kompakt_text(vorne) + "," + kaputt + "," + kompakt_text(hinten) + "]}";
      // The same text is read whole, and then in 50-byte pieces by a lenient LogStueckleser, and
      // both must give the same entries and the same report.
      for (bool ganz : {true, false}) {
        std::vector<Ungelesen> ungelesen;
        std::optional<std::vector<Entry>> gelesen;
        if (ganz) {
          auto log = log_lesen(text, nullptr, &ungelesen);
          ASSERT_TRUE(log) << log.error();
          gelesen = log->entries;
        } else {
          LogStueckleser leser(true);
          for (std::size_t i = 0; i < text.size(); i += 50) ASSERT_TRUE(leser.weiter(std::string_view(text).substr(i, 50)));
          gelesen = leser.ende();
          ASSERT_TRUE(gelesen);
          ungelesen = leser.ungelesen();
        }
        EXPECT_EQ(*gelesen, (std::vector<Entry>{vorne, erwartet, hinten}));
        ASSERT_EQ(ungelesen.size(), 1u);
        // The report names the entry with eintrag_benennen, computed from what was kept, not from
        // the original.
        EXPECT_EQ(ungelesen[0].eintrag, eintrag_benennen(erwartet));
        ASSERT_EQ(ungelesen[0].felder.size(), 1u);
        // Only the start of the field's message is fixed by the case, so the rest of its wording
        // may vary.
        EXPECT_TRUE(ungelesen[0].felder[0].starts_with(f.zeile)) << ungelesen[0].felder[0];
      }
      // The strict reader still fails the whole text.
      EXPECT_FALSE(log_lesen(text));
    }
}

// What a field passed over leaves of the rest of its entry, and lists of
// records that keep each record that reads.
TEST(LogLesenNachsichtig, WhatAFieldPassedOverLeavesOfTheRest) {
  struct Fall {
    std::string art;
    Kartenstatus status;
    std::string suche, ersatz;
    std::vector<std::string> zeilen;
    std::function<void(Entry&)> folge;
  };
  // Two findings, one per destination, the second with a count of unreadable files. They give the
  // findings cases fields to damage.
  Befund befund{"/a/Feature/Ilvy/Ilvy_Card 02", "2026-03-02 10:00:00", 2, 1};
  Befund zweiter{"/b/Feature/Ilvy/Ilvy_Card 02", "2026-03-02 11:00:00", 0, 4};
  zweiter.unlesbar = 3;
  const Fall faelle[] = {
      // A probe without the count of files it covers can't be weighed.
      {"a negative file count of the probe", Kartenstatus::laeuft(), R"("probe_dateien":4)", R"("probe_dateien":-4)",
       {"`probe_dateien`: invalid value: integer `-4`, expected u64"},
       [](Entry& e) {
         e.probe.clear();
         e.probe_dateien.reset();
       }},
      // A verified card's clips are read again from its copy.
      {"clips that can't be read", Kartenstatus::verifiziert(), R"("dauer":2.5)", R"("dauer":"2.5")",
       {"`clips`: invalid type: string \"2.5\", expected f64"},
       [](Entry& e) {
         e.clips = {};
         e.clips_offen = true;
       }},
      // A finding keeps what it can read; without a count it still stands.
      {"a finding's negative count", Kartenstatus::verifiziert(), R"("geaendert":2)", R"("geaendert":-2)",
       {"`befunde`[0].`geaendert`: invalid value: integer `-2`, expected u64"},
       [](Entry& e) { e.befunde[0].geaendert = 0; }},
      {"a finding without a count that reads", Kartenstatus::verifiziert(), R"("geaendert":2,"fehlend":1)",
       R"("geaendert":"2","fehlend":null)",
       {"`befunde`[0].`geaendert`: invalid type: string \"2\", expected u64",
        "`befunde`[0].`fehlend`: invalid type: null, expected u64"},
       [](Entry& e) {
         e.befunde[0].geaendert = 1;
         e.befunde[0].fehlend = 0;
       }},
      {"a finding's count of unreadable files", Kartenstatus::verifiziert(), R"("unlesbar":3)",
       R"("unlesbar":"3")", {"`befunde`[1].`unlesbar`: invalid type: string \"3\", expected u64"},
       [](Entry& e) { e.befunde[1].unlesbar = 0; }},
      {"a finding as a text among others", Kartenstatus::verifiziert(), R"("befunde":\[)",
       R"("befunde":["2 files changed",)", {"`befunde`[0]: invalid type: string \"2 files changed\", expected struct Befund"},
       [](Entry&) {}},
      // A field given twice is read in neither value.
      {"a status given twice", Kartenstatus::verifiziert(), R"("status":"Verifiziert")",
       R"("status":"Verifiziert","status":{"Fehler":"Copy failed: the drive was removed"})",
       {"duplicate field `status`"}, [](Entry& e) { e.status = Kartenstatus::laeuft(); }},
      {"findings given twice", Kartenstatus::verifiziert(), R"("befunde":)", R"("befunde":[],"befunde":)",
       {"duplicate field `befunde`"}, [](Entry& e) { e.befunde.clear(); }},
      {"a finding's folder given twice", Kartenstatus::verifiziert(), R"("ordner":)", R"("ordner":"/x","ordner":)",
       {"`befunde`[0].duplicate field `ordner`"}, [](Entry& e) { e.befunde[0].ordner.clear(); }},
      {"the probe's file count as text", Kartenstatus::verifiziert(), R"("probe_dateien":4)",
       R"("probe_dateien":"two")", {"`probe_dateien`: invalid type: string \"two\", expected u64"},
       [](Entry& e) {
         e.probe.clear();
         e.probe_dateien.reset();
       }},
      {"the production as a number", Kartenstatus::verifiziert(), R"("production":"Feature")", R"("production":7)",
       {"`production`: invalid type: integer `7`, expected a string"}, [](Entry& e) { e.production.clear(); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.art);
    Entry e = voller_eintrag("bb", f.status);
    // Only verified entries get findings.
    if (f.status == Kartenstatus::verifiziert()) e.befunde = {befund, zweiter};
    // The case's search and replacement become an unreadable field with no expected line, which is
    // compared separately through zeilen.
    const std::string kaputt = test::unlesbar_machen(kompakt_text(e), {f.art, f.suche, f.ersatz, "", {}});
    ASSERT_NE(kaputt, kompakt_text(e));
    Entry erwartet = e;
    f.folge(erwartet);
    // Every entry that loses a field is marked as partly read.
    erwartet.teils_gelesen = true;
    std::vector<Ungelesen> ungelesen;
    auto log = log_lesen(R"({"entries":[)" + kaputt + "]}", nullptr, &ungelesen);
    ASSERT_TRUE(log) << log.error();
    EXPECT_EQ(log->entries, std::vector<Entry>{erwartet});
    // Each message starts with the field's path in backticks, and entries in findings also carry
    // their index, as in `befunde`[0].
    EXPECT_EQ(ungelesen, (std::vector<Ungelesen>{{eintrag_benennen(erwartet), f.zeilen}}));
  }
  // The name joins production, operator and the two-digit card number with middle dots, followed
  // by the start time.
  EXPECT_EQ(eintrag_benennen(voller_eintrag("bb", Kartenstatus::laeuft())),
            "Feature \u00b7 Ilvy \u00b7 Card 02, started 2026-03-01 09:00:00");
}

// Only what isn't an entry's field fails the file: text that isn't JSON, or
// a top level that isn't a card log's. An element of the list that isn't an
// entry is left out, by its place.
TEST(LogLesenNachsichtig, OnlyWhatIsntJsonOrACardLogFailsTheFile) {
  const std::string gut = kompakt_text(voller_eintrag("aa", Kartenstatus::verifiziert()));
  std::vector<Ungelesen> ungelesen;
  // Elements of the list that are not objects are dropped, and each is reported by its one-based
  // place, as entry 2 and entry 3.
  auto log = log_lesen(R"({"entries":[)" + gut + R"(,7,"x"]})", nullptr, &ungelesen);
  ASSERT_TRUE(log) << log.error();
  EXPECT_EQ(log->entries.size(), 1u);
  EXPECT_EQ(ungelesen, (std::vector<Ungelesen>{{"entry 2", {"invalid type: integer `7`, expected struct Entry"}},
                                               {"entry 3", {"invalid type: string \"x\", expected struct Entry"}}}));
  // Bad JSON, an unclosed top level, entries that are not a list, no entries key, and a leading
  // BOM fail even lenient reading, and they leave the report empty.
  for (const std::string& text : std::vector<std::string>{R"({"entries":[)" + gut + R"(,{"files":-}]})",
                                                           R"({"entries":[)" + gut + "]", R"({"entries":{}})",
                                                           R"({"other":[]})", "\xEF\xBB\xBF{\"entries\":[]}"}) {
    EXPECT_FALSE(log_lesen(text, nullptr, &ungelesen)) << text;
    EXPECT_TRUE(ungelesen.empty()) << text;
  }
}

TEST(EntryPruefsummenKompakt, MemberWithOrWithoutLeadingComma) {
  std::string aus = "{";
  // True writes no leading comma, as for a first member, and the checksums keep the order given.
  entry_pruefsummen_kompakt(aus, {Pruefsumme::Xxh64, Pruefsumme::Md5}, true);
  EXPECT_EQ(aus, R"({"pruefsummen":["xxh64","md5"])");
  aus = "{\"a\":1";
  // False writes a comma before the member, and an empty list is still written as [].
  entry_pruefsummen_kompakt(aus, {}, false);
  EXPECT_EQ(aus, R"({"a":1,"pruefsummen":[])");
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

// Returns nullopt as soon as weiter refuses a piece. Otherwise it returns what ende gives.
std::optional<std::vector<Entry>> stueckweise(std::string_view text, std::size_t stueck) {
  LogStueckleser leser;
  for (std::size_t i = 0; i < text.size(); i += stueck)
    if (!leser.weiter(text.substr(i, stueck))) return std::nullopt;
  return leser.ende();
}

// Read in pieces of any size, the usual layout gives what the whole text
// gives; any other layout, a fault or an entry that doesn't read gives
// nothing, so the whole text is read for the answer.
TEST(LogStueckleser, ReadsTheUsualLayoutInPiecesOfAnySize) {
  const std::string fixture = test::lesen(fixture_pfad);
  const Log log = *log_lesen(fixture);
  const std::string huebsch = log_text(log.entries);
  // The compact layout is built by hand from the same entries, with commas only between them.
  std::string kompakt = R"({"entries":[)";
  for (std::size_t i = 0; i < log.entries.size(); ++i) {
    if (i) kompakt += ',';
    entry_json_kompakt(kompakt, log.entries[i]);
  }
  kompakt += "]}";
  for (const std::string* text : std::vector<const std::string*>{&fixture, &huebsch, &kompakt})
    for (std::size_t stueck : {std::size_t{1}, std::size_t{7}, std::size_t{100}, text->size()}) {
      auto gelesen = stueckweise(*text, stueck);
      ASSERT_TRUE(gelesen) << stueck << *text;
      EXPECT_EQ(*gelesen, log.entries) << stueck;
    }
  // Empty logs in compact, spaced and file form all read as no entries.
  for (std::string leer : std::vector<std::string>{"{\"entries\":[]}", " {\n \"entries\" : [ ] } \n", log_text({})}) {
    auto gelesen = stueckweise(leer, 3);
    ASSERT_TRUE(gelesen) << leer;
    EXPECT_TRUE(gelesen->empty());
  }
  const std::string eintrag = "{" + pflicht + "}";
  // A second entry damaged at its end, so the text as a whole is not valid.
  const std::string ungueltig = "{" + pflicht.substr(0, pflicht.size() - 3) + "\xff\"}";
  // Each case is another layout or a fault, and each must give nothing: other top-level members
  // before or after, trailing text, a trailing comma, an unclosed list or object, an entry that
  // doesn't read, a top-level array, and empty text.
  for (std::string anders : std::vector<std::string>{
           "{\"other\":1,\"entries\":[" + eintrag + "]}",
           "{\"entries\":[" + eintrag + "],\"other\":1}",
           "{\"entries\":[" + eintrag + "]}x",
           "{\"entries\":[" + eintrag + ",]}",
           "{\"entries\":[" + eintrag + "]",
           "{\"entries\":[" + eintrag,
           "{\"entries\":[" + eintrag + "," + ungueltig + "]}",
           "{\"entries\":[{\"production\":1}]}",
           "[]",
           "",
       }) {
    EXPECT_FALSE(stueckweise(anders, 5)) << anders;
    // The whole text as one piece, with the step kept at least 1 so it is never zero.
    EXPECT_FALSE(stueckweise(anders, std::max<std::size_t>(anders.size(), 1))) << anders;
  }
}

}  // namespace
}  // namespace ovrel
