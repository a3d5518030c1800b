/*
 * Tests the card-log HTML page and its helpers. kartenlog_seite renders a BerichtDaten with a
 * thumbnail folder and a creation time, and the result is compared byte for byte with a golden
 * file. Further tests check three things: log text stays escaped, control characters in names show
 * escaped, and the facts block leaves out cards that failed, are still running, or that a drive
 * check found changed or not verified on the medium. The helper tests cover verfahren_text,
 * kopien_text, clips_abschnitt, clips_schreiben with thumbnails copied beside the page,
 * clip_details, fps_text, kartennummer_text and logo_element.
 */
#include "berichte/kartenlog_seite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "bericht_beispiel.h"
#include "berichte/bild_einbetten.h"
#include "berichte/eintraege_sortieren.h"
#include "berichte/kartenlog_clips.h"
#include "berichte/kartenlog_fakten.h"
#include "platform/dateien.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::TempOrdner;

// The golden files live in the source tree, not in the build folder.
const fs::path golden_ordner = fs::path(OVREL_SOURCE_DIR) / "tests/berichte/golden";

// The default thumbnail folder doesn't exist, so every thumbnail is unreadable and shows as the
// empty box. feste_zeit also sets the process time zone.
std::string seite_von(const BerichtDaten& daten, const fs::path& vorschau = "/nonexistent") {
  return kartenlog_seite(daten, vorschau, test::feste_zeit());
}

// Returns the text after the first occurrence of von, up to the next bis. If von is missing it
// returns a marker string, so the failed EXPECT shows what was missing. If bis is missing, find
// gives npos and substr takes the rest of the text.
std::string zwischen(const std::string& text, std::string_view von, std::string_view bis) {
  auto a = text.find(von);
  if (a == std::string::npos) return "<missing " + std::string(von) + ">";
  a += von.size();
  return text.substr(a, text.find(bis, a) - a);
}

TEST(KartenlogSeite, MatchesTheGoldenPageByteForByte) {
  TempOrdner tmp;
  BerichtDaten daten = test::beispiel_daten();
  // Only 0001.jpg of the first listed entry, Bert 10, gets a file, so the page shows that one
  // thumbnail and empty boxes for the others.
  tmp.datei("Vorschau/" + daten.entries[0].fingerprint + "/0001.jpg", "JPEG-1");
  daten.kunden_logo = tmp.datei("kunde.png", "PNG!");
  std::string html = seite_von(daten, tmp / "Vorschau");
  // With OVREL_GOLDEN_SCHREIBEN set, the golden file is overwritten with the current output before
  // the comparison, which then always passes.
  if (std::getenv("OVREL_GOLDEN_SCHREIBEN")) std::ofstream(golden_ordner / "kartenlog.html", std::ios::binary) << html;
  EXPECT_EQ(html, test::lesen(golden_ordner / "kartenlog.html"));

  // xmllint has to parse the golden file as HTML without complaint.
  auto [status, ausgabe] = test::ausfuehren("xmllint --html --noout " + test::shell_wort(golden_ordner / "kartenlog.html"));
  EXPECT_EQ(status, 0) << ausgabe;
}

// Operators, devices, folders, notes and clip texts show as text, never as markup.
TEST(KartenlogSeite, LogTextStaysText) {
  std::string html = seite_von(test::beispiel_daten());
  // The operator name planted in the sample must never come through as a raw tag.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Label \"B\" &lt;cam&gt;</td>"), std::string::npos);
  EXPECT_NE(html.find("<title>Card log \u2013 Dune &amp; Co</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Card log \u00b7 Dune &amp; Co</h1>"), std::string::npos);
  // The note is trimmed of its surrounding white space and blank trailing lines and escaped, and
  // its line feeds become <br>. Double quotes stay as they are in element text.
  EXPECT_NE(html.find("<div class=notiz><b>Notes</b><br>Day 3 &lt;b&gt;night&lt;/b&gt; shoot<br>Call \"Ann\" for the "
                      "drives</div>"),
            std::string::npos);
}

