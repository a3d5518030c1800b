// The guard that ends the programs' process groups when the program ends,
// seen from a PID namespace of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pid_raum.h"
#include "platform/dialog_prozess.h"
#include "platform/prozess.h"
#include "platform/prozesse_sehen.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::bis;
using test::laeuft;
using test::nach_5_s;
using test::naechste_pid;
using test::pids_aus;
using test::waechter;

// The program, forked: runs `tun` and then waits to be killed.
pid_t programm_starten(const std::function<void()>& tun) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    tun();
    for (;;) ::pause();
  }
  return pid;
}

void markieren(const std::filesystem::path& datei) {
  std::ofstream((datei.string() + ".neu").c_str()) << "x";
  std::filesystem::rename(datei.string() + ".neu", datei);
}

// The guard of the program that started after `vorher` was taken.
pid_t neuer_waechter(const std::set<pid_t>& vorher) {
  pid_t gefunden = 0;
  bis([&] {
    for (pid_t p : waechter())
      if (!vorher.contains(p)) gefunden = p;
    return gefunden != 0;
  });
  return gefunden;
}

// The state letter of a process (R, S, T, Z …), or 0 when it is gone.
char zustand(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  if (!std::getline(stat, zeile)) return 0;
  const auto nach_name = zeile.rfind(')');
  return nach_name != std::string::npos && nach_name + 2 < zeile.size() ? zeile[nach_name + 2] : 0;
}

// Whether the guard `waechter_pid` holds a pidfd of each of `pids`.
bool haelt_pidfds(pid_t waechter_pid, const std::vector<pid_t>& pids) {
  std::set<pid_t> gehalten;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(waechter_pid) + "/fdinfo", ec)) {
    std::ifstream info(e.path());
    for (std::string zeile; std::getline(info, zeile);)
      if (zeile.starts_with("Pid:")) gehalten.insert(std::stoi(zeile.substr(4)));
  }
  return std::all_of(pids.begin(), pids.end(), [&](pid_t p) { return gehalten.contains(p); });
}

// The files a process holds open (its own table's).
std::size_t offene_dateien(pid_t pid) {
  std::size_t anzahl = 0;
  std::error_code ec;
  for (auto e = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && e != std::filesystem::directory_iterator(); e.increment(ec))
    ++anzahl;
  return anzahl;
}

// The guard lets go of a tool's proof once the tool ended and was reaped:
// after a few hundred tools (waited for, kept running, killed at their
// limit) it holds no more files than before, and neither does this process.
TEST(Waechter, HoldsNoHandleOfAToolThatEnded) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));
  const auto alle = waechter();
  ASSERT_EQ(alle.size(), 1u);
  const pid_t sein_waechter = *alle.begin();
  const auto waechter_vorher = offene_dateien(sein_waechter), selbst_vorher = offene_dateien(::getpid());
  std::size_t hoechstens = waechter_vorher;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) {
      EXPECT_TRUE(prozess_ausfuehren({"/bin/sh", {"-c", "/bin/true & wait"}}));
    } else if (i % 3 == 1) {
      auto katze = DialogProzess::starten({"/bin/cat", {}});
      ASSERT_TRUE(katze) << katze.error();
      EXPECT_TRUE((*katze)->fragen("x\n", "x\n"));
    } else {
      EXPECT_FALSE(prozess_ausfuehren({"/bin/sleep", {"600"}}, {std::chrono::milliseconds(20), 1 << 10}));
    }
    hoechstens = std::max(hoechstens, offene_dateien(sein_waechter));
  }
  // "Before" may still count the handle of the tool that found the guard,
  // let go of a moment later: what counts is that nothing is added.
  const bool gleich = bis([&] {
    return offene_dateien(sein_waechter) <= waechter_vorher && offene_dateien(::getpid()) <= selbst_vorher;
  });
  std::fprintf(stderr, "the guard's open files: %zu before, at most %zu during 300 tools, %zu after\n",
               waechter_vorher, hoechstens, offene_dateien(sein_waechter));
  EXPECT_TRUE(gleich) << "the guard holds " << offene_dateien(sein_waechter) << " files, " << waechter_vorher
                      << " before";
  EXPECT_TRUE(waechter().contains(sein_waechter));
}

