/*
 * Runs a helper program as a dialog partner. starten finds the program and starts it with its
 * input on a socket, its output on a pipe and its errors on /dev/null. fragen then writes one
 * request and reads until the answer ends with a given terminator. While it waits, it checks
 * limits on time, silence, total wall time and output size. Going past any limit kills the child
 * and closes both descriptors, so every later fragen fails. The destructor sends a farewell,
 * closes both ends, waits for the child to end and kills it if it doesn't.
 */
#include "platform/dialog_prozess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/antworten.h"
#include "platform/linux/prozess/kind_starten.h"
#include "platform/linux/prozess/laufuhr.h"
#include "platform/linux/systemfehler.h"

namespace ovrel {
namespace {

class LinuxDialogProzess final : public DialogProzess {
 public:
  LinuxDialogProzess(std::string name, pid_t pid, int eingabe, int ausgabe, std::string abschied)
      : name_(std::move(name)), pid_(pid), eingabe_(eingabe), ausgabe_(ausgabe), abschied_(std::move(abschied)) {}

  ~LinuxDialogProzess() override {
    if (eingabe_ >= 0) {
      // Sent without waiting, so a full socket drops the farewell rather than stalling the
      // destructor.
      if (!abschied_.empty()) (void)::send(eingabe_, abschied_.data(), abschied_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(eingabe_);
    }
    if (ausgabe_ >= 0) ::close(ausgabe_);
    // ueber_grenze sets pid_ to -1 after killing, and then there is nothing to wait for.
    if (pid_ <= 0) return;
    // Closed output makes a program that still writes end on its own; one that hangs is killed.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (kind_ernten(pid_, status, false)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kind_toeten(pid_);
  }

  std::expected<std::string, std::string> fragen(std::string_view anfrage, std::string_view ende,
                                                 const ProzessGrenzen& grenzen) override {
    if (eingabe_ < 0 || ausgabe_ < 0) return std::unexpected(fmt::format("{}: no longer running", name_));
    // Its clock starts with the request: a program kept running is held only to its time for this answer.
    Laufuhr uhr(pid_);
    std::string antwort;
    std::size_t geschrieben = 0;
    char puffer[65536];
    // A zero silence limit turns the silence check off.
    const bool mit_stille = grenzen.stille.count() > 0;
    const auto decke = deckenzeit(grenzen);
    auto still_ab = uhr.stillzeit();
    Antworten antworten(grenzen);
    for (;;) {
      // The answer is complete only once the whole request is written and the terminator has
      // arrived. The terminator is cut off: with ende "\n>", "ok\n>" returns "ok".
      if (antwort.size() >= ende.size() && std::string_view(antwort).ends_with(ende) && geschrieben == anfrage.size()) {
        antwort.resize(antwort.size() - ende.size());
        return antwort;
      }
      const auto jetzt = std::chrono::steady_clock::now();
      auto rest_zeit = [&] { return std::chrono::nanoseconds(grenzen.zeit) - uhr.zeit_fuer(mit_stille, jetzt); };
      auto rest_still = [&] { return std::chrono::nanoseconds(grenzen.stille) - (uhr.stillzeit(jetzt) - still_ab); };
      // Only a look at the program tells whether its time really passed.
      if (rest_zeit().count() <= 0 || (mit_stille && rest_still().count() <= 0) || uhr.faellig(jetzt)) {
        uhr.messen(rohr_wartet(ausgabe_), jetzt);
        if (rest_zeit().count() <= 0) return ueber_grenze(zeitgrenze_text(name_, grenzen.zeit));
        if (mit_stille && rest_still().count() <= 0) return ueber_grenze(stillegrenze_text(name_, grenzen.stille));
      }
      const auto rest_decke = decke - uhr.wandzeit(jetzt);
      if (rest_decke.count() <= 0) return ueber_grenze(zeitgrenze_text(name_, decke));
      // The wait ends at the nearest deadline, and never later than Laufuhr::takt.
      auto bis = std::min<std::chrono::nanoseconds>({rest_zeit(), rest_decke, Laufuhr::takt});
      if (mit_stille) bis = std::min(bis, rest_still());
      // The wait is at least 10 ms, so the loop doesn't spin. 3.2 ms left waits 10 ms; 12.3 ms
      // rounds up to 13.
      bis = std::max<std::chrono::nanoseconds>(bis, std::chrono::milliseconds(10));
      const int rest = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(bis).count());
      // A descriptor of -1 makes poll skip the input once the whole request is written.
      pollfd fds[2] = {{ausgabe_, POLLIN, 0}, {geschrieben < anfrage.size() ? eingabe_ : -1, POLLOUT, 0}};
      if (::poll(fds, 2, rest) < 0) {
        if (errno == EINTR) continue;
        return scheitern(errno);
      }
      // Errors and hang-ups also go to send, so that their errno reaches scheitern.
      if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
        ssize_t n = ::send(eingabe_, anfrage.data() + geschrieben, anfrage.size() - geschrieben,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        // Partial writes move geschrieben on, and the rest goes on a later pass.
        if (n > 0) geschrieben += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) return scheitern(errno);
      }
      if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
        ssize_t n = ::read(ausgabe_, puffer, sizeof puffer);
        if (n > 0) {
          // The output limit is checked before appending, so the buffered answer never goes past
          // grenzen.ausgabe.
          if (antwort.size() + static_cast<std::size_t>(n) > grenzen.ausgabe)
            return ueber_grenze(ausgabegrenze_text(name_, grenzen.ausgabe));
          antwort.append(puffer, static_cast<std::size_t>(n));
          // New bytes that antworten.neu accepts restart the silence count from now.
          if (mit_stille && antworten.neu(std::string_view(puffer, static_cast<std::size_t>(n)), true))
            still_ab = uhr.stillzeit();
        } else if (n == 0) {
          // End of file before the terminator arrived means the program ended without answering.
          return scheitern(0);
        } else if (errno != EINTR && errno != EAGAIN) {
          return scheitern(errno);
        }
      }
    }
  }

