// A test leaves nothing behind, however it ends: a test program run in its
// room (tests/testraum.c, as CTest runs every test) mounts what the card
// tests mount (an ext4 image on a loop device, a tmpfs, an exFAT drive
// through exfat-fuse on a loop device over the FUSE medium that keeps
// bytes wrong) and then is killed as CTest kills a test at its time limit
// (SIGKILL to the program CTest started), fails an assertion, or crashes.
// Afterwards no process of its namespaces is left (test, FUSE drivers,
// medium), so neither are its namespaces' mounts, and its loop devices are
// detached. And a room ends only the FUSE connections made in it: a FUSE
// file system mounted by its caller before it runs (a user's sshfs, another
// test's drive) still answers afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// ---- FUSE connections the room didn't make -------------------------------

const fs::path verbindungen = "/sys/fs/fuse/connections";

// The number the kernel names the FUSE connection of the file system at `ordner` by; 0 when none.
unsigned long verbindung_von(const fs::path& ordner) {
  struct stat st;
  if (::stat(ordner.c_str(), &st) != 0) return 0;
  return (static_cast<unsigned long>(major(st.st_dev)) << 20) | minor(st.st_dev);
}

// Requests of the connection `id` not answered yet; -1 when it is gone.
long wartend(unsigned long id) {
  std::ifstream f(verbindungen / std::to_string(id) / "waiting");
  long n = -1;
  return f >> n ? n : -1;
}

