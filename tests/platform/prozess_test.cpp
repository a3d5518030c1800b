#include "platform/prozess.h"
#include "platform/dialog_prozess.h"
#include "platform/suchpfad.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mount_fixture.h"
#include "platform/prozesse_sehen.h"
#include "stummes_medium.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::laeuft;
using test::nach_5_s;
using test::pids_aus;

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

// A file open on a FUSE volume whose driver answers nothing (stopped here;
// one busy with a slow card's reads answers only after them) holds up no
// start, of a program waited for or of one left running: the child never
// holds it, so it never has to close it.
TEST(Prozess, AStartWaitsForNoFuseDriver) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
  if (test::ausfuehren("command -v mount.exfat-fuse").status != 0) GTEST_SKIP() << "exfat-fuse is not installed";
  test::TestMount karte(test::Abbild{.typ = "exfat", .label = "CARD"});
  ASSERT_TRUE(karte.ok()) << karte.fehler();
  std::ofstream(karte.ziel() / "C0001.MP4") << "clip";
  const auto treiber = karte.fuse_treiber();
  ASSERT_TRUE(treiber) << "no driver process for " << karte.geraet();
  const std::vector<std::pair<const char*, std::function<std::optional<std::string>()>>> starts{
      {"run and waited for",
       [] {
         auto r = prozess_ausfuehren({"/bin/true", {}});
         if (!r) return std::optional<std::string>(r.error());
         return r->exit_code == 0 ? std::nullopt : std::optional<std::string>("exit code " + std::to_string(r->exit_code));
       }},
      {"left running", [] {
         auto r = prozess_starten({"/bin/true", {}});
         return r ? std::nullopt : std::optional<std::string>(r.error());
       }},
  };
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    const int offen = ::open((karte.ziel() / "C0001.MP4").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(offen, 0);
    ASSERT_EQ(::kill(*treiber, SIGSTOP), 0);
    auto lauf = std::async(std::launch::async, start);
    const bool ohne_warten = lauf.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::kill(*treiber, SIGCONT);
    ::close(offen);
    EXPECT_TRUE(ohne_warten) << "the start waited for the stopped driver";
    EXPECT_EQ(lauf.get(), std::nullopt);
  }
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

// Only a program that isn't there is called missing; one that is there but
// can't be run says why, whether waited for or kept running, named by its
// path or found along PATH (where the first entry of its name that can't
// be run tells why, when no other can be).
TEST(Prozess, AStartFailureSaysWhetherTheProgramIsMissing) {
  test::TempOrdner ordner;
  auto programm = [&](const std::string& name, std::string_view inhalt, mode_t modus) {
    auto pfad = ordner.datei(name, inhalt);
    EXPECT_EQ(::chmod(pfad.c_str(), modus), 0);
    return pfad.string();
  };
  const std::string schleife = (ordner / "schleife").string();
  std::filesystem::create_symlink("schleife", schleife);
  // The search path: a folder, a file that may not be run, a loop of links
  // and a link to nothing, each under a name of its own.
  const auto suchpfad = ordner / "pfad";
  std::filesystem::create_directories(suchpfad / "ovrel-ordner");
  programm("pfad/ovrel-gesperrt", "#!/bin/sh\n", 0644);
  std::filesystem::create_symlink("ovrel-schleife", suchpfad / "ovrel-schleife");
  std::filesystem::create_symlink(ordner / "nichts", suchpfad / "ovrel-ins-nichts");
  const std::string pfad = std::getenv("PATH");
  ::setenv("PATH", suchpfad.c_str(), 1);
  struct Fall {
    const char* name;
    std::string programm;
    std::string fehler;  // after "{program}: "
    bool fehlt;
  };
  std::vector<Fall> faelle = {
      {"no such file", (ordner / "nichts").string(), "No such file or directory (os error 2)", true},
      {"below a file", programm("datei", "", 0644) + "/tool", "Not a directory (os error 20)", true},
      {"not on the search path", "ovrel-no-such-program", "not found on the search path", true},
      {"an interpreter that isn't there", programm("skript", "#!/nonexistent/perl -w\nprint 1;\n", 0755),
       "its interpreter /nonexistent/perl isn't there", false},
      {"marked a program but isn't one", programm("text", "just text\n", 0755), "Exec format error (os error 8)",
       false},
      {"not marked a program", programm("nicht", "#!/bin/sh\n", 0644), "Permission denied (os error 13)", false},
      {"a loop of links", schleife, "Too many levels of symbolic links (os error 40)", false},
      {"an interpreter that is a loop of links", programm("schleifenskript", "#!" + schleife + "\n", 0755),
       "its interpreter " + schleife + ": Too many levels of symbolic links (os error 40)", false},
      {"a folder on the search path", "ovrel-ordner", (suchpfad / "ovrel-ordner").string() + " is a folder", false},
      {"not marked a program on the search path", "ovrel-gesperrt",
       (suchpfad / "ovrel-gesperrt").string() + ": Permission denied (os error 13)", false},
      {"a loop of links on the search path", "ovrel-schleife",
       (suchpfad / "ovrel-schleife").string() + ": Too many levels of symbolic links (os error 40)", false},
      {"a link to nothing on the search path", "ovrel-ins-nichts", "not found on the search path", true},
  };
  // A copy of a system program whose loader is named where there is none.
  std::ifstream wahr("/bin/true", std::ios::binary);
  std::string lader((std::istreambuf_iterator<char>(wahr)), std::istreambuf_iterator<char>());
  if (auto stelle = lader.find("/ld-linux"); stelle != std::string::npos) {
    lader[stelle + 1] = 'X';
    faelle.push_back({"a loader that isn't there", programm("lader", lader, 0755),
                      "a program it needs to run isn't there", false});
  }
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const std::string text = fall.programm + ": " + fall.fehler;
    auto lauf = prozess_ausfuehren({fall.programm, {}});
    ASSERT_FALSE(lauf);
    EXPECT_EQ(lauf.error(), text);
    EXPECT_EQ(programm_fehlt(lauf.error(), fall.programm), fall.fehlt);
    auto dialog = DialogProzess::starten({fall.programm, {}});
    ASSERT_FALSE(dialog);
    EXPECT_EQ(dialog.error(), text);
  }
  ::setenv("PATH", pfad.c_str(), 1);
}

