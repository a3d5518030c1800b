// Prints the card-log page the way a user does (headless Chromium, A4
// landscape) and rasterises the PDF, so the pages can be looked at: the PNGs
// stay in the build folder under "kartenlog_druck/eingebettet" and "…/beiseite".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>

#include <fmt/format.h>

#include "bericht_beispiel.h"
#include "berichte/bericht_senke.h"
#include "berichte/kartenlog_seite.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::shell_wort;

// The sample log with three more cards of twelve clips each, every clip with a real thumbnail.
BerichtDaten viele_karten(const fs::path& vorschau) {
  BerichtDaten daten = test::beispiel_daten();
  daten.kunden_logo = vorschau / "logo.png";
  for (std::uint32_t karte = 11; karte <= 13; ++karte) {
    Entry e = test::beispiel_eintrag("Carla Montgomery-Featherstonehaugh", karte);
    e.device = "RED V-RAPTOR 8K VV \u00b7 SN 0123456789";
    e.folder = "/media/ovrel/A/Dune & Co/Carla Montgomery-Featherstonehaugh/Carla_Card " + std::to_string(karte);
    e.dest_a = "/media/ovrel/A";
    e.backups = {"/media/ovrel/B", "/media/ovrel/C"};
    e.files = 48;
    e.bytes = 412'000'000'000;
    for (int i = 1; i <= 12; ++i) {
      std::string name = fmt::format("A{:03}_C{:03}_0101XY_a_very_long_clip_name_without_breaks.R3D", karte, i);
      e.clips.push_back(test::clip("DCIM/" + name, 37.5 * i, 8192, 4320, 23.976, "REDCODE RAW HQ",
                                   fmt::format("14:{:02}:00:00", i), "bild.jpg", i % 3 == 0 ? "S001.wav \u00b7 waveform" : ""));
    }
    fs::create_directories(vorschau / e.fingerprint);
    fs::copy_file(vorschau / "bild.jpg", vorschau / e.fingerprint / "bild.jpg");
    daten.entries.push_back(std::move(e));
  }
  return daten;
}

// The pictures a PDF draws, page by page: pdfimages lists one per line below its two heading lines.
int bilder_im_pdf(const fs::path& pdf) {
  auto liste = test::ausfuehren("pdfimages -list " + shell_wort(pdf));
  EXPECT_EQ(liste.status, 0) << liste.text;
  return static_cast<int>(std::count(liste.text.begin(), liste.text.end(), '\n')) - 2;
}

// Both forms of the page print alike: with its pictures embedded, and with
// them beside it in "Card log files" (where the screen fetches them late).
TEST(KartenlogDruck, PrintsOnA4LandscapePages) {
  test::TempOrdner tmp;
  const fs::path aus = fs::current_path() / "kartenlog_druck";
  fs::remove_all(aus);
  fs::create_directories(aus);
  fs::path vorschau = tmp / "Vorschau";
  fs::create_directories(vorschau);
  auto bild = test::ausfuehren("ffmpeg -v error -f lavfi -i testsrc=size=192x108 -frames:v 1 -y " +
                               shell_wort(vorschau / "bild.jpg") + " && ffmpeg -v error -f lavfi -i "
                               "testsrc=size=240x80 -frames:v 1 -y " + shell_wort(vorschau / "logo.png"));
  ASSERT_EQ(bild.status, 0) << bild.text;
  const BerichtDaten daten = viele_karten(vorschau);

  std::optional<int> bilder_eingebettet;
  for (const bool beiseite : {false, true}) {
    SCOPED_TRACE(beiseite ? "pictures beside the page" : "pictures embedded");
    const fs::path ordner = aus / (beiseite ? "beiseite" : "eingebettet");
    fs::create_directories(ordner);
    const fs::path seite = ordner / "Card log.html";
    TextSenke text;
    kartenlog_schreiben(daten,
                        beiseite ? Vorschauen{vorschau, ordner / "Card log files", "Card log files"}
                                 : Vorschauen{vorschau, {}, {}},
                        test::feste_zeit(), text);
    std::ofstream(seite, std::ios::binary) << text.nehmen();
    const fs::path pdf = ordner / "Card log.pdf";

    auto druck = test::ausfuehren("HOME=" + shell_wort(tmp / "home") + " chromium --headless --no-sandbox "
                                  "--disable-gpu --no-pdf-header-footer --user-data-dir=" +
                                  shell_wort(tmp / "chromium") + " --print-to-pdf=" + shell_wort(pdf) + " " +
                                  shell_wort("file://" + seite.string()));
    ASSERT_TRUE(fs::exists(pdf)) << druck.text;

    auto info = test::ausfuehren("pdfinfo " + shell_wort(pdf));
    ASSERT_EQ(info.status, 0) << info.text;
    std::smatch format;
    ASSERT_TRUE(std::regex_search(info.text, format,
                                  std::regex(R"re(Page size:\s+([0-9.]+) x ([0-9.]+) pts \(A4\))re")))
        << info.text;
    EXPECT_GT(std::stod(format[1]), std::stod(format[2])) << "landscape";
    std::smatch seiten;
    ASSERT_TRUE(std::regex_search(info.text, seiten, std::regex(R"(Pages:\s+(\d+))")));
    // The table, the two small card blocks, then one page for each card of twelve clips.
    EXPECT_EQ(std::stoi(seiten[1]), 5);
    // Every thumbnail and the logo, whichever way the page holds them.
    const int bilder = bilder_im_pdf(pdf);
    if (!bilder_eingebettet) {
      EXPECT_GE(bilder, 37);
      bilder_eingebettet = bilder;
    } else {
      EXPECT_EQ(bilder, *bilder_eingebettet);
    }

    auto raster = test::ausfuehren("pdftoppm -png -r 60 " + shell_wort(pdf) + " " + shell_wort(ordner / "seite"));
    ASSERT_EQ(raster.status, 0) << raster.text;
    EXPECT_TRUE(fs::exists(ordner / "seite-1.png"));
  }
}

}  // namespace
}  // namespace ovrel
