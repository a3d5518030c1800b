// The clock a program's limits (`ProzessGrenzen`, platform/prozess.h) run
// on: a program is hung when it makes no progress while it could run, so
// only such time counts. For the Linux implementations in this folder only.
//
// The program is its process group as this process started it: the child
// and what it started in turn (every thread of each), found through the
// kernel's lists of children. It makes progress while any of its threads
// runs, however many it has and however they share the CPUs: threads that
// take turns on one CPU keep the program running all along. From the
// kernel's counters of each thread (/proc/…/schedstat: its time on a CPU
// and its time waiting in a run queue for one), its state and the CPU it
// was last on, each stretch of time between two looks is split so:
// - the time some thread of the program ran: each CPU's threads ran one
//   after another, so their times there add up (a CPU's at most the whole
//   stretch); the CPUs' times are taken as falling at random against each
//   other (the program's time is the part of the stretch not left free by
//   every CPU). It counts.
// - of the rest, the time the program waited as a whole for a CPU (a busy
//   machine): at most what its longest-waiting thread waited. It never
//   counts. A thread that is runnable at both looks and ran not at all in
//   between waited all of it, though the kernel adds such a wait to its
//   counter only once the thread runs.
// - of the rest, the time it was blocked on a drive (a thread in state D at
//   the look, or runnable at the look and D at the one before: a slow card,
//   a FUSE volume's driver): at most the longest such thread's time neither
//   running nor waiting. It counts only towards the time without an answer
//   (`stille`): a program that keeps answering from a slow card is slow;
//   one that answers nothing for its limit hangs, blocked or not.
// - of the rest, the time it slept while its output waited for this process
//   to read it (a full pipe: this process is the slow one). It never counts.
// - the rest (asleep, or spinning) counts.
// A program that sleeps or spins without an answer therefore counts its
// time as a wall clock does, on a quiet machine or a busy one, with one
// thread or many; one waiting for a CPU beside a dozen busy loops a core
// counts little more than the time it ran (and is held to the wall-clock
// ceiling of its run, prozess.h). Where the kernel tells nothing (no such
// files), the time counts as on a wall clock.
//
// Between two looks the clock runs as a wall clock (the counts given are
// at most the real ones); a look costs a few small reads per thread.
// One object for one run, on one thread.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ovrel {

class Laufuhr {
 public:
  using Uhr = std::chrono::steady_clock;

  // How often a run that waits for its program looks at it.
  static constexpr std::chrono::milliseconds takt{250};

  explicit Laufuhr(pid_t gruppe, Uhr::time_point beginn = Uhr::now())
      : gruppe_(gruppe), beginn_(beginn), zuletzt_(beginn) {
    messen(false, beginn);
  }

  // The time on a wall clock since the clock began, for the run's ceiling.
  std::chrono::nanoseconds wandzeit(Uhr::time_point jetzt = Uhr::now()) const { return jetzt - beginn_; }

