/*
 * Tests reveal, which passes a target to an injected opener only when it is an absolute folder or
 * file that exists, or an http/https address. A file is never opened itself; its parent folder is
 * opened instead. Aufnahme records every target that reaches the opener, so the tests can check
 * what was opened and that refused targets were not. When the opener fails, its own error text
 * becomes reveal's answer.
 */
#include "app/befehle/reveal.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

struct Aufnahme {
  std::vector<std::string> geoeffnet;
  // The lambda captures this, so the Aufnahme must outlive every reveal call that uses its opener.
  Oeffner oeffner() {
    return [this](std::string_view z) -> std::expected<void, std::string> {
      geoeffnet.emplace_back(z);
      return {};
    };
  }
};

TEST(Reveal, OpensAFolderAFilesFolderOrAWebAddress) {
  Aufnahme a;
  test::TempOrdner daten;
  fs::path datei = daten.datei("Card 01/clip.mov", "x");
  EXPECT_TRUE(reveal(daten.pfad().string(), system_dateisystem(), a.oeffner()));
  EXPECT_TRUE(reveal(datei.string(), system_dateisystem(), a.oeffner()));
  // The query string is kept, and the scheme check ignores case, as the upper-case HTTP address on
  // the next call shows.
  EXPECT_TRUE(reveal("https://example.org/help?a=1", system_dateisystem(), a.oeffner()));
  EXPECT_TRUE(reveal("HTTP://example.org", system_dateisystem(), a.oeffner()));
  // Entries arrive in call order, and the file's entry is its "Card 01" parent folder rather than
  // the file path.
  EXPECT_EQ(a.geoeffnet, (std::vector<std::string>{daten.pfad().string(), (daten / "Card 01").string(),
                                                   "https://example.org/help?a=1", "HTTP://example.org"}))
      << "a file shows its folder and is never run";
}

TEST(Reveal, RefusesEverythingElseWithoutStartingAnything) {
  Aufnahme a;
  test::TempOrdner daten;
  // Each case pairs a refused target with its exact error. Only the missing absolute path gets
  // "can't be found". Option-like words, relative paths, other schemes, an address with no host or
  // with a space, and a device node all get the generic text.
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"-n", "-n is not a folder, a file or a web address"},
      {"--help", "--help is not a folder, a file or a web address"},
      {"relative/folder", "relative/folder is not a folder, a file or a web address"},
      {"file:///etc", "file:///etc is not a folder, a file or a web address"},
      {"javascript:alert(1)", "javascript:alert(1) is not a folder, a file or a web address"},
      {"https://", "https:// is not a folder, a file or a web address"},
      {"https://a b", "https://a b is not a folder, a file or a web address"},
      {(daten / "missing").string(), (daten / "missing").string() + " can't be found"},
      {"/dev/null", "/dev/null is not a folder, a file or a web address"},
  };
  for (const auto& [ziel, text] : faelle) {
    auto ergebnis = reveal(ziel, system_dateisystem(), a.oeffner());
    ASSERT_FALSE(ergebnis) << ziel;
    EXPECT_EQ(ergebnis.error(), text);
  }
  // Checked after all cases have run: not one refused target reached the opener.
  EXPECT_TRUE(a.geoeffnet.empty());
}

TEST(Reveal, TheOpenersErrorIsTheAnswer) {
  test::TempOrdner daten;
  auto ergebnis = reveal(daten.pfad().string(), system_dateisystem(),
                         [](std::string_view) -> std::expected<void, std::string> {
    // reveal returns this text verbatim, adding no prefix of its own.
    return std::unexpected("xdg-open: No such file or directory (os error 2)");
  });
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), "xdg-open: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ovrel
