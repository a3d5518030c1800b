#include "platform/linux/prozess/kind_starten.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/linux/systemfehler.h"
#include "platform/suchpfad.h"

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
  // The guard's socket (see `waechter_laufen`), or -1; and the place of the
  // guard's table the child enters its group in (and its number), with the
  // mark of this start.
  int waechter = -1;
  std::uint64_t* platz = nullptr;
  std::uint32_t platz_nummer = 0;
  std::uint64_t marke = 0;
  int offen_bis = 1024;
  // The asking thread's CPU and I/O priority, which the child takes (a
  // thread lowered for background work starts its programs low).
  int nice = 0;
  long ioprio = -1;
  volatile int fehler = 0;
  // Whether the child handed the guard its proof itself.
  volatile bool beleg_zugestellt = false;
  // The starter's answer.
  bool fertig = false;
  std::expected<pid_t, int> ergebnis = std::unexpected(EAGAIN);
};

// What the guard is told of a place of its table: the place and the value
// it holds, with a pidfd of the process the value names beside it, taken
// where it surely is that process (by the process itself, or by its parent
// before it is reaped). The guard acts on a place only with such a proof.
struct Beleg {
  std::uint32_t platz;
  std::uint64_t wert;
};

// Sends the proof of `platz` without waiting (a guard that doesn't read
// never holds anything up); true when it went. System calls only.
bool beleg_senden(int waechter, std::uint32_t platz, std::uint64_t wert, int pidfd) {
  Beleg beleg{};
  beleg.platz = platz;
  beleg.wert = wert;
  iovec teil{&beleg, sizeof beleg};
  alignas(cmsghdr) char steuer[CMSG_SPACE(sizeof(int))] = {};
  msghdr nachricht{};
  nachricht.msg_iov = &teil;
  nachricht.msg_iovlen = 1;
  nachricht.msg_control = steuer;
  nachricht.msg_controllen = sizeof steuer;
  cmsghdr* kopf = CMSG_FIRSTHDR(&nachricht);
  kopf->cmsg_level = SOL_SOCKET;
  kopf->cmsg_type = SCM_RIGHTS;
  kopf->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(kopf), &pidfd, sizeof(int));
  for (;;) {
    const ssize_t n = ::sendmsg(waechter, &nachricht, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(sizeof beleg)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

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
    if (a->platz) {
      const std::uint64_t wert = a->marke | static_cast<std::uint32_t>(::getpid());
      std::atomic_ref<std::uint64_t>(*a->platz).store(wert);
      // The proof goes to the guard before the program runs, so it holds
      // for everything the program starts: a pidfd of the child, taken by
      // the child itself. A guard that doesn't read (a stopped one) gets it
      // from the starter later.
      if (a->waechter >= 0) {
        const int selbst = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0u));
        if (selbst >= 0) {
          a->beleg_zugestellt = beleg_senden(a->waechter, a->platz_nummer, wert, selbst);
          ::close(selbst);
        }
      }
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

// The groups of the children that end with this process, in memory shared
// with the guard: a place holds the child's process id and, above it, the
// mark of its start (so that a place emptied and taken again is never the
// same value twice); 0 is free. Only the starter hands out places, and only
// the child itself fills its own, before its program runs; the place is
// emptied before the child is reaped, on every way it ends.
constexpr std::size_t tafel_plaetze = 512;
using Tafel = std::uint64_t[tafel_plaetze];

pid_t pid_von(std::uint64_t wert) { return static_cast<pid_t>(wert & 0xffffffffu); }

std::uint64_t lesen(std::uint64_t& platz) { return std::atomic_ref<std::uint64_t>(platz).load(); }

bool nummer_vergeben(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
  if (fd >= 0) ::close(fd);
  return fd >= 0 || errno != ESRCH;
}

// The proofs of the places the starter holds (see `Beleg`): a pidfd of the
// process each place names, in the starter's own descriptor table, with the
// value it was taken for. A guard started by the starter inherits them all.
struct Belege {
  int pidfd[tafel_plaetze];
  std::uint64_t wert[tafel_plaetze];
};

// The guard: a small process that watches the table and kills the groups
// still in it once this process is gone (its socket to the guard closes
// then, however the process ended). System calls only (the fork of a
// process with threads).
//
// A group is killed only with proof that its number is still this
// process's child's. The guard holds, for each place it acts on, a pidfd of
// the group's first process (its leader, whose id is the group's) taken
// where it surely was the child, for the value the place still holds (see
// `Beleg`; a place emptied and taken again holds another value). While the
// leader is not reaped, no other process can have its number, and its group
// is the child's. A leader that was reaped while its place still held it
// was reaped by whoever took it in after this process ended (this process
// empties the place first, after killing the group); what is left of its
// group is what the child started, unless another process has its number
// by now, which then is left alone (the kernel never hands out a number
// that still names a group, so the number came free and round again). A
// place without proof (the guard didn't read while this process lived, and
// the starter couldn't hand the proof over) is left alone.
// A proof is let go as soon as its place holds another value (its child was
// reaped, or the place went to another start): it could never be acted on.
// The guard sees that when a message comes, and, once a proof's leader has
// ended, every tenth of a second until its place is emptied; so it holds
// the proofs of the children running, not of every child that ever ran.
[[noreturn]] void waechter_laufen(int fd, Tafel& tafel, const Belege& geerbt) {
  ::prctl(PR_SET_NAME, "ovrel-waechter");
  // Out of the terminal's job control and off any mounted folder.
  (void)::setpgid(0, 0);
  (void)::chdir("/");
  // The starter's proofs are kept where they are, with the socket; every
  // other descriptor the starter had goes, the standard ones to /dev/null.
  static int leiter[tafel_plaetze];
  static std::uint64_t gesehen[tafel_plaetze];
  static int behalten[tafel_plaetze + 1];
  std::size_t anzahl = 0;
  behalten[anzahl++] = fd;
  for (std::size_t i = 0; i < tafel_plaetze; ++i) {
    leiter[i] = geerbt.pidfd[i];
    gesehen[i] = geerbt.wert[i];
    if (leiter[i] >= 0) behalten[anzahl++] = leiter[i];
  }
  std::sort(behalten, behalten + anzahl);
  auto behalten_ist = [&](int f) { return std::binary_search(behalten, behalten + anzahl, f); };
  const int null = ::open("/dev/null", O_RDWR);
  for (int i = 0; i < 3; ++i)
    if (null >= 0 && null != i && !behalten_ist(i)) ::dup2(null, i);
  if (null > 2 && !behalten_ist(null)) ::close(null);
  auto schliessen = [](unsigned von, unsigned bis) {
    if (von <= bis && ::syscall(SYS_close_range, von, bis, 0u) != 0)
      for (unsigned f = von; f <= std::min(bis, 65535u); ++f) ::close(static_cast<int>(f));
  };
  unsigned ab = 3;
  for (std::size_t k = 0; k < anzahl; ++k) {
    const auto f = static_cast<unsigned>(behalten[k]);
    if (f < ab) continue;
    if (f > ab) schliessen(ab, f - 1);
    ab = f + 1;
  }
  schliessen(ab, ~0u);
  // Proofs whose leader was seen to end (its pidfd readable), so not polled.
  static bool geendet[tafel_plaetze];
  static pollfd warten[tafel_plaetze + 1];
  static std::uint32_t warten_platz[tafel_plaetze + 1];
  // The proofs of the places started since.
  for (;;) {
    bool ende_offen = false;
    std::size_t n_warten = 0;
    warten[n_warten++] = {fd, POLLIN, 0};
    for (std::size_t i = 0; i < tafel_plaetze; ++i) {
      if (leiter[i] < 0) continue;
      if (lesen(tafel[i]) != gesehen[i]) {
        ::close(leiter[i]);
        leiter[i] = -1;
        geendet[i] = false;
        continue;
      }
      if (geendet[i]) {
        ende_offen = true;
        continue;
      }
      warten_platz[n_warten] = static_cast<std::uint32_t>(i);
      warten[n_warten++] = {leiter[i], POLLIN, 0};
    }
    if (::poll(warten, n_warten, ende_offen ? 100 : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t k = 1; k < n_warten; ++k)
      if (warten[k].revents != 0) geendet[warten_platz[k]] = true;
    if (warten[0].revents == 0) continue;
    Beleg beleg{};
    iovec teil{&beleg, sizeof beleg};
    alignas(cmsghdr) char steuer[CMSG_SPACE(sizeof(int))];
    msghdr nachricht{};
    nachricht.msg_iov = &teil;
    nachricht.msg_iovlen = 1;
    nachricht.msg_control = steuer;
    nachricht.msg_controllen = sizeof steuer;
    const ssize_t n = ::recvmsg(fd, &nachricht, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    int pidfd = -1;
    for (cmsghdr* kopf = CMSG_FIRSTHDR(&nachricht); kopf; kopf = CMSG_NXTHDR(&nachricht, kopf))
      if (kopf->cmsg_level == SOL_SOCKET && kopf->cmsg_type == SCM_RIGHTS && kopf->cmsg_len == CMSG_LEN(sizeof(int)))
        std::memcpy(&pidfd, CMSG_DATA(kopf), sizeof(int));
    if (pidfd < 0) continue;
    if (n != static_cast<ssize_t>(sizeof beleg) || beleg.platz >= tafel_plaetze) {
      ::close(pidfd);
      continue;
    }
    if (leiter[beleg.platz] >= 0) ::close(leiter[beleg.platz]);
    leiter[beleg.platz] = pidfd;
    gesehen[beleg.platz] = beleg.wert;
    geendet[beleg.platz] = false;
  }
  // The process is gone: its places stay as they are now.
  for (std::size_t i = 0; i < tafel_plaetze; ++i) {
    const std::uint64_t wert = lesen(tafel[i]);
    if (wert == 0 || leiter[i] < 0 || gesehen[i] != wert) continue;
    const pid_t gruppe = pid_von(wert);
    if (::syscall(SYS_pidfd_send_signal, leiter[i], 0, nullptr, 0u) != 0 && nummer_vergeben(gruppe)) continue;
    ::kill(-gruppe, SIGKILL);
  }
  ::_exit(0);
}

// Starts a guard for `tafel` that takes the proofs of `belege` over; gives
// this process's end of its socket, or -1 without one. The guard is no
// child of this process (a process in between ends at once): it outlives
// it, and is reaped by whoever takes in orphans, also after this process
// replaced its program.
int waechter_starten(Tafel& tafel, const Belege& belege) {
  int paar[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paar) != 0) return -1;
  // Without the fork handlers of the libraries in this process: the
  // processes made here only make system calls.
  const pid_t zwischen = ::_Fork();
  if (zwischen == 0) {
    ::close(paar[1]);
    const pid_t pid = ::_Fork();
    if (pid == 0) waechter_laufen(paar[0], tafel, belege);
    ::_exit(pid < 0 ? 1 : 0);
  }
  ::close(paar[0]);
  int status = 1;
  if (zwischen > 0)
    while (::waitpid(zwischen, &status, 0) < 0 && errno == EINTR) {
    }
  if (zwischen < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
    // Its place is free again before its number is.
    if (a.platz) std::atomic_ref<std::uint64_t>(*a.platz).store(0);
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
    // Only the first starter of this program can find children left to it
    // by the program it replaced; a forked process's children are its own.
    auto* s = new Starter(fuer == 0);
    if (s->wecker_ < 0) {
      delete s;
      return nullptr;
    }
    try {
      std::thread([s] { s->laufen(); }).detach();
    } catch (...) {
      delete s;
      return nullptr;
    }
    s->tabelle_abwarten();
    fuer = ::getpid();
    return starter = s;
  }

  std::expected<pid_t, int> starten(Auftrag& a) {
    std::unique_lock sperre(mutex_);
    warteschlange_.push_back(&a);
    wecken();
    fertig_.wait(sperre, [&a] { return a.fertig; });
    return a.ergebnis;
  }

  // Takes the child out of the guard's table (before it is reaped); this
  // thread lets go of its proof then.
  void vergessen(pid_t pid) {
    if (!tafel_) return;
    for (auto& platz : *tafel_)
      if (std::uint64_t wert = lesen(platz); wert != 0 && pid_von(wert) == pid) {
        std::atomic_ref<std::uint64_t>(platz).compare_exchange_strong(wert, 0);
        wecken();
        return;
      }
  }

  // Takes over the child, not reaped yet, that its caller killed and can't
  // wait for: it is reaped here once it ends.
  void spaeter_ernten(pid_t pid) {
    {
      std::lock_guard sperre(mutex_);
      zu_ernten_.push_back(pid);
    }
    wecken();
  }

 private:
  explicit Starter(bool erster) {
    void* tafel = ::mmap(nullptr, sizeof(Tafel), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (tafel != MAP_FAILED) tafel_ = static_cast<Tafel*>(tafel);
    wecker_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::fill(std::begin(belege_.pidfd), std::end(belege_.pidfd), -1);
    std::fill(std::begin(belege_.wert), std::end(belege_.wert), std::uint64_t{0});
    if (erster) hinterlassene_finden();
  }

  // The children this process has before it started any were left to it by
  // the program it replaced (an update's restart: what that one's starter
  // started was taken in by the thread that replaced it). Looked for while
  // the program loads, before anything of it starts a process.
  void hinterlassene_finden() {
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/proc/self/task/%ld/children", static_cast<long>(::syscall(SYS_gettid)));
    const int fd = ::open(pfad, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    char puffer[4096];
    for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0 || (n < 0 && errno == EINTR);)
      if (n > 0) text.append(puffer, static_cast<std::size_t>(n));
    ::close(fd);
    long pid = 0;
    for (char c : text + ' ')
      if (c >= '0' && c <= '9') {
        pid = pid * 10 + (c - '0');
      } else if (pid > 0) {
        hinterlassene_.push_back(static_cast<pid_t>(pid));
        pid = 0;
      }
  }
  // Until the thread has its own descriptor table, that table is a copy of
  // the process's, and so is the first guard's until it has closed what it
  // doesn't keep: a file the process closes meanwhile stays open there (its
  // lock held, its driver not told). No one gets the starter before the
  // table is made and the first guard is forked.
  void tabelle_abwarten() {
    std::unique_lock sperre(mutex_);
    fertig_.wait(sperre, [this] { return tabelle_fertig_; });
  }

  void wecken() {
    const std::uint64_t eins = 1;
    (void)!::write(wecker_, &eins, sizeof eins);
  }

  ~Starter() {
    if (tafel_) ::munmap(tafel_, sizeof(Tafel));
    if (wecker_ >= 0) ::close(wecker_);
  }

  void laufen() {
    // Signals to the process are handled by its other threads.
    sigset_t alle;
    ::sigfillset(&alle);
    ::pthread_sigmask(SIG_BLOCK, &alle, nullptr);
    eigene_tabelle_anlegen(wecker_);
    // What the replaced program left is reaped here as it ends, so no zombie stays of it.
    std::vector<int> hinterlassen;
    for (pid_t pid : hinterlassene_)
      if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); fd >= 0) hinterlassen.push_back(fd);
    // The children handed over by `spaeter_ernten`, with a pidfd of each
    // (taken here, in this thread's table: not reaped, the number is surely
    // the child's), or -1 where none could be had (looked at every second).
    std::vector<std::pair<pid_t, int>> verwaist;
    // A guard that went away (killed) is replaced at once by one that takes
    // the table and its proofs as they are, so the groups of children
    // already running end with this process too; only a guard that goes
    // away again and again (a fourth time within a second) waits for the
    // second's end. The socket is in this thread's table only.
    int waechter = -1;
    std::chrono::steady_clock::time_point gestartet[4] = {};
    auto waechter_frist = std::chrono::steady_clock::now();
    for (;;) {
      auto jetzt = std::chrono::steady_clock::now();
      if (waechter < 0 && tafel_ && jetzt >= waechter_frist) {
        waechter = waechter_starten(*tafel_, belege_);
        // The new guard holds every proof there is.
        if (waechter >= 0) std::fill(std::begin(offen_), std::end(offen_), false);
        std::move(std::begin(gestartet) + 1, std::end(gestartet), std::begin(gestartet));
        gestartet[3] = jetzt;
        waechter_frist = std::max(gestartet[0] + std::chrono::seconds(1),
                                  waechter < 0 ? jetzt + std::chrono::milliseconds(100) : jetzt);
      }
      std::unique_lock sperre(mutex_);
      if (!tabelle_fertig_) {
        tabelle_fertig_ = true;
        fertig_.notify_all();
      }
      while (!warteschlange_.empty()) {
        Auftrag* a = warteschlange_.front();
        warteschlange_.pop_front();
        sperre.unlock();
        a->ergebnis = mit_platz(*a, waechter);
        sperre.lock();
        a->fertig = true;
        fertig_.notify_all();
      }
      std::vector<pid_t> neu_verwaist;
      neu_verwaist.swap(zu_ernten_);
      sperre.unlock();
      for (pid_t pid : neu_verwaist)
        verwaist.emplace_back(pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)));
      // Those that ended are reaped (after what is left of their group is
      // ended); a pidfd tells, else a look.
      std::erase_if(verwaist, [](const std::pair<pid_t, int>& v) {
        if (v.second >= 0) {
          pollfd ende{v.second, POLLIN, 0};
          if (::poll(&ende, 1, 0) <= 0) return false;
        }
        int status = 0;
        if (!kind_ernten(v.first, status, false)) return false;
        if (v.second >= 0) ::close(v.second);
        return true;
      });
      belege_aufraeumen();
      const bool wartet = waechter >= 0 && !belege_zustellen(waechter);
      std::vector<pollfd> fds{{wecker_, POLLIN, 0},
                              {waechter, static_cast<short>(POLLIN | (wartet ? POLLOUT : 0)), 0}};
      for (int fd : hinterlassen) fds.push_back({fd, POLLIN, 0});
      const std::size_t erste_verwaiste = fds.size();
      bool ohne_pidfd = false;
      for (const auto& [pid, fd] : verwaist) {
        fds.push_back({fd, POLLIN, 0});
        ohne_pidfd = ohne_pidfd || fd < 0;
      }
      int warten = waechter < 0 && tafel_ ? std::max(restzeit_ms(waechter_frist), 1) : -1;
      if (ohne_pidfd) warten = warten < 0 ? 1000 : std::min(warten, 1000);
      if (::poll(fds.data(), fds.size(), warten) < 0) continue;
      // The guard never writes: its end of the socket is readable only once closed.
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ::close(waechter);
        waechter = -1;
      }
      for (std::size_t i = 2; i < erste_verwaiste; ++i) {
        if (fds[i].revents == 0) continue;
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(fds[i].fd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0)
          continue;
        ::close(fds[i].fd);
        std::erase(hinterlassen, fds[i].fd);
      }
      std::uint64_t zaehler = 0;
      (void)!::read(wecker_, &zaehler, sizeof zaehler);
    }
  }

  // Starts the child of `a`; one that ends with this process gets a free
  // place in the guard's table, which is empty again when the start fails,
  // and the starter keeps a proof of it (`Beleg`) for the guards to come,
  // to be handed to this one when the child couldn't.
  std::expected<pid_t, int> mit_platz(Auftrag& a, int waechter) {
    if (!a.endet_mit_eltern || !tafel_) return mit_eigener_tabelle(a);
    for (std::size_t n = 0; n < tafel_plaetze && !a.platz; ++n) {
      naechster_platz_ = (naechster_platz_ + 1) % tafel_plaetze;
      if (lesen((*tafel_)[naechster_platz_]) == 0) {
        a.platz = &(*tafel_)[naechster_platz_];
        a.platz_nummer = static_cast<std::uint32_t>(naechster_platz_);
      }
    }
    if (!a.platz) return std::unexpected(EAGAIN);
    beleg_vergessen(a.platz_nummer);
    a.marke = static_cast<std::uint64_t>(++starts_) << 32;
    a.waechter = waechter;
    auto pid = mit_eigener_tabelle(a);
    if (!pid) return pid;
    // Not reaped before its caller has its id: the pidfd is surely the child's.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0u));
    if (pidfd >= 0) {
      belege_.pidfd[a.platz_nummer] = pidfd;
      belege_.wert[a.platz_nummer] = a.marke | static_cast<std::uint32_t>(*pid);
      offen_[a.platz_nummer] = !a.beleg_zugestellt;
    }
    return pid;
  }

  void beleg_vergessen(std::size_t i) {
    if (belege_.pidfd[i] >= 0) ::close(belege_.pidfd[i]);
    belege_.pidfd[i] = -1;
    belege_.wert[i] = 0;
    offen_[i] = false;
  }

  // The proofs of places emptied since (their children reaped) go.
  void belege_aufraeumen() {
    if (!tafel_) return;
    for (std::size_t i = 0; i < tafel_plaetze; ++i)
      if (belege_.pidfd[i] >= 0 && lesen((*tafel_)[i]) != belege_.wert[i]) beleg_vergessen(i);
  }

  // Hands the guard the proofs it hasn't got; false while some must wait
  // for room in its socket.
  bool belege_zustellen(int waechter) {
    for (std::size_t i = 0; i < tafel_plaetze; ++i) {
      if (!offen_[i]) continue;
      if (!beleg_senden(waechter, static_cast<std::uint32_t>(i), belege_.wert[i], belege_.pidfd[i]))
        return errno != EAGAIN;
      offen_[i] = false;
    }
    return true;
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
    // The wake-up stays, under the same number in both tables.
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
  bool tabelle_fertig_ = false;  // under mutex_: this thread's table is made and the first guard forked
  int prozess_ = -1;  // a pidfd of the process, in this thread's own table
  int wecker_ = -1;   // an eventfd that wakes this thread for a start, in both tables
  Tafel* tafel_ = nullptr;  // shared with the guard
  Belege belege_;            // the proofs of the table's places, for every guard
  bool offen_[tafel_plaetze] = {};  // proofs the guard running has not got yet
  std::size_t naechster_platz_ = 0;
  std::vector<pid_t> hinterlassene_;  // children this process had when the starter was made
  std::uint32_t starts_ = 0;
  std::mutex mutex_;
  std::condition_variable fertig_;
  std::deque<Auftrag*> warteschlange_;
  std::vector<pid_t> zu_ernten_;  // handed over by `spaeter_ernten`, not yet taken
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

std::expected<std::string, std::string> programm_finden(const std::string& programm) {
  if (programm.find('/') != std::string::npos) return programm;
  auto gefunden = im_suchpfad_suchen(programm);
  if (gefunden) return gefunden->string();
  const auto& [pfad, fehler] = gefunden.error();
  if (pfad.empty()) return std::unexpected(fmt::format("{}: not found on the search path", programm));
  if (fehler == EISDIR) return std::unexpected(fmt::format("{}: {} is a folder", programm, pfad.string()));
  return std::unexpected(fmt::format("{}: {}: {}", programm, pfad.string(), systemfehler(fehler)));
}

std::string startfehler_text(std::string_view name, const std::string& programm, int fehler) {
  struct stat st {};
  if ((fehler != ENOENT && fehler != ELOOP) || ::stat(programm.c_str(), &st) != 0)
    return fmt::format("{}: {}", name, systemfehler(fehler));
  // The file is there: what it names to run it isn't, or is a loop of links.
  std::string zeile;
  if (const int fd = ::open(programm.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
    char puffer[256];
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    ::close(fd);
    if (n > 0) zeile.assign(puffer, static_cast<std::size_t>(n));
  }
  if (zeile.starts_with("#!")) {
    const auto anfang = zeile.find_first_not_of(" \t", 2);
    const auto ende = zeile.find_first_of(" \t\r\n", anfang);
    std::string interpreter = anfang == std::string::npos ? std::string() : zeile.substr(anfang, ende - anfang);
    // Only its printable part: the text is one line.
    std::erase_if(interpreter, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (!interpreter.empty()) {
      if (fehler == ELOOP) return fmt::format("{}: its interpreter {}: {}", name, interpreter, systemfehler(fehler));
      return fmt::format("{}: its interpreter {} isn't there", name, interpreter);
    }
  }
  if (fehler == ELOOP) return fmt::format("{}: a program it needs to run: {}", name, systemfehler(fehler));
  return fmt::format("{}: a program it needs to run isn't there", name);
}

void kind_toeten(pid_t pid, std::chrono::milliseconds frist) {
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  const auto bis = std::chrono::steady_clock::now() + frist;
  if (const int ende = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); ende >= 0) {
    pollfd fd{ende, POLLIN, 0};
    while (::poll(&fd, 1, restzeit_ms(bis)) < 0 && errno == EINTR) {
    }
    ::close(ende);
  } else {
    while (!kind_beendet(pid) && std::chrono::steady_clock::now() < bis)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (kind_ernten(pid, status, false)) return;
  // It can't die yet: whoever reaps it later owns it now.
  if (Starter* starter = Starter::holen()) return starter->spaeter_ernten(pid);
  try {
    std::thread([pid] {
      int s = 0;
      kind_ernten(pid, s, true);
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread it stays a zombie once it ends, until this process ends.
  }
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
  if (Starter* starter = Starter::holen()) starter->vergessen(pid);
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
