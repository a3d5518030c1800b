/*
 * Tests the JSON tiles the window draws: a live tile built from card data and a time, and history
 * tiles built from card-log entries under a fixed time zone. It also checks that each state text
 * reads back to its state and matches the page's JavaScript table. The history test changes TZ and
 * restores it at its end, so the setting does not reach other tests.
 */
#include "karte/kachel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "karte/karte_melden.h"
#include "log/kartenstand.h"

namespace ovrel {
namespace {

TEST(Kachel, CarriesTheTileUnderTheLinksNames) {
  auto karte = karten_daten(Kartenkopf{"fp", "x", "Ilvy", 3}, Kachelzustand::copying, "Copying", NAN);
  // 12500 ms puts the time at 09:30:12.5, but the expected zeit reads 09:30:12Z, so the fraction
  // of a second does not reach the tile.
  auto zeit = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours{9} +
              std::chrono::minutes{30} + std::chrono::milliseconds{12500};
  auto k = kachel(karte, zeit);
  // Both sides are parsed and dumped, so spacing doesn't matter; the NaN progress must appear as
  // null.
  EXPECT_EQ(k.dump(), nlohmann::json::parse(R"({"fortschritt":null,"id":"fp","kameramann":"Ilvy","karte":3,)"
                                           R"("meldung":"Copying","volume":"x","zeit":"2026-05-01T09:30:12Z",)"
                                           R"("zustand":"copying"})")
                          .dump());
}

TEST(Kachel, OnlyReadingAndCopyingAreNotFinal) {
  // Any state besides these two counts as final; each state text is streamed so a failure names
  // it.
  for (const char* z : {"reading", "copying"}) EXPECT_FALSE(zustand_endgueltig(z));
  for (const char* z : {"queued", "choose", "decide", "unknown", "error", "done", "dupe", "single", "warn"})
    EXPECT_TRUE(zustand_endgueltig(z)) << z;
}

// The history tile of each kind of run, as the window draws it from the
// card log, in the link's form; its time in UTC from the local times the
// card log keeps (here Tokyo's, nine hours ahead).
TEST(Kachel, HistoryTilesAsTheWindowDrawsThem) {
  // The old TZ is saved, along with whether it was set at all, so the end of the test can restore
  // it or unset it.
  const char* vorher = std::getenv("TZ");
  const std::string tz_vorher = vorher ? vorher : "";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  auto eintrag = [](Kartenstatus status) {
    Entry e;
    e.fingerprint = "fp";
    e.started = "2026-12-17 21:00:00";
    e.finished = "2026-12-17 21:10:00";
    e.kameramann = "Ilvy";
    e.device = "FX6";
    e.card_no = 3;
    e.files = 2;
    // 1,500,000 bytes appears as 1.5 MB in the expected messages, a decimal megabyte.
    e.bytes = 1'500'000;
    e.backups = {"/mnt/B/Film/Ilvy/Ilvy_Card 03"};
    e.status = std::move(status);
    return e;
  };
  struct Fall {
    const char* name;
    Entry e;
    const char* zustand;
    std::string meldung;
    const char* grund;
    const char* zeit;
  };
  std::vector<Fall> faelle;
  faelle.push_back({"verified", eintrag(Kartenstatus::verifiziert()), "done",
                    "2 files \u00b7 1.5 MB \u00b7 2026-12-17 21:10:00", nullptr, "2026-12-17T12:10:00Z"});
  Entry ohne = eintrag(Kartenstatus::verifiziert());
  ohne.backups.clear();
  faelle.push_back({"no backup", ohne, "single", "2 files \u00b7 1.5 MB \u00b7 2026-12-17 21:10:00", nullptr,
                    "2026-12-17T12:10:00Z"});
  Entry cache = eintrag(Kartenstatus::verifiziert());
  cache.warnung = "copied \u2013 not verified on the medium of BACKUP";
  // Alone on the tile, as the window shows it, the warning begins as a sentence does.
  faelle.push_back({"from a cache", cache, "warn", "Copied \u2013 not verified on the medium of BACKUP", "cache",
                    "2026-12-17T12:10:00Z"});
  Entry fehler = eintrag(Kartenstatus::fehler("The card was removed"));
  fehler.finished.clear();
  // With finished cleared, the tile's time falls back to started: 21:00 in Tokyo, hence 12:00Z.
  faelle.push_back({"failed", fehler, "error", "The card was removed", nullptr, "2026-12-17T12:00:00Z"});
  // A run still marked running in the log counts as interrupted: an error tile whose message is
  // just Error.
  faelle.push_back({"interrupted", eintrag(Kartenstatus::laeuft()), "error", "Error", nullptr, "2026-12-17T12:10:00Z"});
  Entry befund = eintrag(Kartenstatus::verifiziert());
  befund.befunde = {Befund{"/mnt/B/Film/Ilvy/Ilvy_Card 03", "2026-12-18 08:16:00", 1, 0}};
  // The finding's own time sets zeit: 2026-12-18 08:16 in Tokyo is 23:16 UTC the day before.
  faelle.push_back({"a finding", befund, "error",
                    "Changed since it was saved \u2013 the drive check found 1 file changed in "
                    "/mnt/B/Film/Ilvy/Ilvy_Card 03",
                    "check", "2026-12-17T23:16:00Z"});
  Entry ohne_zeit = eintrag(Kartenstatus::verifiziert());
  ohne_zeit.finished = "17.12.2026";
  // An unreadable finished text still goes into the message as written, but the tile then has no
  // zeit key.
  faelle.push_back({"no readable time", ohne_zeit, "done", "2 files \u00b7 1.5 MB \u00b7 17.12.2026", nullptr,
                    nullptr});
  // An entry read only in part in the card log is no finished card, whatever it says.
  for (Entry teils : {eintrag(Kartenstatus::verifiziert()), cache, befund}) {
    teils.teils_gelesen = true;
    faelle.push_back({"read in part", teils, "error", std::string(teils_gelesen_text), nullptr, "2026-12-17T12:10:00Z"});
  }
  for (const Fall& f : faelle) {
    const nlohmann::json k = verlauf_kachel(f.e);
    // The id joins log:, the fingerprint and the started text, e.g. log:fp2026-12-17 21:00:00.
    EXPECT_EQ(k["id"], "log:fp" + f.e.started) << f.name;
    EXPECT_EQ(k["zustand"], f.zustand) << f.name;
    EXPECT_EQ(k["meldung"], f.meldung) << f.name;
    EXPECT_EQ(k["kameramann"], "Ilvy") << f.name;
    EXPECT_EQ(k["karte"], 3) << f.name;
    EXPECT_EQ(k["volume"], "FX6") << f.name;
    // Every history tile here, whatever its state, shows a progress of 1.0.
    EXPECT_EQ(k["fortschritt"], 1.0) << f.name;
    EXPECT_EQ(k["_fingerprint"], "fp") << f.name;
    // _grund and zeit are absent where a case expects none; value() turns that absence into the
    // empty string.
    EXPECT_EQ(k.value("_grund", ""), f.grund ? f.grund : "") << f.name;
    EXPECT_EQ(k.value("zeit", ""), f.zeit ? f.zeit : "") << f.name;
  }
  if (vorher)
    ::setenv("TZ", tz_vorher.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// Every state has its own text and is read back from it; the page's table
// (ui/app.js.d/20-start.js) knows the same texts.
TEST(Kachel, EveryStateHasOneTextThePageKnows) {
  // The page script is read from the source tree named by OVREL_SOURCE_DIR.
  std::ifstream seite(OVREL_SOURCE_DIR "/ui/app.js.d/20-start.js");
  const std::string js((std::istreambuf_iterator<char>(seite)), std::istreambuf_iterator<char>());
  std::set<std::string_view> texte;
  for (int i = 0; i <= static_cast<int>(Kachelzustand::error); ++i) {
    const auto z = static_cast<Kachelzustand>(i);
    const std::string_view text = zustand_text(z);
    EXPECT_TRUE(texte.insert(text).second) << text;
    EXPECT_EQ(zustand_aus_text(text), z) << text;
    // A table entry is a line starting with two spaces, the text and ': {'.
    const std::size_t zeile = js.find("  " + std::string(text) + ": {");
    // ASSERT stops the test here if the entry is missing, before substr can be given npos.
    ASSERT_NE(zeile, std::string::npos) << text;
    // The states whose tiles the window clears when another project opens.
    const std::string rest = js.substr(zeile, js.find('\n', zeile) - zeile);
    EXPECT_EQ(rest.find("ende: true") != std::string::npos, zustand_beendet(z)) << rest;
  }
  // A text that belongs to no state, such as Done, reads back as nothing.
  EXPECT_EQ(zustand_aus_text("Done"), std::nullopt);
}

}  // namespace
}  // namespace ovrel
