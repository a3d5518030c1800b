#include "platform/linux/kind_starten.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

extern char** environ;

namespace ovrel {
namespace {

// What the child reads (prepared by the thread that asks for the start) and
// what it writes back through the shared memory: the errno of a program that
// could not be run.
struct Auftrag {
  const char* programm = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int quelle[3] = {-1, -1, -1};
  pid_t eltern = 0;
  bool endet_mit_eltern = true;
  // The guard's socket (see `waechter_laufen`), or -1.
  int waechter = -1;
  int offen_bis = 1024;
  // The asking thread's CPU and I/O priority, which the child takes (a
  // thread lowered for background work starts its programs low).
  int nice = 0;
  long ioprio = -1;
  volatile int fehler = 0;
  // The starter's answer.
  bool fertig = false;
  std::expected<pid_t, int> ergebnis = std::unexpected(EAGAIN);
};

[[noreturn]] void kind_scheitern(Auftrag* a, int fehler) {
  a->fehler = fehler ? fehler : ECHILD;
  ::_exit(127);
}

// The child between its start and its program: system calls only, on a
// stack of its own, while the starting thread waits.
int kind(void* zeiger) {
  auto* a = static_cast<Auftrag*>(zeiger);
  // A handler of this process must never run here, in its memory.
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction alt {};
    if (::sigaction(s, nullptr, &alt) == 0 && alt.sa_handler != SIG_IGN && alt.sa_handler != SIG_DFL) {
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      ::sigaction(s, &standard, nullptr);
    }
  }
  // Dies with this process, in a process group of its own that the guard
  // knows before the program runs; and when the process was gone before
  // the signal was asked for, it is no one's child any more and ends at once.
  if (a->endet_mit_eltern) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) kind_scheitern(a, errno);
    if (::setpgid(0, 0) != 0) kind_scheitern(a, errno);
    // Never held up by a guard that doesn't read (a stopped one).
    if (a->waechter >= 0) {
      const std::int32_t gruppe = ::getpid();
      (void)::send(a->waechter, &gruppe, sizeof gruppe, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (::getppid() != a->eltern) kind_scheitern(a, ESRCH);
  }
  (void)::setpriority(PRIO_PROCESS, 0, a->nice);
  constexpr int wer_prozess = 1;
  if (a->ioprio >= 0) (void)::syscall(SYS_ioprio_set, wer_prozess, 0, static_cast<int>(a->ioprio));
  int hoch[3];
  for (int i = 0; i < 3; ++i)
    if ((hoch[i] = ::fcntl(a->quelle[i], F_DUPFD_CLOEXEC, 3)) < 0) kind_scheitern(a, errno);
  for (int i = 0; i < 3; ++i)
    if (::dup2(hoch[i], i) < 0) kind_scheitern(a, errno);
  // Descriptors opened elsewhere without close-on-exec must not leak either.
  if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
    for (int fd = 3; fd < a->offen_bis; ++fd) ::close(fd);
  sigset_t leer;
  ::sigemptyset(&leer);
  ::sigprocmask(SIG_SETMASK, &leer, nullptr);
  ::execve(a->programm, a->argv, a->envp);
  kind_scheitern(a, errno);
}

constexpr std::size_t stapel_groesse = 64 * 1024;

// The guard: a small process forked from this one when its starter is made,
// which outlives it by a moment. Each child, once in its own process group,
// sends it the group's number; the child's end sends the number negated,
// before the child is reaped (so the number can't be another group's by
// then). When this process is gone, however it ended, its end of the socket
// closes; the guard then kills every group it still knows and ends. System
// calls only (the fork of a process with threads).
[[noreturn]] void waechter_laufen(int fd) {
  ::prctl(PR_SET_NAME, "ovrel-waechter");
  // Out of the terminal's job control and off any mounted folder.
  (void)::setpgid(0, 0);
  (void)::chdir("/");
  const int hoch = ::fcntl(fd, F_DUPFD, 10);
  if (hoch < 0) ::_exit(1);
  const int null = ::open("/dev/null", O_RDWR);
  for (int i = 0; i < 3; ++i)
    if (null >= 0) ::dup2(null, i);
  if (::dup2(hoch, 3) != 3) ::_exit(1);
  if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0)
    for (int f = 4; f < 65536; ++f) ::close(f);
  static std::int32_t gruppen[16384];
  std::size_t anzahl = 0;
  for (;;) {
    std::int32_t nachricht = 0;
    const ssize_t n = ::recv(3, &nachricht, sizeof nachricht, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof nachricht)) break;
    if (nachricht > 0) {
      if (anzahl < std::size(gruppen)) gruppen[anzahl++] = nachricht;
    } else {
      for (std::size_t i = 0; i < anzahl; ++i)
        if (gruppen[i] == -nachricht) {
          gruppen[i] = gruppen[--anzahl];
          break;
        }
    }
  }
  for (std::size_t i = 0; i < anzahl; ++i) ::kill(-gruppen[i], SIGKILL);
  ::_exit(0);
}

