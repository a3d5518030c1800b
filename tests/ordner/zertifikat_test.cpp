/*
 * Tests the offload certificate. zertifikat_html builds an HTML page from a log Entry and
 * ZertifikatDaten, which carry the naming, per-file digests, the ASC MHL name and C4, the version,
 * files left out of the MHL and copies not read from their medium. zertifikat_schreiben stores the
 * page in the card folder under a name taken from that folder. The page is compared byte for byte
 * with a stored golden file and checked with xmllint. The write tests cover an existing file or
 * link of that name, a missing folder and a full drive.
 */
#include "ordner/zertifikat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "mount_fixture.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;
namespace fs = std::filesystem;

// OVREL_SOURCE_DIR is a macro for the source tree, so the golden file is found wherever the test
// runs.
const fs::path golden_ordner = fs::path(OVREL_SOURCE_DIR) / "tests/ordner/golden";

// Names carry &, < and > so escaping shows in the page; the entry has three destinations, dest_b
// repeating the first backup.
Entry eintrag() {
  Entry e;
  e.production = "Townhall & Friends";
  e.kameramann = "Ilvy <A&B>";
  e.device = "Sony FX6 · SN 4012345";
  e.card_no = 3;
  e.folder = "Ilvy <A&B>/Ilvy <A&B>_Card 03";
  e.dest_a = "/media/A/Townhall & Friends/Ilvy <A&B>/Ilvy <A&B>_Card 03";
  e.backups = {"/media/B/Townhall & Friends/Ilvy <A&B>/Ilvy <A&B>_Card 03",
               "/media/C/Townhall & Friends/Ilvy <A&B>/Ilvy <A&B>_Card 03"};
  e.dest_b = e.backups.front();
  e.files = 2;
  e.bytes = 1'234'567;
  e.status = Kartenstatus::verifiziert();
  e.started = "2026-12-13 09:14:05";
  e.finished = "2026-12-13 09:16:41";
  e.pruefsummen = {Pruefsumme::Md5, Pruefsumme::Sha1};
  return e;
}