// A program stuck in a read of a drive that never answers can't die when
// it is killed: its run ends at the limit all the same, waited for or kept
// running, after a short wait for its end; the program is reaped once the
// read fails (here: once the test ends the drive), by no one the test waits for.
TEST(Prozess, AProgramThatCantDieDoesntHoldItsRun) {
  test::StummesMedium medium;
  ASSERT_TRUE(medium.ok()) << medium.fehler();
  test::TempOrdner tmp;
  const auto pids = tmp / "pids";
  const std::string lesen = "echo $$ >> '" + pids.string() + "'; exec cat '" + medium.datei().string() + "'";
  const ProzessGrenzen grenzen{std::chrono::minutes(1), 1 << 20, std::chrono::milliseconds(1000)};
  auto beginn = std::chrono::steady_clock::now();
  auto r = prozess_ausfuehren({"/bin/sh", {"-c", lesen}}, grenzen);
  const auto gewartet = std::chrono::steady_clock::now() - beginn;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "/bin/sh: no answer for 1 s \u2013 ended");
  auto dialog = DialogProzess::starten({"/bin/sh", {"-c", "read zeile; " + lesen}});
  ASSERT_TRUE(dialog) << dialog.error();
  beginn = std::chrono::steady_clock::now();
  auto antwort = (*dialog)->fragen("los\n", "fertig\n", grenzen);
  ASSERT_FALSE(antwort);
  EXPECT_EQ(antwort.error(), "/bin/sh: no answer for 1 s \u2013 ended");
  dialog->reset();
  const auto gefragt = std::chrono::steady_clock::now() - beginn;
  std::fprintf(stderr, "stuck in a read: run ended after %.2f s, request after %.2f s\n",
               std::chrono::duration<double>(gewartet).count(), std::chrono::duration<double>(gefragt).count());
  const auto gestartet = pids_aus(pids, 2);
  ASSERT_EQ(gestartet.size(), 2u);
  // Both are still there, killed and blocked in their read.
  for (pid_t pid : gestartet) EXPECT_TRUE(laeuft(pid)) << pid;
  medium.beenden();
  EXPECT_EQ(nach_5_s(gestartet), std::vector<pid_t>{});
  // Reaped: not even a zombie is left.
  for (pid_t pid : gestartet)
    for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (pid_t pid : gestartet) EXPECT_EQ(::kill(pid, 0), -1) << pid << " was not reaped";
}