// Tools whose program can't be run (a missing interpreter, as an ExifTool
// without Perl; a file without the right to run it), each at a known id;
// then unrelated process groups on those ids and the next ones. When the
// program ends, its guard leaves all of them running, and still ends the
// group of a tool of its own that runs.
TEST(Waechter, GroupsOfFailedStartsAreForgottenAndOthersLeftAlone) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  test::TempOrdner tmp;
  const auto ohne_interpreter = tmp.datei("exiftool", "#!/nonexistent/perl\n");
  ::chmod(ohne_interpreter.c_str(), 0755);
  const auto nicht_ausfuehrbar = tmp.datei("ffmpeg", "#!/bin/sh\n");
  const auto bereit = tmp / "bereit", pid_datei = tmp / "pids";
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));  // this process's guard runs
  const auto vorher = waechter();
  const std::vector<pid_t> gescheitert{1000, 1100, 1200};
  const pid_t programm = programm_starten([&] {
    (void)prozess_ausfuehren({"/bin/true", {}});  // its guard runs
    naechste_pid(gescheitert[0]);
    if (prozess_ausfuehren({ohne_interpreter.string(), {"-ver"}})) ::_exit(2);
    naechste_pid(gescheitert[1]);
    if (prozess_ausfuehren({nicht_ausfuehrbar.string(), {"-version"}})) ::_exit(2);
    naechste_pid(gescheitert[2]);
    if (DialogProzess::starten({ohne_interpreter.string(), {"-stay_open", "True"}})) ::_exit(2);
    naechste_pid(2000);
    std::thread([&] {
      (void)prozess_ausfuehren({"/bin/sh", {"-c", "sleep 1000 & echo $! >> '" + pid_datei.string() + "'; wait"}});
    }).detach();
    (void)pids_aus(pid_datei, 1);
    markieren(bereit);
  });
  ASSERT_GT(programm, 0);
  ASSERT_TRUE(bis([&] { return std::filesystem::exists(bereit); })) << "the program didn't get going";
  const auto eigene = pids_aus(pid_datei, 1);
  ASSERT_EQ(eigene.size(), 1u);
  // Groups of their own on the failed tools' ids and the ones after.
  std::vector<pid_t> fremde;
  for (pid_t basis : gescheitert)
    for (pid_t pid = basis; pid < basis + 3; ++pid) {
      naechste_pid(pid);
      const pid_t fremd = ::fork();
      if (fremd == 0) {
        ::setsid();
        for (;;) ::pause();
      }
      ASSERT_EQ(fremd, pid);
      fremde.push_back(fremd);
    }
  const pid_t sein_waechter = neuer_waechter(vorher);
  ASSERT_GT(sein_waechter, 0);
  ASSERT_EQ(::kill(programm, SIGKILL), 0);
  ASSERT_TRUE(bis([&] { return !laeuft(sein_waechter); })) << "the guard didn't end";
  for (pid_t p : fremde) EXPECT_TRUE(laeuft(p)) << "group " << p << " was killed";
  EXPECT_EQ(nach_5_s(eigene), std::vector<pid_t>{}) << "the program's own tool outlived it";
  for (pid_t p : fremde) ::kill(p, SIGKILL);
}

// A guard that doesn't read (stopped) holds up no run of a tool that starts
// processes of its own: many such runs end in their time. A guard that was
// killed is replaced: when the program is then killed, what its running
// tool started ends with it.
TEST(Waechter, AStoppedOrKilledGuardHoldsNothingUp) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  test::TempOrdner tmp;
  const auto los = tmp / "los", fertig = tmp / "fertig", pid_datei = tmp / "pids", gestartet = tmp / "gestartet";
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));
  auto vorher = waechter();
  // Stopped: 400 runs, each forking, end (more than the messages a socket to it takes).
  const pid_t programm = programm_starten([&] {
    (void)prozess_ausfuehren({"/bin/true", {}});
    markieren(gestartet);
    while (!std::filesystem::exists(los)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 400; ++i)
      if (!prozess_ausfuehren({"/bin/sh", {"-c", "/bin/true & wait"}}, {std::chrono::seconds(10), 1 << 20})) ::_exit(3);
    markieren(fertig);
  });
  ASSERT_GT(programm, 0);
  ASSERT_TRUE(bis([&] { return std::filesystem::exists(gestartet); }));
  const pid_t gestoppt = neuer_waechter(vorher);
  ASSERT_GT(gestoppt, 0);
  ASSERT_EQ(::kill(gestoppt, SIGSTOP), 0);
  markieren(los);
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(fertig) && laeuft(programm) && std::chrono::steady_clock::now() < ende)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(fertig)) << "the runs were held up by the stopped guard";
  ::kill(programm, SIGKILL);
  ::kill(gestoppt, SIGCONT);
  ASSERT_TRUE(bis([&] { return !laeuft(programm) && !laeuft(gestoppt); }));

  // Killed: a new guard takes over the running tool's group.
  vorher = waechter();
  const pid_t zweites = programm_starten([&] {
    std::thread([&] {
      (void)prozess_ausfuehren({"/bin/sh",
                                {"-c", "for i in 1 2 3 4 5 6 7 8; do sleep 1000 & echo $! >> '" + pid_datei.string() +
                                           "'; done; wait"}});
    }).detach();
  });
  ASSERT_GT(zweites, 0);
  const auto enkel = pids_aus(pid_datei, 8);
  ASSERT_EQ(enkel.size(), 8u);
  const pid_t erster = neuer_waechter(vorher);
  ASSERT_GT(erster, 0);
  ASSERT_EQ(::kill(erster, SIGKILL), 0);
  vorher.insert(erster);
  const pid_t ersatz = neuer_waechter(vorher);
  ASSERT_GT(ersatz, 0) << "no guard took over";
  ASSERT_EQ(::kill(zweites, SIGKILL), 0);
  EXPECT_EQ(nach_5_s(enkel), std::vector<pid_t>{});
  EXPECT_TRUE(bis([&] { return !laeuft(ersatz); })) << "the guard stayed";
}

