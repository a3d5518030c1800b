#include "platform/prozess.h"
#include "platform/suchpfad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_ordner.h"

namespace ovrel {
namespace {

ProzessErgebnis laufen(std::string programm, std::vector<std::string> argumente) {
  auto ergebnis = prozess_ausfuehren({std::move(programm), std::move(argumente)});
  EXPECT_TRUE(ergebnis.has_value()) << ergebnis.error();
  return ergebnis.value_or(ProzessErgebnis{});
}

TEST(Prozess, ArgumentsReachTheProgramLiterally) {
  auto r = laufen("/usr/bin/printf", {"%s|", "a b", "$(touch x)", "; rm -rf /", "*", "'\"", ""});
  EXPECT_EQ(r.ausgabe, "a b|$(touch x)|; rm -rf /|*|'\"||");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Prozess, BothStreamsAreDrainedWhileItRuns) {
  // 1 MiB on each stream, far beyond a pipe's buffer, written alternately.
  auto r = laufen("/bin/sh", {"-c", "for i in $(seq 16); do head -c 65536 /dev/zero; "
                                    "head -c 65536 /dev/zero >&2; done; exit 3"});
  EXPECT_EQ(r.ausgabe.size(), 16u * 65536);
  EXPECT_EQ(r.fehlerausgabe.size(), 16u * 65536);
  EXPECT_EQ(r.exit_code, 3);
}

TEST(Prozess, StandardInputIsEmpty) {
  auto r = laufen("/bin/cat", {});
  EXPECT_EQ(r.ausgabe, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Prozess, NoDescriptorLeaksIntoTheChild) {
  test::TempOrdner tmp;
  std::FILE* offen = std::fopen(tmp.datei("offen").c_str(), "r");  // without close-on-exec
  ASSERT_NE(offen, nullptr);
  int fd = fileno(offen);
  auto r = laufen("/bin/sh", {"-c", "test -e /proc/self/fd/" + std::to_string(fd) + " && echo leak || echo clean"});
  std::fclose(offen);
  EXPECT_EQ(r.ausgabe, "clean\n");
}

TEST(Prozess, SignalAndStartFailures) {
  EXPECT_EQ(laufen("/bin/sh", {"-c", "kill -9 $$"}).exit_code, 137);
  auto fehlt = prozess_ausfuehren({"/nonexistent/ovrel-tool", {}});
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error(), "/nonexistent/ovrel-tool: No such file or directory (os error 2)");
  auto unbekannt = prozess_ausfuehren({"ovrel-no-such-program", {}});
  ASSERT_FALSE(unbekannt);
  EXPECT_EQ(unbekannt.error(), "ovrel-no-such-program: not found on the search path");
  EXPECT_EQ(laufen("printf", {"x"}).ausgabe, "x");  // bare names go along PATH
}

TEST(Suchpfad, OnlyAbsoluteFoldersCount) {
  test::TempOrdner tmp;
  tmp.datei("a/ffmpeg", "x");
  tmp.datei("b/ffmpeg", "x");
  std::filesystem::create_directories(tmp / "ordner/ffmpeg");  // a folder is no program
  auto a = (tmp / "a").string(), b = (tmp / "b").string(), ordner = (tmp / "ordner").string();
  std::filesystem::current_path(tmp.pfad() / "a");  // relative and empty entries would find a/ffmpeg
  struct Fall { std::string pfad; std::optional<std::string> erwartet; };
  for (auto& [pfad, erwartet] : {Fall{a + ":" + b, a + "/ffmpeg"}, Fall{b + ":" + a, b + "/ffmpeg"},
                                 Fall{"::.:" + ordner + ":" + b, b + "/ffmpeg"}, Fall{":.", std::nullopt},
                                 Fall{"", std::nullopt}, Fall{ordner, std::nullopt}}) {
    auto gefunden = im_suchpfad_finden("ffmpeg", pfad);
    EXPECT_EQ(gefunden ? std::optional(gefunden->string()) : std::nullopt, erwartet) << pfad;
  }
  EXPECT_FALSE(im_suchpfad_finden("../a/ffmpeg", a));
  std::filesystem::current_path("/");
}

}  // namespace
}  // namespace ovrel