// A program that hangs (ignoring SIGTERM), one that closes its output and
// hangs, and one that prints without end: each is ended at its limit, reaped,
// and its run fails with the limit's text.
TEST(Prozess, ARunPastItsLimitIsEndedAndReaped) {
  test::TempOrdner tmp;
  const std::string pid_datei = (tmp / "pid").string();
  struct Fall {
    std::string skript;
    ProzessGrenzen grenzen;
    std::string fehler;
  };
  const std::string merken = "echo $$ > '" + pid_datei + "'; trap '' TERM; ";
  for (const auto& [skript, grenzen, fehler] : {
           Fall{merken + "exec sleep 600", {std::chrono::milliseconds(300), 1 << 20}, "/bin/sh: no end after 0.3 s \u2013 ended"},
           Fall{merken + "exec >&- 2>&- sleep 600", {std::chrono::seconds(1), 1 << 20}, "/bin/sh: no end after 1 s \u2013 ended"},
           Fall{merken + "exec yes", {std::chrono::minutes(10), 65536}, "/bin/sh: printed more than 65536 bytes \u2013 ended"},
           Fall{merken + "exec head -c 3000000 /dev/zero", {std::chrono::minutes(10), 2500000},
                "/bin/sh: printed more than 2.5 MB \u2013 ended"}}) {
    SCOPED_TRACE(skript);
    std::filesystem::remove(pid_datei);
    auto r = prozess_ausfuehren({"/bin/sh", {"-c", skript}}, grenzen);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler);
    const pid_t pid = std::stoi(test::lesen(pid_datei));
    EXPECT_FALSE(laeuft(pid));
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
  }
  // Within its limits a run is as before.
  auto r = prozess_ausfuehren({"/bin/sh", {"-c", "head -c 65536 /dev/zero"}}, {std::chrono::seconds(30), 65536});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ausgabe.size(), 65536u);
}