// A group whose leader was reaped by whoever took it in after the program
// ended (here this test, while the guard was stopped): what the leader left
// running is killed; a group on a number that came free and went to
// another process meanwhile is left alone.
TEST(Waechter, AGroupWhoseLeaderWasReapedElsewhere) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  test::TempOrdner tmp;
  const auto leiter_datei = tmp / "leiter", enkel_datei = tmp / "enkel";
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));
  const auto vorher = waechter();
  const std::string skript = "echo $$ >> '" + leiter_datei.string() + "'; sleep 1000 & echo $! >> '" +
                             enkel_datei.string() + "'; wait";
  const pid_t programm = programm_starten([&] {
    for (int i = 0; i < 2; ++i) {
      std::thread([&] { (void)prozess_ausfuehren({"/bin/sh", {"-c", skript}}); }).detach();
      (void)pids_aus(enkel_datei, static_cast<std::size_t>(i) + 1);
    }
  });
  ASSERT_GT(programm, 0);
  const auto leiter = pids_aus(leiter_datei, 2), enkel = pids_aus(enkel_datei, 2);
  ASSERT_EQ(leiter.size(), 2u);
  ASSERT_EQ(enkel.size(), 2u);
  const pid_t sein_waechter = neuer_waechter(vorher);
  ASSERT_GT(sein_waechter, 0);
  ASSERT_TRUE(bis([&] { return haelt_pidfds(sein_waechter, leiter); }));
  ASSERT_EQ(::kill(sein_waechter, SIGSTOP), 0);
  ASSERT_EQ(::kill(programm, SIGKILL), 0);
  // The leaders end with the program and are reaped here (once the
  // program's last thread has handed them on).
  auto weg = [](pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); };
  ASSERT_TRUE(bis([&] { return weg(programm) && weg(leiter[0]) && weg(leiter[1]); }));
  // The second group empties; its number goes to a process of its own.
  ::kill(enkel[1], SIGKILL);
  ASSERT_TRUE(bis([&] { return weg(enkel[1]); }));
  naechste_pid(leiter[1]);
  const pid_t fremd = ::fork();
  if (fremd == 0) {
    ::setsid();
    for (;;) ::pause();
  }
  ASSERT_EQ(fremd, leiter[1]);
  ASSERT_EQ(::kill(sein_waechter, SIGCONT), 0);
  ASSERT_TRUE(bis([&] { return !laeuft(sein_waechter); })) << "the guard didn't end";
  EXPECT_EQ(nach_5_s({enkel[0]}), std::vector<pid_t>{}) << "what the leader left outlived the program";
  EXPECT_TRUE(laeuft(fremd)) << "the group now on the leader's number was killed";
  ::kill(fremd, SIGKILL);
}

