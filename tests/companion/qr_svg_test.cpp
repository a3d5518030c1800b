/*
 * Tests qr_svg, which renders text as a QR code in a single-line SVG string. The tests check the
 * image size, the exact start of the output, repeatability, the length limit and a real scan. The
 * helper mass reads the side of the image from the first width attribute, and the module size from
 * the horizontal run of the path's first square. The scan test converts the SVG to PNG with
 * rsvg-convert and decodes it with zbarimg, so both tools must be installed.
 */
#include "companion/qr_svg.h"

#include <regex>

#include <gtest/gtest.h>

#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// Width in modules of the code inside the image, from the image side and module size.
struct Mass {
  int seite;
  int modul;
};

// The first width="…" belongs to the svg element, because it comes before the rect. The first "M x
// y h n" is the top-left dark module, so n is one module wide.
Mass mass(const std::string& svg) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("width=\"(\\d+)\"")));
  int seite = std::stoi(m[1]);
  std::smatch p;
  EXPECT_TRUE(std::regex_search(svg, p, std::regex("d=\"M(\\d+) (\\d+)h(\\d+)")));
  return {seite, std::stoi(p[3])};
}

TEST(QrSvg, GeometryOfVersions1And8And40) {
  struct Fall {
    std::string text;
    int seite;
    int modul;
  };
  // Worked numbers: 21 modules plus a 4-module border on each side gives N = 29, and 29 × 8 = 232.
  // Likewise 57 × 4 = 228 and 185 × 2 = 370.
  const Fall faelle[] = {
      {"ovrel", 232, 8},                 // version 1: 21 modules, N = 29
      {std::string(140, 'x'), 228, 4},  // version 8: 49 modules, N = 57 (level M holds 123 to 152 bytes)
      {std::string(2331, 'x'), 370, 2}, // version 40: 177 modules, N = 185 (level M holds 2331 bytes)
  };
  for (const Fall& f : faelle) {
    auto svg = qr_svg(f.text);
    ASSERT_TRUE(svg) << svg.error();
    Mass m = mass(*svg);
    EXPECT_EQ(m.seite, f.seite) << f.text.size();
    EXPECT_EQ(m.modul, f.modul) << f.text.size();
    // The first square starts right after the four-module border, for example "M32 32h8v8H32V32M"
    // for version 1 with 8-pixel modules.
    std::string u = std::to_string(f.modul), vier = std::to_string(4 * f.modul);
    EXPECT_NE(svg->find("d=\"M" + vier + " " + vier + "h" + u + "v" + u + "H" + vier + "V" + vier + "M"),
              std::string::npos);
  }
}

TEST(QrSvg, ExactTextAndDeterministic) {
  auto svg = qr_svg("ovrel");
  ASSERT_TRUE(svg);
  EXPECT_TRUE(svg->starts_with(
      "<?xml version=\"1.0\" standalone=\"yes\"?><svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
      "width=\"232\" height=\"232\" viewBox=\"0 0 232 232\" shape-rendering=\"crispEdges\"><rect x=\"0\" y=\"0\" "
      "width=\"232\" height=\"232\" fill=\"#FFFFFF\"/><path fill=\"#0B0F0D\" d=\"M32 32h8v8H32V32M40 32h8v8H40V32"));
  EXPECT_TRUE(svg->ends_with("\"/></svg>"));
  EXPECT_EQ(svg->find('\n'), std::string::npos);
  // The same input must give the identical string.
  EXPECT_EQ(qr_svg("ovrel"), svg);
}

TEST(QrSvg, TooLongForVersion40) {
  // 2331 bytes still fit (see above), and one more byte gives the fixed text "data too long".
  EXPECT_EQ(qr_svg(std::string(2332, 'x')), std::unexpected(std::string("data too long")));
}

TEST(QrSvg, ScansBackToTheLink) {
  // The link contains UTF-8 bytes outside ASCII and a percent escape. zbarimg with -Sbinary
  // returns the raw bytes, so the comparison below is exact to the byte.
  const std::string link =
      "ovrel://pair?v=1&mac=00112233445566778899aabbccddeeff&code=0123456789abcdef"
      "&key=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8&name=B\xC3\xBCro-PC%202";
  auto svg = qr_svg(link);
  ASSERT_TRUE(svg);
  test::TempOrdner ordner;
  auto datei = ordner.datei("qr.svg", *svg);
  auto png = ordner / "qr.png";
  auto bild = test::ausfuehren("rsvg-convert -o " + test::shell_wort(png.string()) + " " +
                               test::shell_wort(datei.string()));
  ASSERT_EQ(bild.status, 0) << bild.text;
  auto gelesen = test::ausfuehren("zbarimg --quiet --raw -Sbinary " + test::shell_wort(png.string()), false);
  ASSERT_EQ(gelesen.status, 0) << gelesen.text;
  std::string text = gelesen.text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  EXPECT_EQ(text, link);
}

}  // namespace
}  // namespace ovrel