// The programs this process starts end with it, however it ends, whichever
// thread started them and whether that thread still runs: a process with a
// kept-running program started by a thread that ended, and a program it waits
// for on another thread, is killed with SIGKILL; both are gone at once.
TEST(Prozess, ChildrenEndWithTheProgramWhicheverThreadStartedThem) {
  test::TempOrdner tmp;
  const auto a = tmp / "a", b = tmp / "b", bereit = tmp / "bereit";
  // The children left behind come to this process, which reaps them.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t programm = ::fork();
  ASSERT_GE(programm, 0);
  if (programm == 0) {
    std::unique_ptr<DialogProzess> dialog;
    std::thread([&] {
      auto p = DialogProzess::starten({"/bin/sh", {"-c", "echo $$ > '" + a.string() + "'; exec sleep 600"}});
      if (p) dialog = std::move(*p);
    }).join();
    std::thread([&] {
      (void)prozess_ausfuehren({"/bin/sh", {"-c", "echo $$ > '" + b.string() + "'; exec sleep 600"}});
    }).detach();
    std::ofstream(bereit) << "x";
    ::pause();
    ::_exit(0);
  }
  auto pid_von = [](const std::filesystem::path& datei) -> pid_t {
    for (int i = 0; i < 1000; ++i) {
      std::string text = test::lesen(datei);
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  };
  const pid_t kind_a = pid_von(a), kind_b = pid_von(b);
  for (int i = 0; i < 1000 && !std::filesystem::exists(bereit); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(kind_a, 0);
  ASSERT_GT(kind_b, 0);
  EXPECT_TRUE(laeuft(kind_a)) << "the thread that started it has ended, the program lives on";
  ASSERT_EQ(::kill(programm, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(programm, &status, 0), programm);
  for (pid_t kind : {kind_a, kind_b}) {
    // Reaped here, as it was left; the kernel's SIGKILL ended it.
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
}

// A program that starts a child of its own (`sleep 1000 &`) and then ends,
// passes its limit, or is kept running and let go or passes its limit: the
// child is ended with it, and a run that ended by itself is not held up by
// the child keeping its output open.
TEST(Prozess, WhatAProgramStartsEndsWithIt) {
  test::TempOrdner tmp;
  const auto pid_datei = tmp / "pids";
  const std::string kind = "sleep 1000 & echo $! >> '" + pid_datei.string() + "'; ";
  struct Fall {
    const char* name;
    std::function<std::optional<std::string>()> lauf;  // what went wrong
  };
  const std::vector<Fall> faelle{
      {"ends by itself",
       [&]() -> std::optional<std::string> {
         auto r = prozess_ausfuehren({"/bin/sh", {"-c", kind + "echo fertig"}}, {std::chrono::seconds(60), 1 << 20});
         if (!r) return r.error();
         if (r->ausgabe != "fertig\n" || r->exit_code != 0) return "output " + r->ausgabe;
         return std::nullopt;
       }},
      {"passes its limit",
       [&]() -> std::optional<std::string> {
         auto r = prozess_ausfuehren({"/bin/sh", {"-c", kind + "exec sleep 600"}}, {std::chrono::seconds(1), 1 << 20});
         if (r) return "no limit";
         return std::nullopt;
       }},
      {"kept running, then let go",
       [&]() -> std::optional<std::string> {
         auto p = DialogProzess::starten({"/bin/sh", {"-c", kind + "exec cat"}});
         if (!p) return p.error();
         auto antwort = (*p)->fragen("hallo\n", "\n", {std::chrono::seconds(60), 1 << 20});
         if (!antwort) return antwort.error();
         return std::nullopt;
       }},
      {"kept running, past its limit",
       [&]() -> std::optional<std::string> {
         auto p = DialogProzess::starten({"/bin/sh", {"-c", kind + "exec sleep 600"}});
         if (!p) return p.error();
         if ((*p)->fragen("hallo\n", "\n", {std::chrono::milliseconds(300), 1 << 20})) return "an answer";
         return std::nullopt;
       }},
  };
  for (const auto& [name, lauf] : faelle) {
    SCOPED_TRACE(name);
    std::filesystem::remove(pid_datei);
    EXPECT_EQ(lauf(), std::nullopt);
    const auto kinder = pids_aus(pid_datei, 1);
    ASSERT_EQ(kinder.size(), 1u);
    EXPECT_EQ(nach_5_s(kinder), std::vector<pid_t>{});
  }
}

// A process killed with SIGKILL leaves nothing its programs started: neither
// of a program it waits for nor of one kept running.
TEST(Prozess, WhatProgramsStartEndsWhenTheProgramIsKilled) {
  test::TempOrdner tmp;
  const auto pid_datei = tmp / "pids";
  const std::string kind = "sleep 1000 & echo $! >> '" + pid_datei.string() + "'; ";
  // The children left behind come to this process, which reaps them.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t programm = ::fork();
  ASSERT_GE(programm, 0);
  if (programm == 0) {
    std::unique_ptr<DialogProzess> dialog;
    std::thread([&] {
      auto p = DialogProzess::starten({"/bin/sh", {"-c", kind + "exec sleep 600"}});
      if (p) dialog = std::move(*p);
    }).join();
    std::thread([&] { (void)prozess_ausfuehren({"/bin/sh", {"-c", kind + "exec sleep 600"}}); }).detach();
    ::pause();
    ::_exit(0);
  }
  const auto kinder = pids_aus(pid_datei, 2);
  ASSERT_EQ(kinder.size(), 2u);
  ASSERT_EQ(::kill(programm, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(programm, &status, 0), programm);
  EXPECT_EQ(nach_5_s(kinder), std::vector<pid_t>{});
  for (pid_t k : kinder) ::kill(k, SIGKILL);
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// Only a program in an absolute folder that may be run is found: a folder
// and a file without the right to run it are passed over.
TEST(Suchpfad, OnlyAbsoluteFoldersCount) {
  test::TempOrdner tmp;
  for (const char* name : {"a/ffmpeg", "b/ffmpeg"})
    std::filesystem::permissions(tmp.datei(name, "#!/bin/sh\n"), std::filesystem::perms::owner_all);
  tmp.datei("gesperrt/ffmpeg", "#!/bin/sh\n");  // readable, not runnable
  std::filesystem::create_directories(tmp / "ordner/ffmpeg");  // a folder is no program
  auto a = (tmp / "a").string(), b = (tmp / "b").string(), ordner = (tmp / "ordner").string(),
       gesperrt = (tmp / "gesperrt").string();
  std::filesystem::current_path(tmp.pfad() / "a");  // relative and empty entries would find a/ffmpeg
  struct Fall { std::string pfad; std::optional<std::string> erwartet; };
  for (auto& [pfad, erwartet] : {Fall{a + ":" + b, a + "/ffmpeg"}, Fall{b + ":" + a, b + "/ffmpeg"},
                                 Fall{"::.:" + ordner + ":" + b, b + "/ffmpeg"}, Fall{":.", std::nullopt},
                                 Fall{"", std::nullopt}, Fall{ordner, std::nullopt},
                                 Fall{gesperrt + ":" + b, b + "/ffmpeg"}, Fall{gesperrt, std::nullopt}}) {
    auto gefunden = im_suchpfad_finden("ffmpeg", pfad);
    EXPECT_EQ(gefunden ? std::optional(gefunden->string()) : std::nullopt, erwartet) << pfad;
  }
  EXPECT_FALSE(im_suchpfad_finden("../a/ffmpeg", a));
  std::filesystem::current_path("/");
}

}  // namespace
}  // namespace ovrel