// A control character in a name shows escaped, as the editing XML shows it,
// in the table, the clips' headings and the clip names: never as a box.
TEST(KartenlogSeite, ControlCharactersInNamesShowEscaped) {
  BerichtDaten daten = test::beispiel_daten();
  daten.production = "Dune\x07";
  Entry& e = daten.entries.front();
  e.kameramann = "Il\x1bvy";
  e.device = "Cam\x01";
  e.folder = "/mnt/A/Il\x1bvy/Card\x7f";
  std::vector<Clip> clips(e.clips.begin(), e.clips.end());
  clips.front().name = "CLIP/Bell\x07.mov";
  e.clips = clips;
  const std::string html = seite_von(daten);
  // None of the three C0 bytes may appear raw anywhere on the page.
  for (const char* zeichen : {"\x07", "\x1b", "\x01"}) EXPECT_EQ(html.find(zeichen), std::string::npos) << zeichen;
  EXPECT_NE(html.find("<h1>Card log \u00b7 Dune\\x07</h1>"), std::string::npos);
  EXPECT_NE(html.find("<td>Il\\x1Bvy</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Cam\\x01</td>"), std::string::npos);
  // DEL stays raw in the folder, while the C0 byte \x1b is escaped.
  EXPECT_NE(html.find("<td>/mnt/A/Il\\x1Bvy/Card\x7f</td>"), std::string::npos);
  EXPECT_NE(html.find("<h3>Il\\x1Bvy \u00b7 Card"), std::string::npos);
  // The clip shows only the last part of its name, and that part is escaped.
  EXPECT_NE(html.find("<b>Bell\\x07.mov</b>"), std::string::npos);
}

TEST(KartenlogSeite, EmptyProduction) {
  BerichtDaten daten;
  daten.production = "Empty";
  daten.benennung = Benennung::Camera;
  daten.notiz = " \n\t ";
  std::string html = seite_von(daten);
  // With no entries the page shows 0 / 0 cards, 0 B of data and 1× for the copies, as kopien_text
  // gives for an empty list.
  EXPECT_NE(html.find("<b>0 / 0</b>cards saved"), std::string::npos);
  EXPECT_NE(html.find("<b>0 B</b>data"), std::string::npos);
  EXPECT_NE(html.find("<b>1\u00d7</b>verified (xxHash)"), std::string::npos);
  // A note of only white space leaves out the notes block. With no drives set, the main drive
  // shows empty and the backup shows "no backup". The exact line breaks come from the page's
  // layout.
  EXPECT_NE(html.find("</div>\n  \n</div>\n\n\n<p><b>Main drive:</b> <br><b>Backup:</b> no backup</p>"),
            std::string::npos);
  // Without clips there is no footage item.
  EXPECT_EQ(html.find("footage"), std::string::npos);
  EXPECT_EQ(html.find("class=notiz"), std::string::npos);
  EXPECT_NE(html.find("<tr><th>Camera</th>"), std::string::npos);
  // The table body is still written, only empty.
  EXPECT_NE(html.find("<tbody></tbody></table>\n\n<footer>"), std::string::npos);
}