// The guard is stopped before the program starts its tools, and so never
// reads their proofs while the program lives; the program is killed, its
// tools end and are reaped here, and their numbers go to process groups of
// their own. The guard, going on, leaves those groups alone.
TEST(Waechter, AStoppedGuardLeavesGroupsOnNumbersThatCameRoundAgainAlone) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  test::TempOrdner tmp;
  const auto gestartet = tmp / "gestartet", los = tmp / "los", pid_datei = tmp / "pids";
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));
  const auto vorher = waechter();
  constexpr std::size_t werkzeuge = 3;
  const pid_t programm = programm_starten([&] {
    (void)prozess_ausfuehren({"/bin/true", {}});  // its guard runs
    markieren(gestartet);
    while (!std::filesystem::exists(los)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (std::size_t i = 0; i < werkzeuge; ++i)
      std::thread([&] {
        (void)prozess_ausfuehren({"/bin/sh", {"-c", "echo $$ >> '" + pid_datei.string() + "'; exec sleep 1000"}});
      }).detach();
  });
  ASSERT_GT(programm, 0);
  ASSERT_TRUE(bis([&] { return std::filesystem::exists(gestartet); })) << "the program didn't get going";
  const pid_t sein_waechter = neuer_waechter(vorher);
  ASSERT_GT(sein_waechter, 0);
  ASSERT_EQ(::kill(sein_waechter, SIGSTOP), 0);
  ASSERT_TRUE(bis([&] { return zustand(sein_waechter) == 'T'; }));
  markieren(los);
  const auto eigene = pids_aus(pid_datei, werkzeuge);
  ASSERT_EQ(eigene.size(), werkzeuge);
  ASSERT_EQ(::kill(programm, SIGKILL), 0);
  // The tools end with the program and are reaped here.
  auto weg = [](pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); };
  ASSERT_TRUE(bis([&] { return weg(programm) && std::ranges::all_of(eigene, weg); }));
  std::vector<pid_t> fremde;
  for (pid_t pid : eigene) {
    naechste_pid(pid);
    const pid_t fremd = ::fork();
    if (fremd == 0) {
      ::setsid();
      for (;;) ::pause();
    }
    ASSERT_EQ(fremd, pid);
    fremde.push_back(fremd);
  }
  ASSERT_EQ(::kill(sein_waechter, SIGCONT), 0);
  ASSERT_TRUE(bis([&] { return !laeuft(sein_waechter); })) << "the guard didn't end";
  for (pid_t p : fremde) EXPECT_TRUE(laeuft(p)) << "group " << p << " was killed";
  for (pid_t p : fremde) ::kill(p, SIGKILL);
}

// The program's guard is killed in the program's first moments, and the one
// that replaced it is killed too; the guard is back before the program's
// next start, and when the program is then killed, what its tools started,
// before and after, ends with it.
TEST(Waechter, AGuardKilledTwiceQuicklyIsBackAtOnce) {
  if (!test::im_pid_raum()) return test::im_eigenen_pid_raum_laufen();
  test::TempOrdner tmp;
  const auto los = tmp / "los", bereit = tmp / "bereit", enkel_datei = tmp / "enkel";
  ASSERT_TRUE(prozess_ausfuehren({"/bin/true", {}}));
  auto vorher = waechter();
  const std::string skript = "sleep 1000 & echo $! >> '" + enkel_datei.string() + "'; wait";
  const pid_t programm = programm_starten([&] {
    std::thread([&] { (void)prozess_ausfuehren({"/bin/sh", {"-c", skript}}); }).detach();
    (void)pids_aus(enkel_datei, 1);
    while (!std::filesystem::exists(los)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::thread([&] { (void)prozess_ausfuehren({"/bin/sh", {"-c", skript}}); }).detach();
    (void)pids_aus(enkel_datei, 2);
    markieren(bereit);
  });
  ASSERT_GT(programm, 0);
  pid_t sein_waechter = neuer_waechter(vorher);
  ASSERT_GT(sein_waechter, 0);
  for (int mal = 1; mal <= 2; ++mal) {
    ASSERT_EQ(::kill(sein_waechter, SIGKILL), 0);
    ASSERT_TRUE(bis([&] { return !laeuft(sein_waechter); }));
    vorher.insert(sein_waechter);
    if (mal == 1) {
      sein_waechter = neuer_waechter(vorher);
      ASSERT_GT(sein_waechter, 0) << "no guard took over";
    }
  }
  markieren(los);
  ASSERT_TRUE(bis([&] { return std::filesystem::exists(bereit); })) << "the program's second tool didn't start";
  const auto enkel = pids_aus(enkel_datei, 2);
  ASSERT_EQ(enkel.size(), 2u);
  ASSERT_EQ(::kill(programm, SIGKILL), 0);
  EXPECT_EQ(nach_5_s(enkel), std::vector<pid_t>{}) << "what the tools started outlived the program";
}

}  // namespace
}  // namespace ovrel
