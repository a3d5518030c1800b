// Why an ExifTool run gave no answer, as the notices name it: one that hangs
// gave none in time, one that ends at once or prints garbage gave none that
// could be read, one that isn't there isn't installed, and one that is but
// can't be run (its interpreter missing, not a program, a folder or a loop
// of links of its name) or the system won't start couldn't be started, and why. One that answers file after file, slower
// than the base limit in all, is not cut off.
#include "detect/werkzeuge.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "detect/falsches_exiftool.h"
#include "platform/dialog_prozess.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using std::chrono::milliseconds;

std::vector<std::filesystem::path> dateien(const test::TempOrdner& ordner, std::size_t anzahl) {
  std::vector<std::filesystem::path> aus;
  for (std::size_t i = 0; i < anzahl; ++i) aus.push_back(ordner.datei(fmt::format("C{:04}.MOV", i), "x"));
  return aus;
}

TEST(ExiftoolGruende, EachFailureHasItsReason) {
  test::TempOrdner werkzeug, karte;
  const auto liste = dateien(karte, 3);
  int skripte = 0;
  auto skript = [&](std::string_view inhalt, mode_t modus = 0755) {
    auto pfad = werkzeug.datei(fmt::format("skript-{}/exiftool", ++skripte), inhalt);
    EXPECT_EQ(::chmod(pfad.c_str(), modus), 0);
    return pfad;
  };
  struct Fall {
    const char* name;
    ProzessBefehl exiftool;
    std::optional<ExifOhneAntwort> grund;  // none: an answer
    std::size_t objekte = 0;
    const char* text = "";
  };
  const std::vector<Fall> faelle = {
      {"hangs", {test::falsches_exiftool(werkzeug, test::Fehlverhalten::haengt).string(), {}},
       ExifOhneAntwort::zu_spaet, 0, "ExifTool gave no answer in time"},
      {"ends at once", {test::falsches_exiftool(werkzeug, test::Fehlverhalten::sofort).string(), {}},
       ExifOhneAntwort::sonst, 0, "ExifTool gave no readable answer"},
      {"prints garbage", {test::falsches_exiftool(werkzeug, test::Fehlverhalten::muell).string(), {}},
       ExifOhneAntwort::sonst, 0, "ExifTool gave no readable answer"},
      {"prints without end", {test::falsches_exiftool(werkzeug, test::Fehlverhalten::endlos).string(), {}},
       ExifOhneAntwort::sonst, 0, "ExifTool gave no readable answer"},
      {"isn't there", {(werkzeug / "exiftool/exiftool").string(), {}}, ExifOhneAntwort::fehlt, 0,
       "ExifTool isn't installed"},
      {"isn't on the search path", {"ovrel-kein-exiftool", {}}, ExifOhneAntwort::fehlt, 0, "ExifTool isn't installed"},
      {"lies below a file", {(werkzeug.datei("datei") / "exiftool").string(), {}}, ExifOhneAntwort::fehlt, 0,
       "ExifTool isn't installed"},
      // It is there, but it can't be run: it says why.
      {"names an interpreter that isn't there", {skript("#!/nonexistent/perl -w\nprint 1;\n").string(), {}},
       ExifOhneAntwort::startet_nicht, 0, "ExifTool couldn't be started: its interpreter /nonexistent/perl isn't there"},
      {"is marked a program but isn't one", {skript("Image::ExifTool\n").string(), {}},
       ExifOhneAntwort::startet_nicht, 0, "ExifTool couldn't be started: Exec format error (os error 8)"},
      {"isn't marked a program", {skript("#!/usr/bin/perl\n", 0644).string(), {}}, ExifOhneAntwort::startet_nicht,
       0, "ExifTool couldn't be started: Permission denied (os error 13)"},
      // An answer that leaves a file out is an answer: the caller finds the file missing.
      {"leaves one out", {test::falsches_exiftool(werkzeug, test::Fehlverhalten::auslassen).string(), {}},
       std::nullopt, 2},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    bool ueber_zeit = false;
    ExifOhneAntwort grund = ExifOhneAntwort::sonst;
    // Only the one that hangs waits out its limit: the others have the standard one.
    const auto grundzeit = fall.grund == ExifOhneAntwort::zu_spaet ? milliseconds(2000) : werkzeug_grundzeit;
    auto json = exiftool_json(fall.exiftool, {"-j"}, liste, {}, exiftool_grenzen(liste.size(), grundzeit),
                              &ueber_zeit, &grund);
    EXPECT_EQ(json.has_value(), !fall.grund.has_value());
    if (json) {
      EXPECT_EQ(json->size(), fall.objekte);
      continue;
    }
    EXPECT_EQ(grund, *fall.grund);
    EXPECT_EQ(ueber_zeit, *fall.grund == ExifOhneAntwort::zu_spaet);
    EXPECT_EQ(exiftool_grund_text(grund), fall.text);
  }
}

