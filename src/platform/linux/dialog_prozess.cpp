/*
 * Runs a helper program and holds request-and-answer exchanges with it. `starten` finds the
 * program, spawns it with standard input on a Unix socket, standard output on a pipe and errors
 * discarded, and hands the parent's ends to a `LinuxDialogProzess`. `fragen` writes a request
 * while reading output until the output ends with a terminator. Any failure in `fragen` closes
 * both ends, so later calls only report that the program is gone. Destruction sends an optional
 * farewell, closes the ends, waits briefly for exit, then kills and reaps the program.
 */
#include "platform/dialog_prozess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/systemfehler.h"
#include "platform/suchpfad.h"

extern char** environ;

namespace ovrel {
namespace {

class LinuxDialogProzess final : public DialogProzess {
 public:
  LinuxDialogProzess(std::string name, pid_t pid, int eingabe, int ausgabe, std::string abschied)
      : name_(std::move(name)), pid_(pid), eingabe_(eingabe), ausgabe_(ausgabe), abschied_(std::move(abschied)) {}

  ~LinuxDialogProzess() override {
    if (eingabe_ >= 0) {
      // The farewell is sent without blocking or SIGPIPE; if the socket cannot take it at once, it
      // is dropped.
      if (!abschied_.empty()) (void)::send(eingabe_, abschied_.data(), abschied_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(eingabe_);
    }
    if (ausgabe_ >= 0) ::close(ausgabe_);
    // Closed output makes a program that still writes end on its own; one that hangs is killed.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      // A waitpid error other than EINTR, such as ECHILD, leaves nothing to reap.
      if (r == pid_ || (r < 0 && errno != EINTR)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  std::expected<std::string, std::string> fragen(std::string_view anfrage, std::string_view ende) override {
    if (eingabe_ < 0 || ausgabe_ < 0) return std::unexpected(fmt::format("{}: no longer running", name_));
    std::string antwort;
    std::size_t geschrieben = 0;
    char puffer[65536];
    for (;;) {
      // An answer counts only once the whole request is written and the output ends with `ende`;
      // the terminator is cut off before returning.
      if (antwort.size() >= ende.size() && std::string_view(antwort).ends_with(ende) && geschrieben == anfrage.size()) {
        antwort.resize(antwort.size() - ende.size());
        return antwort;
      }
      // A descriptor of -1 makes poll skip the write slot once the request is sent; the wait has
      // no timeout.
      pollfd fds[2] = {{ausgabe_, POLLIN, 0}, {geschrieben < anfrage.size() ? eingabe_ : -1, POLLOUT, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return scheitern(errno);
      }
      // POLLERR and POLLHUP also lead to a send, so that the socket's error comes out as an errno.
      if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
        ssize_t n = ::send(eingabe_, anfrage.data() + geschrieben, anfrage.size() - geschrieben,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) geschrieben += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) return scheitern(errno);
      }
      // End of file before the terminator is reported through `scheitern(0)` as an early exit.
      if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
        ssize_t n = ::read(ausgabe_, puffer, sizeof puffer);
        if (n > 0) antwort.append(puffer, static_cast<std::size_t>(n));
        else if (n == 0) return scheitern(0);
        else if (errno != EINTR && errno != EAGAIN) return scheitern(errno);
      }
    }
  }

 private:
  std::unexpected<std::string> scheitern(int fehler) {
    ::close(eingabe_);
    ::close(ausgabe_);
    // -1 marks both ends closed for the destructor and for later calls.
    eingabe_ = ausgabe_ = -1;
    if (fehler == 0) return std::unexpected(fmt::format("{}: ended before it answered", name_));
    return std::unexpected(fmt::format("{}: {}", name_, systemfehler(fehler)));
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
  std::string programm = befehl.programm;
  // Only a bare name is looked up on the search path; a name with a slash is used as given.
  if (programm.find('/') == std::string::npos) {
    auto gefunden = im_suchpfad_finden(programm);
    if (!gefunden) return std::unexpected(fmt::format("{}: not found on the search path", befehl.programm));
    programm = gefunden->string();
  }
  // The input is a socket, so that writing to a program that is gone fails instead of raising SIGPIPE.
  int ein[2] = {-1, -1}, aus[2] = {-1, -1};
  auto zu = [&] {
    for (int f : {ein[0], ein[1], aus[0], aus[1]})
      if (f >= 0) ::close(f);
  };
  // Close-on-exec keeps these ends out of the program except where dup2 places them on descriptors
  // 0 and 1.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ein) != 0 || ::pipe2(aus, O_CLOEXEC) != 0) {
    int e = errno;
    zu();
    return std::unexpected(fmt::format("{}: {}", befehl.programm, systemfehler(e)));
  }
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, ein[1], 0);
  posix_spawn_file_actions_adddup2(&aktionen, aus[1], 1);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  // Every other inherited descriptor, from 3 up, is closed in the child.
  posix_spawn_file_actions_addclosefrom_np(&aktionen, 3);
  // The arguments are copied so that argv can point at writable characters.
  std::vector<std::string> argumente = befehl.argumente;
  std::vector<char*> argv{programm.data()};
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, programm.c_str(), &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) {
    zu();
    return std::unexpected(fmt::format("{}: {}", befehl.programm, systemfehler(rc)));
  }
  ::close(ein[1]);
  ::close(aus[1]);
  // With the child's ends closed in the parent, a read sees end of file once the program exits.
  return std::make_unique<LinuxDialogProzess>(befehl.programm, pid, ein[0], aus[0], std::move(abschied));
}

}  // namespace ovrel
