// A test leaves nothing behind, however it ends: a test program run in its
// room (tests/testraum.c, as CTest runs every test) mounts what the card
// tests mount (an ext4 image on a loop device, a tmpfs, an exFAT drive
// through exfat-fuse on a loop device over the FUSE medium that keeps
// bytes wrong) and then is killed as CTest kills a test at its time limit
// (SIGKILL to the program CTest started), fails an assertion, or crashes.
// Afterwards no process of its namespaces is left (test, FUSE drivers,
// medium), so neither are its namespaces' mounts, and its loop devices are
// detached.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mount_fixture.h"
#include "shell.h"
#include "temp_ordner.h"

extern char** environ;

namespace ovrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr const char* art_variable = "OVREL_TESTRAUM_ART";
constexpr const char* bericht_variable = "OVREL_TESTRAUM_BERICHT";

std::string verweis(const fs::path& p) {
  std::error_code f;
  return fs::read_symlink(p, f).string();
}

// The file a loop device reads, as the kernel names it; empty when detached.
std::string hinterlegt(const std::string& geraet) {
  std::ifstream f("/sys/block/" + fs::path(geraet).filename().string() + "/loop/backing_file");
  std::string zeile;
  std::getline(f, zeile);
  return zeile;
}

// The processes (in this one's view) whose PID or mount namespace is one of `namensraeume`.
std::vector<std::string> prozesse_in(const std::set<std::string>& namensraeume) {
  std::vector<std::string> gefunden;
  std::error_code f;
  for (fs::directory_iterator it("/proc", f), ende; !f && it != ende; it.increment(f)) {
    const std::string pid = it->path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const char* art : {"pid", "mnt"})
      if (namensraeume.contains(verweis(it->path() / "ns" / art))) {
        std::ifstream kommando(it->path() / "cmdline");
        std::string befehl((std::istreambuf_iterator<char>(kommando)), {});
        for (char& c : befehl) c = c == '\0' ? ' ' : c;
        gefunden.push_back(pid + ": " + befehl);
        break;
      }
  }
  return gefunden;
}

// An exFAT drive through exfat-fuse on a loop device over an image on the
// FUSE medium, the image in the tmpfs `ram`; unmounted on every path the
// program still runs.
struct ExfatAufMedium {
  TempOrdner ordner;
  std::optional<Schleife> schleife;
  bool medium = false, laufwerk = false;
  std::string fehler;

