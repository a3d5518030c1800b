// Starts the outside programs this process waits for (ExifTool, ffmpeg) so
// that the kernel ends them when the process ends, however it ends: a crash,
// kill -9, std::_Exit; and, the same way but left running, the desktop's
// opener. For the Linux implementations in this folder only.
//
// Each child gets PR_SET_PDEATHSIG (SIGKILL) between its start and its
// program, and ends itself at once when this process was already gone by
// then. The kernel sends that signal when the *thread* that started the
// child ends, not the process; so every child is started by one thread that
// lives as long as the process (made while the program loads, never joined:
// it only waits for the next start and holds nothing that ending the
// process tears down). The child takes the CPU and I/O priority of the
// thread that asked for it, as if that thread had started it. The child is made with vfork semantics (shared memory, the
// starting thread paused until the program runs), so starting costs the same
// whatever the size of this process; between its start and its program the
// child only makes system calls. The starting thread keeps a descriptor table
// of its own, so a child never holds (and never has to close) the process's
// open files: closing one on a busy FUSE volume would wait for its driver.
//
// A child that ends with this process runs in a process group of its own
// (its id is the group's), so what it starts in turn is ended with it: on
// its limit (`kind_toeten`), when it ends while some of it lingers
// (`kind_ernten`), and when this process ends however it ends. For the
// last, the starting thread starts a guard when it is made: a small process
// beside this one that shares a table with it. The child enters its group
// there itself, before its program runs, and hands the guard a pidfd of
// itself as proof (the starter keeps one too, for a guard that didn't read
// then and for the guards to come); the entry goes before the child is
// reaped, whichever way it ended (its program failing to run included), and
// never waits for the guard. Once this process is gone (its socket to the
// guard closes then), the guard kills the groups still entered that it has
// proof of, each only while its number is still the child's (the rule is at
// `waechter_laufen`). A guard that goes away is replaced at once by one that
// takes the table and the proofs as they stand; the children themselves end
// with this process without it.
// The children left to this process by the program it replaced (an update's
// restart) are reaped by the starting thread as they end.
//
// Thread-safe: any number of threads may start children at the same time;
// the starts themselves are made one after another.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

struct KindStart {
  std::string programm;                // a full path
  std::vector<std::string> argumente;  // after the program's own name
  // This process's descriptors that become the child's 0, 1 and 2; -1: /dev/null.
  int ein = -1, aus = -1, fehler = -1;
  // false: a program the user goes on using (a file manager's window), which
  // outlives this process and is not ended with it.
  bool endet_mit_programm = true;
};

// Starts the child; gives its process id, or the errno of the failed start
// (also when its program could not be run; EAGAIN when 512 children that end
// with this process run already). No descriptor beyond 0-2 is
// inherited; the child's signals are as a new process's.
std::expected<pid_t, int> kind_starten(const KindStart& start);

// The full path of `programm`: itself where it holds a '/', else the first
// program of that name along PATH (suchpfad.h). Fails with "{program}: not
// found on the search path" where nothing of that name is there, and where
// only something that can't be run is (the first such entry):
// "{program}: {path} is a folder" or "{program}: {path}: {system error}"
// (no permission, a loop of links …).
std::expected<std::string, std::string> programm_finden(const std::string& programm);

// "{name}: {why}" for a start of `programm` (its full path) that failed
// with `fehler`: the system's text, but where the file is there and what
// it names to run it isn't (the interpreter of its "#!" line, a loader),
// which the system also calls "No such file or directory", that; and where
// what it names is a loop of links, that ("{name}: its interpreter {path}:
// {system error}").
std::string startfehler_text(std::string_view name, const std::string& programm, int fehler);

// Kills the child and its group with SIGKILL and reaps it. A child that
// can't die at once (blocked in a read of a drive that never answers: the
// kill takes effect only once the read returns) is waited for up to
// `frist`, then handed to the starting thread, which reaps it, after ending
// what is left of its group, once it ends; the caller must not touch it again.
void kind_toeten(pid_t pid, std::chrono::milliseconds frist = std::chrono::seconds(2));

// Kills what is left of the child's group (SIGKILL); the child itself must
// not be reaped yet.
void gruppe_beenden(pid_t pid);

// Whether the child has ended, without reaping it (true also when there is
// nothing to reap).
bool kind_beendet(pid_t pid);

// Reaps the child when it has ended, after killing what is left of its
// group; true then. With `warten` waits for it. Only for children that end
// with this process (the others are reaped with waitpid).
bool kind_ernten(pid_t pid, int& status, bool warten);

// The time left until `frist`, in whole milliseconds for poll() (at least 0).
int restzeit_ms(std::chrono::steady_clock::time_point frist);

}  // namespace ovrel