// Starts the guard; gives this process's end of its socket, or -1 without one.
int waechter_starten() {
  int paar[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paar) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(paar[1]);
    waechter_laufen(paar[0]);
  }
  ::close(paar[0]);
  if (pid < 0) {
    ::close(paar[1]);
    return -1;
  }
  return paar[1];
}

std::expected<pid_t, int> klonen(Auftrag& a, char* stapel) {
  // The child starts with every signal blocked and unblocks them once its handlers are reset.
  sigset_t alle, vorher;
  ::sigfillset(&alle);
  ::pthread_sigmask(SIG_SETMASK, &alle, &vorher);
  auto spitze = reinterpret_cast<std::uintptr_t>(stapel + stapel_groesse) & ~std::uintptr_t{15};
  a.fehler = 0;
  pid_t pid = ::clone(kind, reinterpret_cast<void*>(spitze), CLONE_VM | CLONE_VFORK | SIGCHLD, &a);
  const int clone_fehler = errno;
  ::pthread_sigmask(SIG_SETMASK, &vorher, nullptr);
  if (pid < 0) return std::unexpected(clone_fehler);
  if (a.fehler != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(static_cast<int>(a.fehler));
  }
  return pid;
}

// The one thread that starts every child. Made on first use and never
// destroyed: it outlives every child it starts, and ending the process
// touches none of its state.
class Starter {
 public:
  // The starter of this process; a process forked from this one (without a
  // new program) has none of its threads and gets its own.
  static Starter* holen() {
    static std::mutex mutex;
    static Starter* starter = nullptr;
    static pid_t fuer = 0;
    std::lock_guard sperre(mutex);
    if (starter && fuer == ::getpid()) return starter;
    starter = nullptr;  // a forked child's copy: its thread is gone (the old one is never freed)
    auto* s = new Starter;
    try {
      std::thread([s] { s->laufen(); }).detach();
    } catch (...) {
      delete s;
      return nullptr;
    }
    fuer = ::getpid();
    return starter = s;
  }

  // The guard's socket, or -1 (also while the guard is still being started).
  int waechter() {
    std::lock_guard sperre(mutex_);
    return waechter_;
  }

  std::expected<pid_t, int> starten(Auftrag& a) {
    std::unique_lock sperre(mutex_);
    warteschlange_.push_back(&a);
    neu_.notify_one();
    fertig_.wait(sperre, [&a] { return a.fertig; });
    return a.ergebnis;
  }

 private:
  void laufen() {
    // Signals to the process are handled by its other threads.
    sigset_t alle;
    ::sigfillset(&alle);
    ::pthread_sigmask(SIG_BLOCK, &alle, nullptr);
    const int waechter = waechter_starten();
    eigene_tabelle_anlegen(waechter);
    std::unique_lock sperre(mutex_);
    waechter_ = waechter;
    for (;;) {
      neu_.wait(sperre, [this] { return !warteschlange_.empty(); });
      Auftrag* a = warteschlange_.front();
      warteschlange_.pop_front();
      if (a->endet_mit_eltern) a->waechter = waechter_;
      sperre.unlock();
      a->ergebnis = mit_eigener_tabelle(*a);
      sperre.lock();
      a->fertig = true;
      fertig_.notify_all();
    }
  }

  // A child starts with a copy of its starter's descriptor table and closes
  // all but three of them; closing a file of a FUSE volume asks its driver,
  // and a driver serving one request at a time answers only after the reads
  // queued before it: behind a slow card's copy, seconds for every start.
  // So this thread keeps a table of its own, holding none of the process's
  // files, and takes in only the three the child gets (from the process's
  // table, through a pidfd of the process). Where that can't be had, it
  // shares the process's table as every thread does.
  void eigene_tabelle_anlegen(int behalten) {
    // A kernel that can't hand over a descriptor keeps the shared table.
    const int probe = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (probe < 0) return;
    const int geholt = static_cast<int>(::syscall(SYS_pidfd_getfd, probe, probe, 0u));
    ::close(probe);
    if (geholt < 0) return;
    ::close(geholt);
    if (::unshare(CLONE_FILES) != 0) return;
    // Only this thread's copies: what the process has open stays open there.
    // The guard's socket stays, under the same number in both tables.
    auto schliessen = [](unsigned von, unsigned bis) {
      if (von <= bis && ::syscall(SYS_close_range, von, bis, 0u) != 0)
        for (unsigned fd = von; fd <= std::min(bis, 65535u); ++fd) ::close(static_cast<int>(fd));
    };
    if (behalten < 3) {
      schliessen(3u, ~0u);
    } else {
      schliessen(3u, static_cast<unsigned>(behalten) - 1);
      schliessen(static_cast<unsigned>(behalten) + 1, ~0u);
    }
    eigene_tabelle_ = true;
    prozess_ = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  }