  explicit ExfatAufMedium(const fs::path& ram) {
    fs::create_directories(ordner / "medium");
    fs::create_directories(ordner / "laufwerk");
    const fs::path bild = ram / "bild.img";
    if (!schritt("truncate -s 16M " + shell_wort(bild)) ||
        !schritt(shell_wort(OVREL_VERFAELSCHER) + " " + shell_wort(bild) + " " + shell_wort(ordner / "medium")))
      return;
    medium = true;
    schleife.emplace(ordner / "medium/bild");
    if (!schleife->ok()) {
      fehler = schleife->fehler();
      return;
    }
    laufwerk = schritt("mkfs.exfat " + shell_wort(schleife->geraet())) &&
               schritt("mount.exfat-fuse " + shell_wort(schleife->geraet()) + " " + shell_wort(ordner / "laufwerk"));
  }
  ~ExfatAufMedium() {
    if (laufwerk) schritt("umount " + shell_wort(ordner / "laufwerk"));
    schleife.reset();
    for (int i = 0; medium && i < 100; ++i) {
      if (schritt("umount " + shell_wort(ordner / "medium"))) medium = false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (medium) schritt("umount -l " + shell_wort(ordner / "medium"));
  }
  bool schritt(const std::string& befehl) {
    auto [rc, aus] = ausfuehren(befehl);
    if (rc != 0 && fehler.empty()) fehler = befehl + ": " + aus;
    return rc == 0;
  }
};

// The test program's part in its room: mounts, says what, and ends as `art` says.
void im_raum(const std::string& art, const fs::path& bericht) {
  TestMount ext4(Abbild{.typ = "ext4", .label = "RAUM"});
  ASSERT_TRUE(ext4.ok()) << ext4.fehler();
  TestMount ram(Tmpfs{.kilobytes = 24 * 1024});
  ASSERT_TRUE(ram.ok()) << ram.fehler();
  ExfatAufMedium exfat(ram.ziel());
  ASSERT_TRUE(exfat.laufwerk) << exfat.fehler;

  std::ostringstream text;
  text << "ns " << verweis("/proc/self/ns/pid") << "\n"
       << "ns " << verweis("/proc/self/ns/mnt") << "\n";
  for (const auto& geraet : {ext4.geraet(), exfat.schleife->geraet()})
    text << "loop " << geraet << " " << hinterlegt(geraet) << "\n";
  // Read by the test once whole.
  std::ofstream(bericht.string() + ".neu") << text.str();
  fs::rename(bericht.string() + ".neu", bericht);

  if (art == "kill") {
    for (;;) ::pause();
  } else if (art == "assertion") {
    FAIL() << "failing as asked, its drives mounted";
  } else if (art == "abort") {
    std::abort();
  }
}

struct Ende {
  const char* art;
  const char* wie;
};

TEST(Testraum, NothingIsLeftWhenATestIsKilledFailsOrCrashes) {
  if (const char* art = std::getenv(art_variable)) return im_raum(art, std::getenv(bericht_variable));
  if (::geteuid() != 0) GTEST_SKIP() << "mounts need root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
  if (ausfuehren("command -v mount.exfat-fuse").status != 0) GTEST_SKIP() << "exfat-fuse is not installed";

  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  for (const Ende& ende : {Ende{"kill", "killed at its time limit"}, Ende{"assertion", "failing an assertion"},
                           Ende{"abort", "crashing"}}) {
    SCOPED_TRACE(ende.wie);
    TempOrdner tmp;
    const fs::path bericht = tmp / "bericht";
    std::vector<std::string> umgebung;
    for (char** e = environ; *e; ++e) umgebung.emplace_back(*e);
    umgebung.push_back(std::string(art_variable) + "=" + ende.art);
    umgebung.push_back(std::string(bericht_variable) + "=" + bericht.string());
    std::vector<char*> env, argv;
    for (auto& e : umgebung) env.push_back(e.data());
    env.push_back(nullptr);
    std::string programm = OVREL_TESTRAUM, selbst = fs::read_symlink("/proc/self/exe").string(),
                f = filter;
    argv = {programm.data(), selbst.data(), f.data(), nullptr};
    // What it prints (a failure, as asked) goes to a file, shown when this test fails.
    const fs::path ausgabe = tmp / "ausgabe";
    const pid_t raum = ::fork();
    if (raum == 0) {
      const int fd = ::open(ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::execve(argv[0], argv.data(), env.data());
      ::_exit(127);
    }
    ASSERT_GT(raum, 0);

    // Its report, once it has mounted everything (or its end, when it couldn't).
    int status = 0;
    bool beendet = false;
    for (int i = 0; i < 1200 && !fs::exists(bericht); ++i) {
      if (::waitpid(raum, &status, WNOHANG) == raum) {
        beendet = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!beendet && std::string(ende.art) == "kill") {
      ::kill(raum, SIGKILL);
    }
    if (!beendet) ::waitpid(raum, &status, 0);
    ASSERT_TRUE(fs::exists(bericht)) << "the test in its room did not mount everything (status " << status
                                     << "):\n" << lesen(ausgabe);
    if (std::string(ende.art) == "kill") EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "its end counted as a pass: " << status;

    std::set<std::string> namensraeume;
    std::map<std::string, std::string> schleifen;  // device → its file
    std::ifstream ein(bericht);
    for (std::string wort; ein >> wort;) {
      std::string wert;
      ein >> wert;
      if (wort == "ns") namensraeume.insert(wert);
      if (wort == "loop") std::getline(ein >> std::ws, schleifen[wert]);
    }
    ASSERT_EQ(namensraeume.size(), 2u);
    ASSERT_EQ(schleifen.size(), 2u);

    // The kernel takes the room down a moment after its last process is gone.
    auto uebrig = [&] {
      std::vector<std::string> reste = prozesse_in(namensraeume);
      for (const auto& [geraet, datei] : schleifen) {
        const std::string jetzt = hinterlegt(geraet);
        if (!jetzt.empty() && (jetzt == datei || jetzt == datei + " (deleted)"))
          reste.push_back(geraet + " still on " + jetzt);
      }
      return reste;
    };
    std::vector<std::string> reste = uebrig();
    for (int i = 0; i < 200 && !reste.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reste = uebrig();
    }
    EXPECT_TRUE(reste.empty()) << ::testing::PrintToString(reste) << "\n" << lesen(ausgabe);
  }
}

}  // namespace
}  // namespace ovrel