  // Looks at the group now. `ausgabe_wartet`: its output waits for this
  // process to read it (a pipe that is full, or nearly so).
  void messen(bool ausgabe_wartet, Uhr::time_point jetzt = Uhr::now()) {
    const std::int64_t strecke = std::max<std::int64_t>(0, (jetzt - zuletzt_) / std::chrono::nanoseconds(1));
    zuletzt_ = jetzt;
    // Per thread: the longest wait for a CPU, the longest time blocked or
    // asleep on a full pipe, and the time on a CPU by CPU.
    std::int64_t warten = 0, blockiert = 0, rohr = 0, ueberhang = 0;
    cpus_.clear();
    const bool gesehen = aufgaben_lesen();
    for (auto& [tid, jetzt_a] : neu_) {
      const auto alt = aufgaben_.find(tid);
      const bool bekannt = alt != aufgaben_.end();
      const std::int64_t lauf = jetzt_a.lauf - (bekannt && alt->second.lauf <= jetzt_a.lauf ? alt->second.lauf : 0);
      std::int64_t wartezeit =
          jetzt_a.warten - (bekannt && alt->second.warten <= jetzt_a.warten ? alt->second.warten : 0);
      jetzt_a.vorgemerkt = bekannt ? alt->second.vorgemerkt : 0;
      // A wait counted while it went on is in the kernel's counter once it ended.
      const std::int64_t schon = std::min(jetzt_a.vorgemerkt, wartezeit);
      jetzt_a.vorgemerkt -= schon;
      if (bekannt && alt->second.zustand == 'R' && jetzt_a.zustand == 'R' && lauf == 0 && wartezeit == 0) {
        // Runnable all along and never on a CPU: it waited the whole stretch.
        jetzt_a.vorgemerkt += strecke;
        warten = std::max(warten, strecke);
      } else {
        warten = std::max(warten, std::min(wartezeit - schon, strecke));
        // A wait that began before the last look and ended since: its part
        // before that look was counted then, as the thread's state showed
        // it runnable; it is taken back now.
        ueberhang = std::max(ueberhang, wartezeit - schon - strecke);
      }
      cpu_lauf(jetzt_a.cpu, std::min(lauf, strecke));
      const std::int64_t rest = strecke - std::min(strecke, lauf + wartezeit);
      // Blocked on a drive at this look, or woken since from the block the
      // last look found it in and not yet back on a CPU (the kernel adds the
      // wait in a run queue only once it runs; on a busy machine a look
      // finds a thread so, just after its read came in, time and again).
      const bool aus_block = jetzt_a.zustand == 'R' && bekannt && alt->second.zustand == 'D';
      if (jetzt_a.zustand == 'D' || aus_block) blockiert = std::max(blockiert, rest);
      else if (ausgabe_wartet && jetzt_a.zustand == 'S') rohr = std::max(rohr, rest);
    }
    aufgaben_.swap(neu_);
    neu_.clear();
    std::int64_t gelaufen = strecke;
    if (gesehen && strecke > 0) {
      double frei = 1.0;
      for (const auto& [cpu, ns] : cpus_)
        frei *= 1.0 - std::min(1.0, static_cast<double>(ns) / static_cast<double>(strecke));
      gelaufen = strecke - std::clamp<std::int64_t>(std::llround(frei * static_cast<double>(strecke)), 0, strecke);
      warten = std::min(warten, strecke - gelaufen);
      blockiert = std::min(blockiert, strecke - gelaufen - warten);
      rohr = std::min(rohr, strecke - gelaufen - warten - blockiert);
    } else {
      warten = blockiert = rohr = 0;
    }
    lauf_ += std::chrono::nanoseconds(strecke - warten - blockiert - rohr);
    still_ += std::chrono::nanoseconds(strecke - warten - rohr);
    // Taken back only where the stretch before had time the program neither
    // ran nor was found waiting, blocked or held up by its output in.
    if (gesehen && ueberhang > 0) {
      const auto zurueck = std::chrono::nanoseconds(std::min(ueberhang, frei_));
      lauf_ -= std::min(lauf_, zurueck);
      still_ -= std::min(still_, zurueck);
    }
    frei_ = gesehen ? strecke - gelaufen - warten - blockiert - rohr : 0;
  }

  // The time that counts towards the limit of the whole run, and towards
  // the limit without an answer, as of `jetzt`.
  std::chrono::nanoseconds laufzeit(Uhr::time_point jetzt = Uhr::now()) const { return lauf_ + seit(jetzt); }
  std::chrono::nanoseconds stillzeit(Uhr::time_point jetzt = Uhr::now()) const { return still_ + seit(jetzt); }
  // The time that counts towards the limit of the whole run: without a limit
  // without an answer (`mit_stille` false) nothing else would end a program
  // blocked on a drive for good, so its time blocked counts there too.
  std::chrono::nanoseconds zeit_fuer(bool mit_stille, Uhr::time_point jetzt = Uhr::now()) const {
    return mit_stille ? laufzeit(jetzt) : stillzeit(jetzt);
  }

  // Whether the last look is a `takt` old.
  bool faellig(Uhr::time_point jetzt = Uhr::now()) const { return jetzt - zuletzt_ >= takt; }

 private:
  struct Aufgabe {
    std::int64_t lauf = 0;    // ns on a CPU
    std::int64_t warten = 0;  // ns in a run queue, as the kernel has added it up
    char zustand = '?';
    int cpu = -1;                 // the CPU it was on last
    std::int64_t vorgemerkt = 0;  // ns of a wait counted before the kernel had it
  };