  // The child with the three descriptors of `a` fetched into this thread's
  // table for the time of its start.
  std::expected<pid_t, int> mit_eigener_tabelle(Auftrag& a) {
    if (!eigene_tabelle_) return klonen(a, stapel_);
    if (prozess_ < 0) return std::unexpected(EBADF);
    const int quelle[3] = {a.quelle[0], a.quelle[1], a.quelle[2]};
    std::expected<pid_t, int> ergebnis = std::unexpected(EBADF);
    int geholt = 0;
    for (; geholt < 3; ++geholt) {
      a.quelle[geholt] = static_cast<int>(::syscall(SYS_pidfd_getfd, prozess_, quelle[geholt], 0u));
      if (a.quelle[geholt] < 0) {
        ergebnis = std::unexpected(errno);
        break;
      }
    }
    if (geholt == 3) ergebnis = klonen(a, stapel_);
    for (int i = 0; i < geholt; ++i) ::close(a.quelle[i]);
    std::copy(quelle, quelle + 3, a.quelle);
    return ergebnis;
  }

  bool eigene_tabelle_ = false;
  int waechter_ = -1;  // the guard's socket, in both tables (under mutex_)
  int prozess_ = -1;  // a pidfd of the process, in this thread's own table
  std::mutex mutex_;
  std::condition_variable neu_, fertig_;
  std::deque<Auftrag*> warteschlange_;
  alignas(16) char stapel_[stapel_groesse];
};

struct NullGeraet {
  int fd = -1;
  ~NullGeraet() {
    if (fd >= 0) ::close(fd);
  }
};

// The starter is made while the program loads, on its main thread: a thread
// takes its priority from the thread that makes it, and one lowered for
// background work must not be the one.
[[maybe_unused]] Starter* const frueh = Starter::holen();

}  // namespace

std::expected<pid_t, int> kind_starten(const KindStart& start) {
  NullGeraet null;
  if (start.ein < 0 || start.aus < 0 || start.fehler < 0) {
    null.fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null.fd < 0) return std::unexpected(errno);
  }
  std::vector<std::string> argumente;
  argumente.reserve(start.argumente.size() + 1);
  argumente.push_back(start.programm);
  argumente.insert(argumente.end(), start.argumente.begin(), start.argumente.end());
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);

  Auftrag a;
  a.programm = start.programm.c_str();
  a.argv = argv.data();
  a.envp = environ;
  a.quelle[0] = start.ein >= 0 ? start.ein : null.fd;
  a.quelle[1] = start.aus >= 0 ? start.aus : null.fd;
  a.quelle[2] = start.fehler >= 0 ? start.fehler : null.fd;
  a.eltern = ::getpid();
  a.endet_mit_eltern = start.endet_mit_programm;
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  if (int nice = ::getpriority(PRIO_PROCESS, tid); errno == 0) a.nice = nice;
  constexpr int wer_prozess = 1;
  a.ioprio = ::syscall(SYS_ioprio_get, wer_prozess, static_cast<int>(tid));
  if (rlimit grenze{}; ::getrlimit(RLIMIT_NOFILE, &grenze) == 0)
    a.offen_bis = static_cast<int>(std::min<rlim_t>(grenze.rlim_cur, 65536));
  if (Starter* starter = Starter::holen()) return starter->starten(a);
  // Without its thread the child is started from this one, which then must
  // outlive it (every caller here waits for its child or ends it).
  std::vector<char> stapel(stapel_groesse + 16);
  return klonen(a, stapel.data());
}

void kind_toeten(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  kind_ernten(pid, status, true);
}

void gruppe_beenden(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
}

bool kind_ernten(pid_t pid, int& status, bool warten) {
  // Seen ended but not reaped, its number still names its group: what is
  // left of that is ended, and the guard forgets it, before the number is free.
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (warten ? 0 : WNOHANG)) == 0) {
      if (info.si_pid == 0) return false;
      break;
    }
    if (errno != EINTR) return true;  // nothing (left) to reap
  }
  gruppe_beenden(pid);
  if (Starter* starter = Starter::holen()) {
    if (const int waechter = starter->waechter(); waechter >= 0) {
      const std::int32_t vergessen = -pid;
      (void)::send(waechter, &vergessen, sizeof vergessen, MSG_NOSIGNAL);
    }
  }
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid || errno != EINTR) return true;
  }
}

bool kind_beendet(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0)
    if (errno != EINTR) return true;
  return info.si_pid != 0;
}

int restzeit_ms(std::chrono::steady_clock::time_point frist) {
  auto rest = std::chrono::ceil<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(rest, 0, INT_MAX));
}

}  // namespace ovrel