// ExifTool is there along PATH, but what is there can't be run: it couldn't
// be started, and the notice says why; only a name that leads nowhere
// isn't installed.
TEST(ExiftoolGruende, OneOnThePathThatCantBeRunIsNotCalledMissing) {
  test::TempOrdner werkzeug, karte;
  const auto liste = dateien(karte, 3);
  const auto schleife = werkzeug / "schleife";
  std::filesystem::create_symlink("schleife", schleife);
  auto skript = [](const std::filesystem::path& pfad, const std::string& inhalt, mode_t modus) {
    std::ofstream(pfad) << inhalt;
    EXPECT_EQ(::chmod(pfad.c_str(), modus), 0);
  };
  struct Fall {
    const char* name;
    std::function<void(const std::filesystem::path& exiftool)> anlegen;
    std::string text;  // "{}": the path of the entry
  };
  const std::vector<Fall> faelle = {
      {"a folder", [](const auto& p) { std::filesystem::create_directories(p); },
       "ExifTool couldn't be started: {} is a folder"},
      {"no right to run it", [&](const auto& p) { skript(p, "#!/usr/bin/perl\n", 0644); },
       "ExifTool couldn't be started: {}: Permission denied (os error 13)"},
      {"a loop of links", [](const auto& p) { std::filesystem::create_symlink("exiftool", p); },
       "ExifTool couldn't be started: {}: Too many levels of symbolic links (os error 40)"},
      {"a script whose interpreter is a loop of links",
       [&](const auto& p) { skript(p, "#!" + schleife.string() + "\n", 0755); },
       "ExifTool couldn't be started: its interpreter " + schleife.string() +
           ": Too many levels of symbolic links (os error 40)"},
      {"a link to nothing", [&](const auto& p) { std::filesystem::create_symlink(werkzeug / "nichts", p); },
       "ExifTool isn't installed"},
  };
  const std::string pfad = std::getenv("PATH");
  int nummer = 0;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto ordner = werkzeug / fmt::format("pfad-{}", ++nummer);
    std::filesystem::create_directories(ordner);
    fall.anlegen(ordner / "exiftool");
    ::setenv("PATH", ordner.c_str(), 1);
    ExifOhneAntwort grund = ExifOhneAntwort::zu_spaet;
    auto json = exiftool_json({"exiftool", {}}, {"-j"}, liste, {}, exiftool_grenzen(liste.size()), nullptr, &grund);
    ::setenv("PATH", pfad.c_str(), 1);
    EXPECT_FALSE(json.has_value());
    EXPECT_EQ(exiftool_grund_text(grund), fmt::format(fmt::runtime(fall.text), (ordner / "exiftool").string()));
  }
}

// An ExifTool that answers ten files every 0.5 s: 60 files take 3 s, more
// than the base limit of 2 s, and never 2 s without an answer (a run of 60
// files has 6 s in all).
TEST(ExiftoolGruende, OneThatKeepsAnsweringIsNotCutOff) {
  test::TempOrdner werkzeug, karte;
  const auto liste = dateien(karte, 60);
  const auto langsam = werkzeug.datei("exiftool", R"(#!/bin/sh
while [ "$1" != "-@" ]; do shift; done
printf '['
n=0
while IFS= read -r datei; do
  [ $((n % 10)) = 0 ] && sleep 0.5
  [ $n = 0 ] || printf ','
  n=$((n + 1))
  printf '{"SourceFile": "%s", "Duration": 1}\n' "$datei"
done < "$2"
printf ']\n'
)");
  ASSERT_EQ(::chmod(langsam.c_str(), 0755), 0);
  const auto beginn = std::chrono::steady_clock::now();
  std::size_t gemeldet = 0;
  auto json = exiftool_json({langsam.string(), {}}, {"-j"}, liste, [&](std::size_t n) { gemeldet = n; },
                            exiftool_grenzen(liste.size(), milliseconds(2000)));
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->size(), 60u);
  EXPECT_EQ(gemeldet, 60u);
  EXPECT_GT(std::chrono::steady_clock::now() - beginn, milliseconds(2000));
}

// ExifTool is there, but the system refuses to start it (here: 512 tools
// that end with the program run already): it is not called missing.
TEST(ExiftoolGruende, OneThatCantBeStartedIsNotCalledMissing) {
  test::TempOrdner werkzeug, karte;
  const auto liste = dateien(karte, 3);
  const ProzessBefehl exiftool{test::falsches_exiftool(werkzeug, test::Fehlverhalten::absurd).string(), {}};
  // Two descriptors each are kept open here.
  rlimit grenze{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &grenze), 0);
  const rlimit vorher = grenze;
  grenze.rlim_cur = std::max<rlim_t>(grenze.rlim_cur, std::min<rlim_t>(grenze.rlim_max, 4096));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &grenze), 0);
  std::vector<std::unique_ptr<DialogProzess>> laufend;
  for (;;) {
    auto katze = DialogProzess::starten({"/bin/cat", {}});
    if (!katze) break;
    laufend.push_back(std::move(*katze));
    ASSERT_LE(laufend.size(), 512u);
  }
  EXPECT_EQ(laufend.size(), 512u);
  ExifOhneAntwort grund = ExifOhneAntwort::sonst;
  auto json = exiftool_json(exiftool, {"-j"}, liste, {}, exiftool_grenzen(liste.size()), nullptr, &grund);
  laufend.clear();
  ::setrlimit(RLIMIT_NOFILE, &vorher);
  EXPECT_FALSE(json.has_value());
  EXPECT_EQ(grund, ExifOhneAntwort::startet_nicht);
  EXPECT_EQ(exiftool_grund_text(grund), "ExifTool couldn't be started: Resource temporarily unavailable (os error 11)");
  // With room again, it starts.
  EXPECT_TRUE(exiftool_json(exiftool, {"-j"}, liste, {}, exiftool_grenzen(liste.size())).has_value());
}

}  // namespace
}  // namespace ovrel