  // Adds `ns` on a CPU to the time of `cpu` in this stretch.
  void cpu_lauf(int cpu, std::int64_t ns) {
    if (ns <= 0) return;
    for (auto& [c, summe] : cpus_)
      if (c == cpu) {
        summe += ns;
        return;
      }
    cpus_.emplace_back(cpu, ns);
  }

  std::chrono::nanoseconds seit(Uhr::time_point jetzt) const {
    return std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0), jetzt - zuletzt_);
  }

  // A small file of /proc whole, or empty.
  static std::string lesen(const std::string& pfad) {
    std::string inhalt;
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return inhalt;
    char puffer[512];
    for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;) inhalt.append(puffer, static_cast<std::size_t>(n));
    ::close(fd);
    return inhalt;
  }

  // The CPU a thread was on last: the 37th field of its stat after the
  // name (the state is the first); -1 when there is none.
  static int letzte_cpu(std::string_view felder) {
    for (int feld = 0; feld < 36; ++feld) {
      const auto luecke = felder.find(' ');
      if (luecke == std::string_view::npos) return -1;
      felder.remove_prefix(luecke + 1);
    }
    int cpu = 0;
    bool ziffer = false;
    for (char c : felder) {
      if (c < '0' || c > '9') break;
      cpu = cpu * 10 + (c - '0');
      ziffer = true;
    }
    return ziffer ? cpu : -1;
  }

  // The threads of the group as they are now, into `neu_`; false when not
  // even its first process could be looked at.
  bool aufgaben_lesen() {
    std::vector<pid_t> prozesse{gruppe_};
    bool gesehen = false;
    // A group bigger than this is looked at only so far.
    constexpr std::size_t hoechstens = 256;
    for (std::size_t i = 0; i < prozesse.size() && i < hoechstens; ++i) {
      const std::string ordner = "/proc/" + std::to_string(prozesse[i]) + "/task";
      DIR* liste = ::opendir(ordner.c_str());
      if (!liste) continue;
      while (const dirent* eintrag = ::readdir(liste)) {
        if (eintrag->d_name[0] < '0' || eintrag->d_name[0] > '9') continue;
        const std::string aufgabe = ordner + "/" + eintrag->d_name;
        const std::string zahlen = lesen(aufgabe + "/schedstat");
        const std::string stat = lesen(aufgabe + "/stat");
        const auto klammer = stat.rfind(')');
        if (zahlen.empty() || klammer == std::string::npos || klammer + 2 >= stat.size()) continue;
        Aufgabe a;
        const char* p = zahlen.c_str();
        char* weiter = nullptr;
        a.lauf = std::strtoll(p, &weiter, 10);
        a.warten = std::strtoll(weiter, nullptr, 10);
        a.zustand = stat[klammer + 2];
        a.cpu = letzte_cpu(std::string_view(stat).substr(klammer + 2));
        neu_[static_cast<pid_t>(std::strtol(eintrag->d_name, nullptr, 10))] = a;
        gesehen = true;
        const std::string kinder = lesen(aufgabe + "/children");
        for (const char* k = kinder.c_str(); *k;) {
          char* ende = nullptr;
          const long pid = std::strtol(k, &ende, 10);
          if (ende == k) break;
          if (pid > 0 && std::find(prozesse.begin(), prozesse.end(), pid) == prozesse.end())
            prozesse.push_back(static_cast<pid_t>(pid));
          k = ende;
        }
      }
      ::closedir(liste);
    }
    return gesehen;
  }

  pid_t gruppe_;
  Uhr::time_point beginn_;
  Uhr::time_point zuletzt_;
  std::chrono::nanoseconds lauf_{0}, still_{0};
  std::int64_t frei_ = 0;  // ns of the last stretch the program neither ran nor was found waiting in
  std::vector<std::pair<int, std::int64_t>> cpus_;  // the stretch's ns on a CPU by CPU
  std::unordered_map<pid_t, Aufgabe> aufgaben_, neu_;
};

// Whether the pipe `fd` (this process's end) holds so much unread that its
// writer waits, or soon will, for this process to read it.
inline bool rohr_wartet(int fd) {
  if (fd < 0) return false;
  int drin = 0;
  if (::ioctl(fd, FIONREAD, &drin) != 0) return false;
  const int groesse = ::fcntl(fd, F_GETPIPE_SZ);
  return groesse > 0 && drin >= groesse / 2;
}

}  // namespace ovrel
