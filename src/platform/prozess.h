// Runs an outside program (ExifTool, ffmpeg) and collects what it prints, or
// starts one (the desktop's opener) without waiting for it.
//
// The program gets its arguments as a vector, never through a shell, reads
// standard input from /dev/null and inherits no file descriptor beyond 0-2.
// Standard output and standard error are read together while it runs, so a
// program that fills one pipe never blocks on the other. A program that is
// waited for runs in a process group of its own, which ends with this
// process, however it ends, and with the program: when it passes its time
// or output limit, and when it ends while a process it started lingers.
// Thread-safe: any number of threads may run programs at the same time.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

struct ProzessBefehl {
  // A path, or a bare name that is looked up along PATH (see suchpfad.h).
  std::string programm;
  std::vector<std::string> argumente;
};

struct ProzessErgebnis {
  int exit_code = 0;  // 128 + signal number when a signal ended the program
  std::string ausgabe;
  std::string fehlerausgabe;
};

// What one run of a program may take: the time from its start to its end,
// and the bytes it prints (standard output and standard error together);
// with `stille`, also the time it may go without an answer (a program that
// keeps answering is not held to it; zero: no such limit).
// A program is hung when it makes no progress while it could run, so
// the times count only what it could have used: the time in which any of
// its processes and threads runs or could (threads taking turns on a CPU
// keep it running), never the time it waits as a whole for a CPU (a busy
// machine) or for this process to read its output, and, towards `zeit`,
// not the time it is blocked reading a drive (a slow card; towards
// `stille` that counts: one blocked without an answer hangs). Without a
// `stille` the time blocked counts towards `zeit` too: nothing else would
// end a program blocked for good. A program that sleeps or spins without
// an answer counts its time as on a wall clock, however busy the machine.
// And however busy the machine, no run goes on past its ceiling on a wall
// clock (`deckenzeit`), a generous multiple of its `zeit`.
struct ProzessGrenzen {
  std::chrono::milliseconds zeit = std::chrono::minutes(10);
  std::size_t ausgabe = std::size_t{256} << 20;
  std::chrono::milliseconds stille{0};
  // What counts as an answer for `stille`: with neither of these, any byte
  // on either stream; else only standard output, each time it holds
  // `antwortzeichen` once more (a text every answer carries once, such as a
  // record's key), or each time `antwortmenge` bytes more of it came. A
  // program that only trickles bytes then goes without an answer.
  std::string antwortzeichen;
  std::size_t antwortmenge = 0;
};

// Starts the program, waits for it and gives its exit code and output; fails
// with "{program}: {system error}" when it can't start ("{program}: its
// interpreter {path} isn't there" for a script whose "#!" line names one
// that isn't, "{program}: a program it needs to run isn't there" for a
// loader that isn't; for a bare name, "{program}: not found on the search
// path" where nothing of the name is on it, else "{program}: {path} is a
// folder" or "{program}: {path}: {system error}" for the first entry of
// the name that can't be run, such as a loop of links), and when it passes a
// limit (it is killed and reaped then) with "{program}: no end after {} –
// ended" (also at its ceiling, with the ceiling's time), "{program}: no
// answer for {} – ended" or "{program}: printed more than {} – ended". A
// program that can't die when it is killed (blocked in a read of a drive
// that never answers) is waited for only briefly: the run fails all the
// same, and the program is reaped once it ends (kind_starten.h).
// `bei_ausgabe`, when given, is called on the calling thread with each piece
// of standard output as it arrives (the whole output is still collected);
// an exception it throws is dropped.
std::expected<ProzessErgebnis, std::string> prozess_ausfuehren(
    const ProzessBefehl& befehl, const ProzessGrenzen& grenzen,
    const std::function<void(std::string_view stueck)>& bei_ausgabe = {});

// The same with the standard limits of `ProzessGrenzen`.
std::expected<ProzessErgebnis, std::string> prozess_ausfuehren(
    const ProzessBefehl& befehl, const std::function<void(std::string_view stueck)>& bei_ausgabe = {});

// "{program}: no end after {} – ended" for a limit of `zeit`.
std::string zeitgrenze_text(std::string_view programm, std::chrono::milliseconds zeit);
// How many times its `zeit` a run may take on a wall clock at most.
inline constexpr int decke_faktor = 8;
// The ceiling of a run under `grenzen` on a wall clock: `decke_faktor` times
// its `zeit`. Ended there, it fails with `zeitgrenze_text` of the ceiling.
std::chrono::milliseconds deckenzeit(const ProzessGrenzen& grenzen);
// "{program}: no answer for {} – ended" for a `stille` of `zeit`.
std::string stillegrenze_text(std::string_view programm, std::chrono::milliseconds zeit);
// Whether `fehler` is the text of a run ended at its time limit, its
// `stille` or its ceiling under `grenzen`: the program hung rather than failed.
bool zeitgrenze_erreicht(std::string_view fehler, std::string_view programm, const ProzessGrenzen& grenzen);
// "{program}: printed more than {} – ended" for a limit of `bytes`.
std::string ausgabegrenze_text(std::string_view programm, std::size_t bytes);
// Whether `fehler`, a failed start of `programm`, says it isn't there to be
// run: nothing of its name on the search path, no such file, a path through
// a file. Other failures are not: it is there but can't be run (a folder or
// a loop of links of its name, "{program}: its interpreter {path} isn't
// there", no permission, not a program) or the system refused another
// process (no descriptors or memory left …).
bool programm_fehlt(std::string_view fehler, std::string_view programm);

// Starts the program with the standard streams of this process and returns
// at once; the program is not waited for (a background thread collects its
// end) and its exit status is never looked at. It is the one program meant
// to outlive this one (the desktop's opener, whose window stays the user's),
// so neither the limits nor the end with this process apply to it. Fails with
// "{program}: {system error}" only when it can't be started.
std::expected<void, std::string> prozess_starten(const ProzessBefehl& befehl);

// The running program's own file (its path also after the file was replaced), or
// an empty path when it can't be found.
std::filesystem::path eigene_programmdatei();

}  // namespace ovrel