 private:
  void schliessen() {
    ::close(eingabe_);
    ::close(ausgabe_);
    // Set to -1 so that fragen and the destructor treat the program as gone.
    eingabe_ = ausgabe_ = -1;
  }

  std::unexpected<std::string> scheitern(int fehler) {
    schliessen();
    if (fehler == 0) return std::unexpected(fmt::format("{}: ended before it answered", name_));
    return std::unexpected(fmt::format("{}: {}", name_, systemfehler(fehler)));
  }

  // A program past its limit is killed at once: its answer can't be waited for.
  std::unexpected<std::string> ueber_grenze(std::string text) {
    schliessen();
    kind_toeten(pid_);
    // Set to -1 so the destructor doesn't wait for a process that is already killed.
    pid_ = -1;
    return std::unexpected(std::move(text));
  }

  std::string name_;
  pid_t pid_;
  int eingabe_;
  int ausgabe_;
  std::string abschied_;
};

}  // namespace

std::expected<std::unique_ptr<DialogProzess>, std::string> DialogProzess::starten(const ProzessBefehl& befehl,
                                                                                  std::string abschied) {
  auto gefunden = programm_finden(befehl.programm);
  if (!gefunden) return std::unexpected(gefunden.error());
  const std::string programm = *gefunden;
  // The input is a socket, so that writing to a program that is gone fails instead of raising SIGPIPE.
  int ein[2] = {-1, -1}, aus[2] = {-1, -1};
  // Closes whichever pipe and socket ends were opened; -1 entries are skipped.
  auto zu = [&] {
    for (int f : {ein[0], ein[1], aus[0], aus[1]})
      if (f >= 0) ::close(f);
  };
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ein) != 0 || ::pipe2(aus, O_CLOEXEC) != 0) {
    int e = errno;
    zu();
    return std::unexpected(fmt::format("{}: {}", befehl.programm, systemfehler(e)));
  }
  // The child gets the socket's far end as input and the pipe's write end as output; -1 sends its
  // errors to /dev/null.
  auto pid = kind_starten({programm, befehl.argumente, ein[1], aus[1], -1});
  if (!pid) {
    zu();
    return std::unexpected(startfehler_text(befehl.programm, programm, pid.error()));
  }
  ::close(ein[1]);
  ::close(aus[1]);
  // The parent keeps only its own ends; the child's copies were closed just above, so end of file
  // arrives once the child exits.
  return std::make_unique<LinuxDialogProzess>(befehl.programm, *pid, ein[0], aus[0], std::move(abschied));
}

}  // namespace ovrel