TEST(KartenlogSeite, FactsCountOnlyVerifiedCards) {
  std::string html = seite_von(test::beispiel_daten());
  // Bert 10 and Bert 2 are verified; the failed and the running card count only in the total.
  EXPECT_EQ(zwischen(html, "<div class=facts>\n  <div><b>", "</b>"), "2 / 4");
  // Only the verified cards count: 256,000,000,000 B plus 999 B, which shows as 256.0 GB.
  EXPECT_EQ(zwischen(html, "saved</div>\n  <div><b>", "</b>data"), "256.0 GB");
  // Bert 2 has one copy, while Bert 10 has three (main plus two backups), giving the range 1–3×.
  EXPECT_EQ(zwischen(html, "data</div>\n  <div><b>", "</b>verified"), "1\u20133\u00d7");
  // Both verified cards add MD5, but only Bert 10 adds SHA-256, so the list says "some".
  EXPECT_EQ(zwischen(html, "</b>verified (", ")</div>"), "xxHash, some + MD5, SHA-256");
  // 3660.9 s from Bert 10 plus 3700 s from the failed card make 7360.9 s, which rounds to 7361 s =
  // 2:02:41; so the footage counts the failed card's clip as well.
  EXPECT_EQ(zwischen(html, ")</div>\n  ", "\n</div>"), "<div><b>2:02:41</b>footage</div>");
  // The drives come from BerichtDaten, not from the entries, so Bert 10's /mnt/C is absent.
  EXPECT_EQ(zwischen(html, "<p><b>Main drive:</b> ", "</p>"), "/mnt/A<br><b>Backup:</b> /mnt/B");
  // Runtime per operator, each name escaped and in byte order: the script card has 3700 s =
  // 1:01:40 and Bert 3660.9 s = 1:01:01. anna has no clips and isn't listed.
  EXPECT_EQ(zwischen(html, "<p class=ops>", "</p>"),
            "<span><b>&lt;script&gt;alert(1)&lt;/script&gt;</b> 1:01:40</span><span><b>Bert</b> 1:01:01</span>");
}

