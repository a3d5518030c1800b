// The clock a program's limits (`ProzessGrenzen`, platform/prozess.h) run
// on: a program is hung when it makes no progress while it could run, so
// only such time counts. For the Linux implementations in this folder only.
//
// The program is its process group as this process started it: the child
// and what it started in turn (every thread of each), found through the
// kernel's lists of children. From the kernel's counters of each thread
// (/proc/…/schedstat: its time on a CPU and its time waiting in a run
// queue for one), and its state when looked at, each stretch of time
// between two looks is split so:
// - time a thread waited for a CPU (a busy machine) never counts; one that
//   is runnable at both looks and ran not at all in between waited all of
//   it, though the kernel adds such a wait to its counter only once the
//   thread runs;
// - time a thread spent neither running nor waiting while it was blocked
//   on a drive (state D at the look, or runnable at the look and D at the
//   one before: a slow card, a FUSE volume's driver)
//   counts only towards the time without an answer (`stille`): a program
//   that keeps answering from a slow card is slow; one that answers nothing
//   for its limit hangs, blocked or not;
// - time it spent asleep while its output waited for this process to read
//   it (a full pipe: this process is the slow one) never counts;
// - the rest counts: the group's time is the stretch less what its threads
//   waited, at most the whole stretch.
// A program that sleeps or spins without an answer therefore counts its
// time as a wall clock does, on a quiet machine or a busy one; one waiting
// for a CPU beside a dozen busy loops a core counts little more than the
// time it ran. Where the kernel tells nothing (no such files), the time
// counts as on a wall clock.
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
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ovrel {

class Laufuhr {
 public:
  using Uhr = std::chrono::steady_clock;

  // How often a run that waits for its program looks at it.
  static constexpr std::chrono::milliseconds takt{250};

  explicit Laufuhr(pid_t gruppe, Uhr::time_point beginn = Uhr::now()) : gruppe_(gruppe), zuletzt_(beginn) {
    messen(false, beginn);
  }

  // Looks at the group now. `ausgabe_wartet`: its output waits for this
  // process to read it (a pipe that is full, or nearly so).
  void messen(bool ausgabe_wartet, Uhr::time_point jetzt = Uhr::now()) {
    const std::int64_t strecke = std::max<std::int64_t>(0, (jetzt - zuletzt_) / std::chrono::nanoseconds(1));
    zuletzt_ = jetzt;
    std::int64_t warten = 0, blockiert = 0, ueberhang = 0;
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
        warten += strecke;
      } else {
        warten += std::min(wartezeit - schon, strecke);
        // A wait that began before the last look and ended since: its part
        // before that look was counted then, as the thread's state showed
        // it runnable; it is taken back now.
        ueberhang = std::max(ueberhang, wartezeit - schon - strecke);
      }
      const std::int64_t rest = strecke - std::min(strecke, lauf + wartezeit);
      // Blocked on a drive at this look, or woken since from the block the
      // last look found it in and not yet back on a CPU (the kernel adds the
      // wait in a run queue only once it runs; on a busy machine a look
      // finds a thread so, just after its read came in, time and again).
      const bool aus_block = jetzt_a.zustand == 'R' && bekannt && alt->second.zustand == 'D';
      if (jetzt_a.zustand == 'D' || aus_block) blockiert += rest;
      else if (ausgabe_wartet && jetzt_a.zustand == 'S') warten += rest;
    }
    aufgaben_.swap(neu_);
    neu_.clear();
    if (!gesehen) warten = blockiert = 0;
    warten = std::min(warten, strecke);
    blockiert = std::min(blockiert, strecke - warten);
    lauf_ += std::chrono::nanoseconds(strecke - warten - blockiert);
    still_ += std::chrono::nanoseconds(strecke - warten);
    if (gesehen && ueberhang > 0) {
      lauf_ -= std::min(lauf_, std::chrono::nanoseconds(ueberhang));
      still_ -= std::min(still_, std::chrono::nanoseconds(ueberhang));
    }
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
    std::int64_t vorgemerkt = 0;  // ns of a wait counted before the kernel had it
  };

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
  Uhr::time_point zuletzt_;
  std::chrono::nanoseconds lauf_{0}, still_{0};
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