// Two documents, one with markup in its path, each with MD5 and SHA-1 values besides XXH3.
ZertifikatDaten daten() {
  ZertifikatDaten d;
  d.benennung = Benennung::Operator;
  d.dokumente = {
      {.pfad = "PRIVATE/M4ROOT/CLIP/C0001.MP4", .groesse = 1'234'000, .xxh3 = 0x00ab'cdef'0123'4567,
       .pruefwerte = {{Pruefsumme::Md5, "9e107d9d372bb6826bd81d3542a419d6"},
                      {Pruefsumme::Sha1, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"}}},
      {.pfad = "PRIVATE/<odd & name>.XML", .groesse = 567, .xxh3 = 0xffff'0000'ffff'0000,
       .pruefwerte = {{Pruefsumme::Md5, "d41d8cd98f00b204e9800998ecf8427e"},
                      {Pruefsumme::Sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"}}},
  };
  d.mhl_datei = "0001_Ilvy <A&B>_Card 03_2026-12-13_081641Z.mhl";
  d.mhl_c4 = "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT";
  d.version = "0.57.0";
  return d;
}

TEST(Zertifikat, MatchesTheGoldenPageByteForByte) {
  std::string html = zertifikat_html(eintrag(), daten());
  // With OVREL_GOLDEN_SCHREIBEN set, the golden file is rewritten from the current page before
  // comparing; binary mode keeps line endings as written.
  if (std::getenv("OVREL_GOLDEN_SCHREIBEN")) std::ofstream(golden_ordner / "zertifikat.html", std::ios::binary) << html;
  EXPECT_EQ(html, test::lesen(golden_ordner / "zertifikat.html"));
}

TEST(Zertifikat, GoldenPageParsesAsHtml) {
  // xmllint must exit with 0, and every line mentioning an error or warning must be one of the
  // expected tag complaints.
  auto [status, ausgabe] = test::ausfuehren("xmllint --html --noout " + test::shell_wort(golden_ordner / "zertifikat.html"));
  EXPECT_EQ(status, 0) << ausgabe;
  // The HTML parser knows HTML 4 only: it names the newer elements, and nothing else may appear.
  std::regex bekannt(R"(.*HTML parser error : Tag (header|footer|svg|rect|path|text) invalid)");
  std::istringstream zeilen(ausgabe);
  for (std::string zeile; std::getline(zeilen, zeile);) {
    if (zeile.find("error") != std::string::npos || zeile.find("warning") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(zeile, bekannt)) << zeile;
    }
  }
}

TEST(Zertifikat, NamesWithMarkupAppearOnlyEscaped) {
  std::string html = zertifikat_html(eintrag(), daten());
  // No raw markup text may survive anywhere in the page.
  for (std::string_view roh : {"Ilvy <A&B>", "Townhall & Friends", "<odd & name>"}) {
    EXPECT_EQ(html.find(roh), std::string::npos) << roh;
  }
  EXPECT_NE(html.find("<title>Offload Certificate – Ilvy &lt;A&amp;B&gt; Card 03</title>"), std::string::npos);
  EXPECT_NE(html.find("· Ilvy &lt;A&amp;B&gt; · Card 03</div>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Operator</dt><dd>Ilvy &lt;A&amp;B&gt;</dd>"), std::string::npos);
}

// Camera naming labels the row Camera. With no backup there is one copy, and without extra digests
// the table has only the XXH3 column.
TEST(Zertifikat, CameraNamingNoBackupAndOnlyXxh3) {
  Entry e = eintrag();
  e.kameramann = "Cam02";
  e.backups.clear();
  e.dest_b.clear();
  ZertifikatDaten d = daten();
  d.benennung = Benennung::Camera;
  for (auto& r : d.dokumente) r.pruefwerte.clear();
  std::string html = zertifikat_html(e, d);
  EXPECT_NE(html.find("<dt>Camera</dt><dd>Cam02</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dd class=ok>Saved and verified – no backup · 1 copy verified by checksum</dd>"),
            std::string::npos);
  EXPECT_NE(html.find("<dt>Backup</dt><dd>no backup</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dd>XXH3 (64-bit), every copy read back from disk</dd>"), std::string::npos);
  EXPECT_NE(html.find("<th>XXH3</th>"), std::string::npos);
  // XXH3 prints as 16 lowercase hex digits with leading zeros kept.
  EXPECT_NE(html.find("<td class=h>00abcdef01234567</td>"), std::string::npos);

  d.dokumente.clear();
  html = zertifikat_html(e, d);
  // An empty document list still gives a complete table with an empty body.
  EXPECT_NE(html.find("<th>XXH3</th></tr></thead><tbody></tbody></table>"), std::string::npos);
}

// A file left out of the ASC MHL: the status is not green and the footer
// doesn't claim the manifest lists every checksum.
TEST(Zertifikat, AFileLeftOutOfTheAscMhlIsSaidInStatusAndFooter) {
  Entry e = eintrag();
  e.warnung = "verified \u2013 not in the ASC MHL: PRIVATE/<odd & name>.XML";
  ZertifikatDaten d = daten();
  d.nicht_in_mhl = {"PRIVATE/<odd & name>.XML"};
  const std::string html = zertifikat_html(e, d);
  // No status row is styled ok, and the warning appears escaped.
  EXPECT_EQ(html.find("<dd class=ok>"), std::string::npos);
  EXPECT_NE(html.find("not in the ASC MHL: PRIVATE/&lt;odd &amp; name&gt;.XML"), std::string::npos);
  EXPECT_NE(html.find("lists the same checksums in the industry-standard format for every file but 1 file, whose "
                      "name it can't hold (marked above)"),
            std::string::npos);
  // Without left-out files the footer has no exception clause.
  EXPECT_EQ(zertifikat_html(eintrag(), daten()).find("for every file but"), std::string::npos);
}

// Copies read back through a cache, not from their medium: the status, the
// method and the footer count and name them, and say "verified by checksum"
// and "read back from disk" only of the others.
TEST(Zertifikat, CopiesNotReadBackFromTheirMediumAreNeverCalledVerified) {
  struct Fall {
    const char* name;
    std::vector<std::string> nicht_auf_medium;  // of the entry's three copies
    std::string status, methode, fusszeile;
  };
  const std::string ueberall =
      "Every file was copied from the card to all listed drives, read back from each drive and compared with the "
      "card by checksum.";
  // Where a copy was read back through a cache, the footer says why and what makes it verifiable.
  const std::string warum =
      " A drive mounted through a FUSE driver (exFAT through exfat-fuse, NTFS through ntfs-3g) reads its copies back "
      "through the device's cache, which can be emptied only with rights to the drive's device; the kernel's own "
      "driver for the drive, or rights to its device (the group disk), make its copies verifiable.";
  // Of three copies, the rest are counted as verified: none through a cache gives 3, one gives 2
  // and 1, two give 1 and 2, and all three give "none". The wording switches between "the one on"
  // and "those on".
  const std::vector<Fall> faelle = {
      {"all from their medium", {}, "<dd class=ok>Saved and verified \u00b7 3 copies verified by checksum</dd>",
       "XXH3 (64-bit) and MD5, SHA-1, every copy read back from disk", ueberall},
      {"one through a cache", {"SSD_<B>"},
       "<dd>copied \u2013 not verified on the medium on SSD_&lt;B&gt; \u00b7 2 copies verified by checksum, 1 not "
       "verified on the medium</dd>",
       "XXH3 (64-bit) and MD5, SHA-1, every copy read back from disk but the one on SSD_&lt;B&gt;, read back through "
       "a cache",
       "Every file was copied from the card to all listed drives, read back and compared with the card by "
       "checksum; the copy on SSD_&lt;B&gt; was read back through a cache, not from the drive itself, and is not "
       "verified on its medium." + warum},
      {"two through a cache", {"SSD_B", "SSD_C"},
       "<dd>copied \u2013 not verified on the medium on SSD_B, SSD_C \u00b7 1 copy verified by checksum, 2 not "
       "verified on the medium</dd>",
       "XXH3 (64-bit) and MD5, SHA-1, every copy read back from disk but those on SSD_B, SSD_C, read back through a "
       "cache",
       "Every file was copied from the card to all listed drives, read back and compared with the card by "
       "checksum; the copies on SSD_B, SSD_C were read back through a cache, not from the drives themselves, and "
       "are not verified on their medium." + warum},
      {"all through a cache", {"SSD_A", "SSD_B", "SSD_C"},
       "<dd>copied \u2013 not verified on the medium on SSD_A, SSD_B, SSD_C \u00b7 3 copies, none verified on the "
       "medium</dd>",
       "XXH3 (64-bit) and MD5, SHA-1, every copy read back through a cache, not from disk",
       "Every file was copied from the card to all listed drives, read back through a cache, not from the drives "
       "themselves, and compared with the card by checksum: no copy is verified on its medium." + warum},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Entry e = eintrag();
    ZertifikatDaten d = daten();
    d.nicht_auf_medium = f.nicht_auf_medium;
    // The entry's warning lists the same drives, comma-separated, after the same lead-in the
    // status line is expected to show.
    if (!f.nicht_auf_medium.empty()) {
      e.warnung = "copied \u2013 not verified on the medium on ";
      for (std::size_t i = 0; i < f.nicht_auf_medium.size(); ++i)
        e.warnung += (i ? ", " : "") + f.nicht_auf_medium[i];
    }
    const std::string html = zertifikat_html(e, d);
    EXPECT_NE(html.find("<dt>Status</dt>" + f.status + "\n"), std::string::npos) << html;
    EXPECT_NE(html.find("<dt>Checksum</dt><dd>" + f.methode + "</dd>\n"), std::string::npos) << html;
    EXPECT_NE(html.find("<footer>Created by ovrel 0.57.0. " + f.fusszeile + " The ASC MHL manifest"),
              std::string::npos)
        << html;
    // The drive name with markup appears only escaped.
    EXPECT_EQ(html.find("SSD_<B>"), std::string::npos);
  }
}

// An entry with no backup list but a dest_b counts dest_b as its backup, giving 2 copies.
TEST(Zertifikat, OlderEntryWithOnlyDestB) {
  Entry e = eintrag();
  e.backups.clear();
  e.dest_b = "/media/B/x";
  std::string html = zertifikat_html(e, daten());
  EXPECT_NE(html.find("2 copies verified by checksum"), std::string::npos);
  EXPECT_NE(html.find("<dt>Backup</dt><dd>/media/B/x</dd>"), std::string::npos);
}

TEST(ZertifikatSchreiben, NamedAfterTheCardFolder) {
  TempOrdner t;
  auto ordner = t / "Ilvy_Card 03";
  fs::create_directories(ordner);
  // The name is the folder's own name plus " certificate.html"; a trailing separator doesn't
  // change it.
  EXPECT_EQ(zertifikat_name(ordner), "Ilvy_Card 03 certificate.html");
  EXPECT_EQ(zertifikat_name(ordner / ""), "Ilvy_Card 03 certificate.html");
  auto pfad = zertifikat_schreiben(ordner, "<p>page</p>", system_dateisystem());
  ASSERT_TRUE(pfad.has_value()) << pfad.error();
  EXPECT_EQ(*pfad, ordner / "Ilvy_Card 03 certificate.html");
  EXPECT_EQ(test::lesen(*pfad), "<p>page</p>");
}

// An existing file of that name is an error and keeps its content.
TEST(ZertifikatSchreiben, NeverReplacesACardFileOfTheSameName) {
  TempOrdner t;
  auto ordner = t / "Ilvy_Card 03";
  auto karte = t.datei("Ilvy_Card 03/Ilvy_Card 03 certificate.html", "the card's own file");
  auto r = zertifikat_schreiben(ordner, "<p>page</p>", system_dateisystem());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Couldn't write the offload certificate to " + ordner.string() +
                           ": a file named Ilvy_Card 03 certificate.html already exists");
  EXPECT_EQ(test::lesen(karte), "the card's own file");

  // A link of that name is not followed either.
  auto anderer = t.datei("elsewhere.txt", "keep");
  fs::remove(karte);
  fs::create_symlink(anderer, karte);
  // A link of that name is refused, and its target stays unchanged.
  EXPECT_FALSE(zertifikat_schreiben(ordner, "<p>page</p>", system_dateisystem()).has_value());
  EXPECT_EQ(test::lesen(anderer), "keep");
}

TEST(ZertifikatSchreiben, MissingFolderIsAnError) {
  TempOrdner t;
  auto r = zertifikat_schreiben(t / "gone", "x", system_dateisystem());
  ASSERT_FALSE(r.has_value());
  // The error carries the system's message for the missing folder.
  EXPECT_EQ(r.error(), "Couldn't write the offload certificate to " + (t / "gone").string() +
                           ": No such file or directory");
}

TEST(ZertifikatSchreiben, FullDriveFailsAndLeavesNoPartialPage) {
  // A 1 MiB page can't fit on a 16 KB tmpfs, so the write must fail with the system's message and
  // leave no file behind.
  test::TestMount platte(test::Tmpfs{.kilobytes = 16});
  ASSERT_TRUE(platte.ok()) << platte.fehler();
  auto ordner = platte.ziel() / "Ilvy_Card 03";
  fs::create_directories(ordner);
  auto r = zertifikat_schreiben(ordner, std::string(1 << 20, 'x'), system_dateisystem());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Couldn't write the offload certificate to " + ordner.string() + ": No space left on device");
  EXPECT_FALSE(fs::exists(ordner / "Ilvy_Card 03 certificate.html"));
}
}  // namespace
}  // namespace ovrel