// What the file "da" of the FUSE file system at `ordner` answers: its text, or the error.
std::string antwort(const fs::path& ordner) {
  const int fd = ::open((ordner / "da").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  char puffer[16];
  const ssize_t n = ::read(fd, puffer, sizeof puffer);
  const int fehler = errno;
  ::close(fd);
  return n < 0 ? std::strerror(fehler) : std::string(puffer, static_cast<std::size_t>(n));
}

// The caller's FUSE file system (tests/verklemmtes_medium.c), mounted where
// a user's would be: not in a folder the room takes for another test's
// drive ("/ovrel-"). Ended and unmounted on every path.
struct FuseDesAufrufers {
  fs::path ordner, ziel;
  unsigned long verbindung = 0;
  std::string fehler;

  FuseDesAufrufers() {
    std::string muster = (fs::temp_directory_path() / "aufrufer-XXXXXX").string();
    if (!::mkdtemp(muster.data())) std::abort();
    ordner = muster;
    ziel = ordner / "fuse";
    fs::create_directories(ziel);
    const auto [rc, aus] = ausfuehren(shell_wort(OVREL_VERKLEMMT) + " " + shell_wort(ziel));
    if (rc != 0) fehler = aus;
    else verbindung = verbindung_von(ziel);
  }
  ~FuseDesAufrufers() {
    if (verbindung != 0 && ausfuehren("umount " + shell_wort(ziel)).status != 0) {
      abbrechen();
      ausfuehren("umount -l " + shell_wort(ziel));
    }
    std::error_code f;
    fs::remove_all(ordner, f);
  }
  void abbrechen() const { std::ofstream(verbindungen / std::to_string(verbindung) / "abort") << "1"; }
};

// Starts `argv` with its output in `ausgabe`; in a process group of its
// own when `gruppe`, to be killed whole as CTest kills a test.
pid_t starten(std::vector<std::string> argv, const fs::path& ausgabe, bool gruppe = false) {
  std::vector<char*> zeiger;
  for (auto& a : argv) zeiger.push_back(a.data());
  zeiger.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (gruppe) ::setpgid(0, 0);
    const int fd = ::open(ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execv(zeiger[0], zeiger.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of `pid` once it has ended, within a guard against a
// hang; killed and reaped when it hasn't.
std::optional<int> ende_abwarten(pid_t pid, std::chrono::seconds grenze) {
  const auto bis = std::chrono::steady_clock::now() + grenze;
  int status = 0;
  while (std::chrono::steady_clock::now() < bis) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

// Why FUSE connections can't be made and looked at here; empty when they can.
std::string fuse_unpruefbar() {
  constexpr long fusectl = 0x65735543;
  struct statfs art;
  if (::geteuid() != 0) return "mounts need root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse: FUSE is not available here";
  if (::statfs(verbindungen.c_str(), &art) != 0 || art.f_type != fusectl)
    return "the FUSE connections aren't listed here (no fusectl): the test runs outside its room";
  return "";
}

struct Raum {
  const char* wie;
  bool eigene_fuse;  // its test mounts a FUSE driver that waits for itself, and leaves it
};

TEST(Testraum, TheCallersFuseStillAnswersAfterARoomAndTheRoomsOwnIsEnded) {
  if (const std::string warum = fuse_unpruefbar(); !warum.empty()) GTEST_SKIP() << warum;
  for (const Raum& raum : {Raum{"a room whose test does nothing", false},
                           Raum{"a room whose test leaves its own FUSE driver waiting for itself", true}}) {
    SCOPED_TRACE(raum.wie);
    FuseDesAufrufers aufrufer;
    ASSERT_EQ(aufrufer.fehler, "");
    ASSERT_EQ(antwort(aufrufer.ziel), "da\n");
    TempOrdner tmp;
    const fs::path eigene = tmp / "eigene", bericht = tmp / "bericht";
    fs::create_directories(eigene);
    std::vector<std::string> argv{OVREL_TESTRAUM, "/bin/true"};
    if (raum.eigene_fuse)
      argv = {OVREL_TESTRAUM, "/bin/sh", "-c",
              shell_wort(OVREL_VERKLEMMT) + " " + shell_wort(eigene) + " verklemmt && mountpoint -d " +
                  shell_wort(eigene) + " > " + shell_wort(bericht)};
    const auto status = ende_abwarten(starten(argv, tmp / "ausgabe"), std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value()) << "the room did not end:\n" << lesen(tmp / "ausgabe");
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << lesen(tmp / "ausgabe");

    EXPECT_EQ(antwort(aufrufer.ziel), "da\n");
    EXPECT_GE(wartend(aufrufer.verbindung), 0) << "the caller's FUSE connection is gone";
    if (raum.eigene_fuse) {
      unsigned haupt = 0, neben = 0;
      ASSERT_EQ(std::sscanf(lesen(bericht).c_str(), "%u:%u", &haupt, &neben), 2) << lesen(tmp / "ausgabe");
      const unsigned long eigene_verbindung = (static_cast<unsigned long>(haupt) << 20) | neben;
      EXPECT_NE(eigene_verbindung, aufrufer.verbindung);
      // Gone with the room, a moment after its last process.
      for (int i = 0; i < 200 && wartend(eigene_verbindung) >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(wartend(eigene_verbindung), -1) << "the room's own FUSE connection is left";
    }
  }
}

// A room killed as CTest kills a test at its time limit, whose test takes
// its time to end: meanwhile the room's guard ends the room's connections
// that hang, mounted nowhere. A connection of the caller's in that state
// (a look at a file waiting, unmounted lazily) is not the room's.
TEST(Testraum, AKilledRoomsGuardLeavesTheCallersWaitingConnection) {
  if (const std::string warum = fuse_unpruefbar(); !warum.empty()) GTEST_SKIP() << warum;
  FuseDesAufrufers aufrufer;
  ASSERT_EQ(aufrufer.fehler, "");
  // A look at "haengt" that waits for its answer.
  const pid_t schauend = ::fork();
  if (schauend == 0) {
    struct stat st;
    ::_exit(::stat((aufrufer.ziel / "haengt").c_str(), &st) == 0 ? 0 : errno);
  }
  ASSERT_GT(schauend, 0);
  struct Abraeumen {
    const FuseDesAufrufers& fuse;
    pid_t pid;
    ~Abraeumen() {
      fuse.abbrechen();
      ::waitpid(pid, nullptr, 0);
    }
  } abraeumen{aufrufer, schauend};
  for (int i = 0; i < 200 && wartend(aufrufer.verbindung) < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(wartend(aufrufer.verbindung), 1);
  ASSERT_EQ(ausfuehren("umount -l " + shell_wort(aufrufer.ziel)).status, 0);

  TempOrdner tmp;
  const fs::path bericht = tmp / "bericht";
  const pid_t raum = starten({OVREL_TESTRAUM, "/bin/sh", "-c",
                              "trap '' TERM; echo ns $(readlink /proc/$$/ns/pid) ns $(readlink /proc/$$/ns/mnt) > " + shell_wort(bericht) +
                                  ".neu && mv " + shell_wort(bericht) + ".neu " + shell_wort(bericht) +
                                  " && sleep 60"},
                             tmp / "ausgabe");
  for (int i = 0; i < 1200 && !fs::exists(bericht); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(raum, SIGKILL);
  ::waitpid(raum, nullptr, 0);
  ASSERT_TRUE(fs::exists(bericht)) << lesen(tmp / "ausgabe");
  std::set<std::string> namensraeume;
  std::ifstream ein(bericht);
  for (std::string wort, ns; ein >> wort >> ns;) namensraeume.insert(ns);
  ASSERT_EQ(namensraeume.size(), 2u);
  // The room's first process gives its test a few seconds to end before it
  // kills it; the guard (in the room's mount namespace) looks every half
  // second meanwhile.
  std::vector<std::string> reste = prozesse_in(namensraeume);
  for (int i = 0; i < 1200 && !reste.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reste = prozesse_in(namensraeume);
  }
  ASSERT_TRUE(reste.empty()) << ::testing::PrintToString(reste);

  int status = 0;
  EXPECT_EQ(::waitpid(schauend, &status, WNOHANG), 0) << "the caller's look was ended: " << status;
  EXPECT_EQ(wartend(aufrufer.verbindung), 1) << "the caller's connection was ended";
}

// A room killed whole as CTest kills a test at its time limit, its first
// process too, whose test left its own FUSE driver waiting for itself in a
// mount namespace of its own: the guard, which saw it mounted there, ends
// it, and the room goes.
TEST(Testraum, AKilledRoomsGuardEndsItsOwnFuseDriverWaitingForItself) {
  if (const std::string warum = fuse_unpruefbar(); !warum.empty()) GTEST_SKIP() << warum;
  TempOrdner tmp;
  const fs::path eigene = tmp / "eigene", bericht = tmp / "bericht";
  fs::create_directories(eigene);
  const pid_t raum = starten(
      {OVREL_TESTRAUM, "/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
       shell_wort(OVREL_VERKLEMMT) + " " + shell_wort(eigene) + " verklemmt && echo ns $(readlink /proc/$$/ns/pid) ns " +
           "$(readlink /proc/$$/ns/mnt) verbindung $(mountpoint -d " + shell_wort(eigene) + ") > " +
           shell_wort(bericht) + ".neu && mv " + shell_wort(bericht) + ".neu " + shell_wort(bericht) + " && sleep 100"},
      tmp / "ausgabe", true);
  ASSERT_GT(raum, 0);
  for (int i = 0; i < 1200 && !fs::exists(bericht); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Long enough for the guard to have looked (it looks a few times a second).
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::kill(-raum, SIGKILL);
  ::waitpid(raum, nullptr, 0);
  ASSERT_TRUE(fs::exists(bericht)) << lesen(tmp / "ausgabe");
  std::set<std::string> namensraeume;
  unsigned haupt = 0, neben = 0;
  std::ifstream ein(bericht);
  for (std::string wort, wert; ein >> wort >> wert;)
    if (wort == "ns") namensraeume.insert(wert);
    else if (wort == "verbindung") std::sscanf(wert.c_str(), "%u:%u", &haupt, &neben);
  ASSERT_EQ(namensraeume.size(), 2u);
  const unsigned long verbindung = (static_cast<unsigned long>(haupt) << 20) | neben;
  ASSERT_GE(wartend(verbindung), 0);

  std::vector<std::string> reste = prozesse_in(namensraeume);
  for (int i = 0; i < 1200 && !reste.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reste = prozesse_in(namensraeume);
  }
  EXPECT_TRUE(reste.empty()) << ::testing::PrintToString(reste);
  for (int i = 0; i < 200 && wartend(verbindung) >= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wartend(verbindung), -1) << "the room's own FUSE connection is left";
  // What would be left otherwise: the driver waiting for itself, and the room with it.
  if (wartend(verbindung) >= 0) std::ofstream(verbindungen / std::to_string(verbindung) / "abort") << "1";
}

}  // namespace
}  // namespace ovrel