// A card whose copy a drive check found changed or missing is no longer saved
// whole, and a card copied but not verified on the medium is not saved: the
// facts count either in the total alone; a file left out of the ASC MHL
// changes nothing. The copies verified are the verified cards'
// alone: the failed card's two and the running card's are not among them.
TEST(KartenlogSeite, FactsLeaveOutCardsADriveCheckFoundChanged) {
  struct Fall {
    const char* name;
    std::uint32_t karte;  // Bert's card that gets `warnung`, 0 for none
    std::string warnung;
    std::string gespeichert, daten, kopien;
  };
  const std::string befund = "Changed since it was saved \u2013 the drive check found 1 file changed in /mnt/B/x";
  const std::vector<Fall> faelle = {
      {"no warning", 0, "", "2 / 4", "256.0 GB", "1\u20133\u00d7"},
      {"the card with three copies changed", 10, befund, "1 / 4", "999 B", "1\u00d7"},
      {"the card with one copy changed", 2, befund, "1 / 4", "256.0 GB", "3\u00d7"},
      {"a file left out of the ASC MHL", 10, "verified \u2013 not in the ASC MHL: a.mov", "2 / 4", "256.0 GB",
       "1\u20133\u00d7"},
      {"the card with three copies not verified on the medium", 10,
       "copied \u2013 not verified on the medium on SSD_C", "1 / 4", "999 B", "1\u00d7"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    BerichtDaten daten = test::beispiel_daten();
    // No entry has card 0, so the first case leaves every warning empty.
    for (Entry& e : daten.entries)
      if (e.kameramann == "Bert" && e.card_no == f.karte) e.warnung = f.warnung;
    const std::string html = seite_von(daten);
    // With Bert 10 left out, Bert 2 alone gives 1 / 4, 999 B and 1×; with Bert 2 left out, Bert 10
    // gives 256.0 GB and 3×. An ASC MHL note leaves the facts as they are with no warning.
    EXPECT_EQ(zwischen(html, "<div class=facts>\n  <div><b>", "</b>"), f.gespeichert);
    EXPECT_EQ(zwischen(html, "saved</div>\n  <div><b>", "</b>data"), f.daten);
    EXPECT_EQ(zwischen(html, "data</div>\n  <div><b>", "</b>verified"), f.kopien);
  }
}

// A production whose one card has two copies, none of them verified: it
// failed its read-back, its copies were read back from a cache, or a drive
// check found one changed. The facts say no copy is verified.
TEST(KartenlogSeite, FactsCountNoCopyThatIsNotVerified) {
  struct Fall {
    const char* name;
    Kartenstatus status;
    std::string warnung;
    std::string gespeichert, daten;
  };
  const std::vector<Fall> faelle = {
      {"failed", Kartenstatus::fehler("Checksum mismatch: /mnt/B/Bert/Bert_Card 01/A001.MOV"), "", "0 / 1", "0 B"},
      {"copied, not verified on the medium", Kartenstatus::verifiziert(),
       "copied \u2013 not verified on the medium on SSD_B", "0 / 1", "0 B"},
      {"changed on the drive", Kartenstatus::verifiziert(),
       "Changed since it was saved \u2013 the drive check found 1 file changed in /mnt/B/Bert/Bert_Card 01", "0 / 1",
       "0 B"},
      {"verified", Kartenstatus::verifiziert(), "", "1 / 1", "2.0 GB"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    BerichtDaten daten;
    daten.production = "Harbour";
    // beispiel_eintrag starts out verified; each case replaces its status and warning.
    Entry e = test::beispiel_eintrag("Bert", 1);
    e.dest_a = "/mnt/A/Bert/Bert_Card 01";
    e.backups = {"/mnt/B/Bert/Bert_Card 01"};
    e.bytes = 2'000'000'000;
    // Without clips the footage plays no part in these facts.
    e.clips.clear();
    e.status = f.status;
    e.warnung = f.warnung;
    daten.entries.push_back(e);
    const std::string html = seite_von(daten);
    EXPECT_EQ(zwischen(html, "<div class=facts>\n  <div><b>", "</b>"), f.gespeichert);
    EXPECT_EQ(zwischen(html, "saved</div>\n  <div><b>", "</b>data"), f.daten);
    // Main plus one backup gives 2× when the card counts, and 0× otherwise because none of its
    // copies counts.
    EXPECT_EQ(zwischen(html, "data</div>\n  <div><b>", "</b>verified"),
              std::string(f.name) == std::string("verified") ? "2\u00d7" : "0\u00d7");
  }
}

// A verified card with a warning (a file left out of the ASC MHL, a copy
// changed since) is not shown green like a card with none.
TEST(KartenlogSeite, AVerifiedCardWithAWarningIsNotGreen) {
  BerichtDaten daten = test::beispiel_daten();
  for (Entry& e : daten.entries)
    if (e.kameramann == "Bert" && e.card_no == 10) e.warnung = "verified \u2013 not in the ASC MHL: a\u0001.mov";
  const std::string html = seite_von(daten);
  // The warning replaces the status text in Bert 10's cell and gets class warn instead of ok.
  EXPECT_NE(html.find("<td class=warn>verified \u2013 not in the ASC MHL: a\u0001.mov</td>"), std::string::npos);
  // Bert 2 has no backups and no warning, so it keeps class ok with the "no backup" text.
  EXPECT_NE(html.find("<td class=ok>Saved and verified \u2013 no backup</td>"), std::string::npos);
}

// Builds an entry with only its checksum fields and backups set, for the facts helpers.
Entry mit_arten(std::vector<Pruefsumme> arten, bool sha256 = false, std::vector<std::string> backups = {}) {
  Entry e;
  e.pruefsummen = std::move(arten);
  e.sha256 = sha256;
  e.backups = std::move(backups);
  return e;
}

TEST(KartenlogFakten, MethodAndCopies) {
  struct Fall {
    std::vector<Entry> entries;
    std::string_view verfahren, kopien;
  };
  const Fall faelle[] = {
      {{}, "xxHash", "1\u00d7"},
      {{mit_arten({Pruefsumme::Sha256, Pruefsumme::Md5}), mit_arten({Pruefsumme::Md5}, true)},
       "xxHash + MD5, SHA-256", "1\u00d7"},
      {{mit_arten({Pruefsumme::Md5, Pruefsumme::Sha256}, false, {"/b", "/c"}), mit_arten({Pruefsumme::Md5})},
       "xxHash, some + MD5, SHA-256", "1\u20133\u00d7"},
      {{mit_arten({}, true, {"/b"}), mit_arten({}, false, {"/b"})}, "xxHash, some + SHA-256", "2\u00d7"},
      {{mit_arten({Pruefsumme::C4, Pruefsumme::Xxh64})}, "xxHash + XXH64, C4", "1\u00d7"},
  };
  // xxHash leads in every case. A method every card has follows " + ", while one only some cards
  // have follows ", some +". The sha256 flag counts the same as Pruefsumme::Sha256. The output
  // order is fixed whatever order a card lists its methods in: MD5 before SHA-256, XXH64 before
  // C4. The copies are 1× with no backups, 2× when each card has one backup, and 1–3× for two
  // backups against none.
  for (const Fall& f : faelle) {
    // eintraege_sortieren returns pointers into f.entries, which outlives reihe here.
    auto reihe = eintraege_sortieren(f.entries);
    EXPECT_EQ(verfahren_text(reihe), f.verfahren);
    EXPECT_EQ(kopien_text(reihe), f.kopien);
  }
}

TEST(KartenlogClips, SectionHeadingsAndClipBlocks) {
  auto daten = test::beispiel_daten();
  auto reihe = eintraege_sortieren(daten.entries);
  std::string abschnitt = clips_abschnitt(reihe, "/nonexistent");
  // The script card comes first in byte order. Its card number is padded to two digits, and its
  // heading sums up the clips, the runtime and the device.
  EXPECT_TRUE(abschnitt.starts_with("<h2>Clips</h2><section class=card><h3>&lt;script&gt;alert(1)&lt;/script&gt; "
                                    "\u00b7 Card 07 <span>1 clip \u00b7 1:01:40 \u00b7 Sony FX6</span></h3>"));
  EXPECT_NE(abschnitt.find("<h3>Bert \u00b7 Card 10 <span>3 clips \u00b7 1:01:01 \u00b7"), std::string::npos);
  // The name's last part only; no duration for 0 s; an unreadable thumbnail is the empty box.
  EXPECT_NE(abschnitt.find("<div class=clip><div class=noimg></div><div><b>A001C002.mov</b><span class=d>\u2013</span>"
                           "<span></span></div></div>"),
            std::string::npos);

  Entry ohne;
  // An entry without clips gives no section at all, not even the heading. The temporary vector
  // lives to the end of the full expression, so the pointers stay valid during the call.
  EXPECT_EQ(clips_abschnitt(eintraege_sortieren({ohne}), "/nonexistent"), "");
}

TEST(KartenlogClips, LargeThumbnailSetsLieBesideThePage) {
  TempOrdner tmp;
  Entry e;
  e.fingerprint = "a1b2";
  e.clips = {test::clip("A001.mov", 1, 0, 0, 0, "", "", "0001.jpg"), test::clip("A 2.mov", 1, 0, 0, 0, "", "", "b 2#.jpg"),
             test::clip("A003.mov", 1, 0, 0, 0, "", "", "../../escape.jpg")};
  tmp.datei("Vorschau/a1b2/0001.jpg", "JPEG-1");
  tmp.datei("Vorschau/a1b2/b 2#.jpg", "JPEG-2");
  tmp.datei("escape.jpg", "outside");
  Entry fremd = e;
  // A fingerprint of ".." would point the thumbnail folder at its parent; that entry, too, has to
  // end up with the empty box.
  fremd.fingerprint = "..";
  fremd.clips = {e.clips.front()};
  const std::vector<const Entry*> reihe = {&e, &fremd};
  // The limit is in bytes. The two usable thumbnails are six bytes each, 12 in all, so 11 is
  // exceeded and 12 is not. escape.jpg and the ".." entry add nothing.
  EXPECT_TRUE(vorschauen_zu_gross(system_dateisystem(), reihe, tmp / "Vorschau", 11));
  EXPECT_FALSE(vorschauen_zu_gross(system_dateisystem(), reihe, tmp / "Vorschau", 12)) << "two pictures of six bytes";

  TextSenke aus;
  // The first path is where the thumbnails are read from, the second where they are copied, and
  // the third is the link prefix written into the page.
  clips_schreiben(reihe, Vorschauen{tmp / "Vorschau", tmp / "out/Card log files", "Card log files"}, aus);
  const std::string abschnitt = aus.nehmen();
  // The link prefix and the file name are percent-encoded as path segments, so a space becomes %20
  // and # becomes %23.
  EXPECT_NE(abschnitt.find(R"x(<div class=bild style="background-image:url(Card%20log%20files/a1b2/0001.jpg)"></div>)x"),
            std::string::npos);
  EXPECT_NE(abschnitt.find(R"x(<div class=bild style="background-image:url(Card%20log%20files/a1b2/b%202%23.jpg)"></div>)x"),
            std::string::npos);
  // No <img> for them: a browser takes each one on while it builds the page,
  // which at tens of thousands of pictures keeps it from showing the page.
  EXPECT_EQ(abschnitt.find("<img"), std::string::npos);
  // The copies keep their names under a folder named after the fingerprint.
  EXPECT_EQ(test::lesen(tmp / "out/Card log files/a1b2/0001.jpg"), "JPEG-1");
  EXPECT_EQ(test::lesen(tmp / "out/Card log files/a1b2/b 2#.jpg"), "JPEG-2");
  // A name that isn't a plain file name is never followed out of the folders.
  EXPECT_EQ(abschnitt.find("escape"), std::string::npos);
  // An encoded ".." segment must not appear in a link either.
  EXPECT_EQ(abschnitt.find("src=\"Card%20log%20files/%2E%2E"), std::string::npos);
  std::size_t leer = 0;
  // The ++p after each match moves the search past it, so every occurrence is counted once.
  for (std::size_t p = 0; (p = abschnitt.find("<div class=noimg></div>", p)) != std::string::npos; ++p) ++leer;
  // The refused escape.jpg and the ".." entry's picture each show the empty box.
  EXPECT_EQ(leer, 2u);
  EXPECT_FALSE(fs::exists(tmp / "out/escape.jpg"));
  // Nothing was copied outside the fingerprint folders.
  EXPECT_FALSE(fs::exists(tmp / "out/Card log files/0001.jpg"));
}

TEST(KartenlogClips, Details) {
  // The details join width×height, rate, codec, timecode and sync note with " · ". Width 0 drops
  // the size while height 0 still shows it, a rate of 0 is left out, and the codec and sync note
  // are escaped.
  const std::pair<Clip, std::string_view> faelle[] = {
      {test::clip("a", 1, 3840, 2160, 25, "ProRes", "01:00:00:00", {}, "A.wav \u00b7 timecode"),
       "3840\u00d72160 \u00b7 25 fps \u00b7 ProRes \u00b7 01:00:00:00 \u00b7 \u266a synced with A.wav \u00b7 timecode"},
      {test::clip("a", 1, 0, 1080, 0, "", ""), ""},
      {test::clip("a", 1, 1920, 0, 29.97, "<x>", ""), "1920\u00d70 \u00b7 29.97 fps \u00b7 &lt;x&gt;"},
      {test::clip("a", 1, 0, 0, 23.976, "", "", {}, "B&C.wav"), "23.976 fps \u00b7 \u266a synced with B&amp;C.wav"},
  };
  for (const auto& [c, text] : faelle) EXPECT_EQ(clip_details(c), text);
}

TEST(BildEinbetten, CustomerLogo) {
  TempOrdner tmp;
  // A file of exactly logo_hoechstgroesse bytes is still embedded; one byte more is refused.
  std::string genau(logo_hoechstgroesse, 'x');
  struct Fall {
    std::string name, inhalt;
    std::string_view anfang;  // empty: no logo
  };
  const Fall faelle[] = {
      {"logo.PNG", "abc", "<img class=kunde src=\"data:image/png;base64,YWJj\" alt=\"\">"},
      {"logo.jpeg", "abc", "<img class=kunde src=\"data:image/jpeg;base64,"},
      {"logo.Jpg", "abc", "<img class=kunde src=\"data:image/jpeg;base64,"},
      {"logo.svg", "<svg/>", "<img class=kunde src=\"data:image/svg+xml;base64,"},
      {"logo.gif", "abc", ""},
      {".png", "abc", ""},
      {"logo", "abc", ""},
      {"a.png.", "abc", ""},
      {"genau.png", genau, "<img class=kunde src=\"data:image/png;base64,eHh4"},
      {"zu_gross.png", genau + "x", ""},
  };
  for (const Fall& f : faelle) {
    // The extension is matched without regard to case. Only png, jpeg, jpg and svg give a data
    // URL, each with its own MIME type. A bare extension, a missing extension or a trailing dot
    // gives no element.
    std::string element = logo_element(tmp.datei("l/" + f.name, f.inhalt));
    if (f.anfang.empty()) {
      EXPECT_EQ(element, "") << f.name;
    } else {
      EXPECT_TRUE(element.starts_with(f.anfang)) << f.name;
    }
  }
  EXPECT_EQ(logo_element(""), "");
  EXPECT_EQ(logo_element(tmp / "missing.png"), "");
  // An empty path, a missing file and a folder each give no element.
  EXPECT_EQ(logo_element(tmp / "l"), "") << "a folder";
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

TEST(KartenlogWerte, FrameRatesAsThePageShowsThem) {
  const std::pair<double, const char*> faelle[] = {
      {23.976023976023978, "23.976"}, {25, "25"}, {29.97, "29.97"}, {59.94005994005994, "59.94"},
      {24.0004, "24"}, {119.88, "119.88"}, {0.5, "0.5"},
  };
  // All the cases fit rounding to three decimals with trailing zeros dropped: 23.976023… gives
  // 23.976, 24.0004 gives 24, 59.94005… gives 59.94.
  for (const auto& [fps, text] : faelle) EXPECT_EQ(fps_text(fps), text) << fps;
  Clip c;
  c.fps = 23.976023976023978;
  c.codec = "ProRes";
  EXPECT_EQ(clip_details(c), "23.976 fps \u00b7 ProRes");
}

// A folder backup has no card number: its table row leaves the cell empty and
// its clips come under its name alone.
TEST(KartenlogWerte, AFolderRowHasNoCardNumber) {
  BerichtDaten daten;
  daten.production = "Harbour";
  Entry ordner = test::beispiel_eintrag("Stills", 0);
  ordner.device = "Folder";
  ordner.folder = "Stills";
  ordner.clips = {test::clip("IMG_0001.mov", 12, 1920, 1080, 25, "H.264", "")};
  Entry karte = test::beispiel_eintrag("Ilvy", 3);
  daten.entries = {ordner, karte};
  // A default time point is passed, because this test looks only at the table and the headings.
  std::string html = kartenlog_seite(daten, "/nonexistent", {});
  // Card number 0 marks a folder backup, whose number cell is left empty but keeps class n.
  EXPECT_NE(html.find("<tr><td>Stills</td><td class=n></td><td>Folder</td>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>Ilvy</td><td class=n>3</td>"), std::string::npos);
  // The folder's clip heading shows the name alone, with no card part.
  EXPECT_NE(html.find("<h3>Stills <span>1 clip \u00b7"), std::string::npos);
  EXPECT_EQ(html.find("Card 00"), std::string::npos);
  // kartennummer_text pads to the given width and gives nothing for 0.
  EXPECT_EQ(kartennummer_text(0, 2), "");
  EXPECT_EQ(kartennummer_text(7, 2), "07");
}

}  // namespace
}  // namespace ovrel
