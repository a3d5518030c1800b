#include "platform/prozess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <chrono>
#include <optional>
#include <cstring>
#include <thread>

#include "platform/linux/antworten.h"
#include "platform/linux/prozess/kind_starten.h"
#include "platform/linux/prozess/laufuhr.h"
#include "platform/linux/systemfehler.h"


namespace ovrel {
namespace {

// Closes its descriptors on every path.
struct Rohr {
  int fd[2] = {-1, -1};
  ~Rohr() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void schliessen(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

// A descriptor that becomes readable when the child ends (a pidfd), or -1.
struct Kindende {
  int fd = -1;
  explicit Kindende(pid_t pid) : fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~Kindende() {
    if (fd >= 0) ::close(fd);
  }
};

// Milliseconds for poll() until `zeit` has passed (at least 0).
int bis_ms(std::chrono::nanoseconds zeit) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(zeit).count();
  return static_cast<int>(std::clamp<std::int64_t>(ms, 0, INT_MAX));
}

// Reads both pipes until both are closed, handing each piece of standard
// output to `bei_ausgabe` too; stops early, with the limit's text, when
// the run's time by `uhr` passes the `zeit` of `grenzen`, more than its
// bytes came, no answer came for its `stille` or the wall clock passed its
// ceiling. Once the child `pid` has
// ended, what is left of its group is ended, so that a process it left
// behind holding the pipes doesn't keep them open.
std::optional<std::string> beide_lesen(pid_t pid, int aus, int fehler, std::string& ausgabe,
                                       std::string& fehlerausgabe,
                                       const std::function<void(std::string_view)>& bei_ausgabe, Laufuhr& uhr,
                                       const ProzessGrenzen& grenzen, std::string_view name) {
  Kindende ende(pid);
  pollfd fds[3] = {{aus, POLLIN, 0}, {fehler, POLLIN, 0}, {ende.fd, POLLIN, 0}};
  std::string* ziel[2] = {&ausgabe, &fehlerausgabe};
  int offen = 2;
  bool beendet = false;
  char puffer[65536];
  const bool mit_stille = grenzen.stille.count() > 0;
  const auto decke = deckenzeit(grenzen);
  // The clock's time without an answer when the last answer came.
  auto still_ab = uhr.stillzeit();
  Antworten antworten(grenzen);
  while (offen > 0) {
    auto jetzt = std::chrono::steady_clock::now();
    auto rest_zeit = [&] { return std::chrono::nanoseconds(grenzen.zeit) - uhr.zeit_fuer(mit_stille, jetzt); };
    auto rest_still = [&] { return std::chrono::nanoseconds(grenzen.stille) - (uhr.stillzeit(jetzt) - still_ab); };
    // Only a look at the program tells whether its time really passed.
    if (rest_zeit().count() <= 0 || (mit_stille && rest_still().count() <= 0) || uhr.faellig(jetzt)) {
      uhr.messen(rohr_wartet(fds[0].fd) || rohr_wartet(fds[1].fd), jetzt);
      if (rest_zeit().count() <= 0) return zeitgrenze_text(name, grenzen.zeit);
      if (mit_stille && rest_still().count() <= 0) return stillegrenze_text(name, grenzen.stille);
    }
    const auto rest_decke = decke - uhr.wandzeit(jetzt);
    if (rest_decke.count() <= 0) return zeitgrenze_text(name, decke);
    auto rest = std::min<std::chrono::nanoseconds>({rest_zeit(), rest_decke, Laufuhr::takt});
    if (mit_stille) rest = std::min(rest, rest_still());
    // Not looked at again sooner than that: time it doesn't count comes slowly.
    rest = std::max<std::chrono::nanoseconds>(rest, std::chrono::milliseconds(10));
    // Without a pidfd the child's end is looked for every tenth of a second.
    int bereit = ::poll(fds, 3, beendet || ende.fd >= 0 ? bis_ms(rest) : std::min(bis_ms(rest), 100));
    if (bereit < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (!beendet && (fds[2].revents != 0 || (ende.fd < 0 && kind_beendet(pid)))) {
      beendet = true;
      fds[2].fd = -1;
      gruppe_beenden(pid);
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, puffer, sizeof puffer);
      if (n > 0) {
        if (ausgabe.size() + fehlerausgabe.size() + static_cast<std::size_t>(n) > grenzen.ausgabe)
          return ausgabegrenze_text(name, grenzen.ausgabe);
        if (mit_stille && antworten.neu(std::string_view(puffer, static_cast<std::size_t>(n)), i == 0))
          still_ab = uhr.stillzeit();
        ziel[i]->append(puffer, static_cast<std::size_t>(n));
        if (i == 0 && bei_ausgabe) {
          try {
            bei_ausgabe(std::string_view(puffer, static_cast<std::size_t>(n)));
          } catch (...) {
            // A listener that fails never leaves the program unwaited for.
          }
        }
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --offen;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<ProzessErgebnis, std::string> prozess_ausfuehren(
    const ProzessBefehl& befehl, const ProzessGrenzen& grenzen, const std::function<void(std::string_view)>& bei_ausgabe) {
  auto gefunden = programm_finden(befehl.programm);
  if (!gefunden) return std::unexpected(gefunden.error());

  Rohr aus, fehler;
  if (::pipe2(aus.fd, O_CLOEXEC) != 0 || ::pipe2(fehler.fd, O_CLOEXEC) != 0)
    return std::unexpected(fmt::format("{}: {}", befehl.programm, systemfehler(errno)));

  auto pid = kind_starten({*gefunden, befehl.argumente, -1, aus.fd[1], fehler.fd[1]});
  if (!pid) return std::unexpected(startfehler_text(befehl.programm, *gefunden, pid.error()));
  aus.schliessen(1);
  fehler.schliessen(1);

  Laufuhr uhr(*pid);
  ProzessErgebnis ergebnis;
  if (auto grenze = beide_lesen(*pid, aus.fd[0], fehler.fd[0], ergebnis.ausgabe, ergebnis.fehlerausgabe, bei_ausgabe,
                                uhr, grenzen, befehl.programm)) {
    kind_toeten(*pid);
    return std::unexpected(std::move(*grenze));
  }
  // Its output closed, the program still has the rest of its time to end;
  // with a limit without an answer, it can answer no more: blocked on a
  // drive for that long since, it hangs.
  int status = 0;
  const bool mit_stille = grenzen.stille.count() > 0;
  const auto decke = deckenzeit(grenzen);
  const auto still_ab = uhr.stillzeit();
  auto still_zu_lang = [&] { return mit_stille && uhr.stillzeit() - still_ab >= grenzen.stille; };
  while (!kind_ernten(*pid, status, false)) {
    if (uhr.wandzeit() >= decke) {
      kind_toeten(*pid);
      return std::unexpected(zeitgrenze_text(befehl.programm, decke));
    }
    if (uhr.zeit_fuer(mit_stille) >= grenzen.zeit || still_zu_lang()) {
      uhr.messen(false);
      if (uhr.zeit_fuer(mit_stille) >= grenzen.zeit) {
        kind_toeten(*pid);
        return std::unexpected(zeitgrenze_text(befehl.programm, grenzen.zeit));
      }
      if (still_zu_lang()) {
        kind_toeten(*pid);
        return std::unexpected(stillegrenze_text(befehl.programm, grenzen.stille));
      }
    } else if (uhr.faellig()) {
      uhr.messen(false);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) ergebnis.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) ergebnis.exit_code = 128 + WTERMSIG(status);
  return ergebnis;
}

std::expected<ProzessErgebnis, std::string> prozess_ausfuehren(
    const ProzessBefehl& befehl, const std::function<void(std::string_view)>& bei_ausgabe) {
  return prozess_ausfuehren(befehl, ProzessGrenzen{}, bei_ausgabe);
}

std::chrono::milliseconds deckenzeit(const ProzessGrenzen& grenzen) { return grenzen.zeit * decke_faktor; }

std::string zeitgrenze_text(std::string_view programm, std::chrono::milliseconds zeit) {
  const auto ms = zeit.count();
  if (ms % 1000 == 0) return fmt::format("{}: no end after {} s \u2013 ended", programm, ms / 1000);
  return fmt::format("{}: no end after {:.1f} s \u2013 ended", programm, static_cast<double>(ms) / 1000.0);
}

namespace {

std::string sekunden_text(std::chrono::milliseconds zeit) {
  const auto ms = zeit.count();
  if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
  return fmt::format("{:.1f} s", static_cast<double>(ms) / 1000.0);
}

}  // namespace

std::string stillegrenze_text(std::string_view programm, std::chrono::milliseconds zeit) {
  return fmt::format("{}: no answer for {} \u2013 ended", programm, sekunden_text(zeit));
}

bool zeitgrenze_erreicht(std::string_view fehler, std::string_view programm, const ProzessGrenzen& grenzen) {
  return fehler == zeitgrenze_text(programm, grenzen.zeit) || fehler == zeitgrenze_text(programm, deckenzeit(grenzen)) ||
         (grenzen.stille.count() > 0 && fehler == stillegrenze_text(programm, grenzen.stille));
}

std::string ausgabegrenze_text(std::string_view programm, std::size_t bytes) {
  if (bytes >= 1000 * 1000)
    return fmt::format("{}: printed more than {:.1f} MB \u2013 ended", programm, static_cast<double>(bytes) / 1e6);
  return fmt::format("{}: printed more than {} bytes \u2013 ended", programm, bytes);
}

bool programm_fehlt(std::string_view fehler, std::string_view programm) {
  if (fehler == fmt::format("{}: not found on the search path", programm)) return true;
  // What the file itself names to run it missing is told apart (startfehler_text);
  // a loop of links is there, though it leads nowhere.
  for (int fehlt : {ENOENT, ENOTDIR})
    if (fehler == fmt::format("{}: {}", programm, systemfehler(fehlt))) return true;
  return false;
}

std::expected<void, std::string> prozess_starten(const ProzessBefehl& befehl) {
  auto gefunden = programm_finden(befehl.programm);
  if (!gefunden) return std::unexpected(gefunden.error());
  // Started as the programs this one waits for (so a card file open on a
  // busy FUSE volume never holds the start up), but left running when this
  // process ends; it writes where this process writes.
  // A standard descriptor this process was started without becomes /dev/null.
  auto offen = [](int fd) { return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1; };
  auto pid = kind_starten({.programm = *gefunden, .argumente = befehl.argumente, .ein = offen(STDIN_FILENO),
                           .aus = offen(STDOUT_FILENO), .fehler = offen(STDERR_FILENO),
                           .endet_mit_programm = false});
  if (!pid) return std::unexpected(startfehler_text(befehl.programm, *gefunden, pid.error()));
  try {
    std::thread([pid = *pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the ended program stays a zombie until this process ends.
  }
  return {};
}

std::filesystem::path eigene_programmdatei() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Once the file was replaced (an installed update), the link names the old one as "… (deleted)".
  constexpr std::string_view ersetzt = " (deleted)";
  if (std::string text = p.string(); text.ends_with(ersetzt)) p = text.substr(0, text.size() - ersetzt.size());
  return p;
}

}  // namespace ovrel
