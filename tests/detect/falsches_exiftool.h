// ExifTools that misbehave, for the limits of every tool run: one that hangs
// (and ignores SIGTERM), one that prints without end, one that answers with
// absurd values, one that ends at once without a word, one that prints
// garbage, one whose answer leaves out the first file, one that trickles a
// byte every quarter of a second for 20 s before its answer, and one that
// answers a file every half second for 10 s before it gives the rest. Each serves both ways ExifTool is run (an argument file, or
// kept running with "-stay_open") and writes its process id to a file, so a
// test can tell that none of them is left.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "temp_ordner.h"

namespace ovrel::test {

enum class Fehlverhalten { haengt, endlos, absurd, sofort, muell, auslassen, troepfelt, zaeh };

inline const char* name(Fehlverhalten f) {
  switch (f) {
    case Fehlverhalten::haengt: return "haengt";
    case Fehlverhalten::endlos: return "endlos";
    case Fehlverhalten::sofort: return "sofort";
    case Fehlverhalten::muell: return "muell";
    case Fehlverhalten::auslassen: return "auslassen";
    case Fehlverhalten::troepfelt: return "troepfelt";
    case Fehlverhalten::zaeh: return "zaeh";
    default: return "absurd";
  }
}

// The fake's path. A shell starts it, which appends its process id (kept by
// the Python program it becomes) to `ordner/pids` at once.
inline std::filesystem::path falsches_exiftool(const TempOrdner& ordner, Fehlverhalten art) {
  const auto programm = ordner.datei("falsches_exiftool.py", R"(import json, os, signal, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
art = sys.argv[1]
def antworten(dateien):
    if art == "haengt":
        time.sleep(600)
    if art == "sofort":
        sys.exit(0)
    if art == "muell":
        sys.stdout.write("Can't locate Image/ExifTool.pm in @INC\n{[not json")
        sys.stdout.flush()
        return
    if art == "auslassen":
        sys.stdout.write(json.dumps([{"SourceFile": d, "Duration": 2.0, "ImageWidth": 64, "ImageHeight": 36,
                                      "VideoFrameRate": 25, "CompressorID": "avc1"} for d in dateien[1:]]))
        sys.stdout.flush()
        return
    gut = lambda d: {"SourceFile": d, "Duration": 2.0, "ImageWidth": 64, "ImageHeight": 36,
                     "VideoFrameRate": 25, "CompressorID": "avc1"}
    if art == "troepfelt":
        sys.stdout.write("[")
        ende = time.time() + 20
        while time.time() < ende:
            time.sleep(0.25)
            sys.stdout.write(" ")
            sys.stdout.flush()
        sys.stdout.write(json.dumps([gut(d) for d in dateien])[1:])
        sys.stdout.flush()
        return
    if art == "zaeh":
        ende = time.time() + 10
        sys.stdout.write("[")
        for i, d in enumerate(dateien):
            if time.time() < ende:
                time.sleep(0.5)
            sys.stdout.write(("," if i else "") + json.dumps(gut(d)))
            sys.stdout.flush()
        sys.stdout.write("]")
        sys.stdout.flush()
        return
    if art == "endlos":
        stueck = '[{"SourceFile": "x", "Duration": 1}, ' * 1000
        while True:
            sys.stdout.write(stueck)
    sys.stdout.write(json.dumps([{"SourceFile": d, "Duration": 1e308, "ImageWidth": 1e12, "ImageHeight": -64,
                                  "VideoFrameRate": 1e300, "CompressorID": "x" * 5000,
                                  "StartTimecode": "1" * 5000, "SampleRate": 1e300,
                                  "BitsPerSample": 1e9, "NumChannels": 1e9} for d in dateien]))
    sys.stdout.flush()
argumente = sys.argv[2:]
if "-stay_open" in argumente:
    dateien = []
    for zeile in sys.stdin:
        zeile = zeile.rstrip("\n")
        if zeile == "-execute":
            antworten(dateien)
            sys.stdout.write("{ready}\n")
            sys.stdout.flush()
            dateien = []
        elif zeile == "False":
            sys.exit(0)
        elif zeile and not zeile.startswith("-"):
            dateien.append(zeile)
else:
    liste = argumente[argumente.index("-@") + 1]
    antworten([z.rstrip("\n") for z in open(liste) if z.strip()])
)");
  auto pfad = ordner.datei(std::string("exiftool-") + name(art),
                           fmt::format("#!/bin/sh\necho $$ >>'{}'\nexec /usr/bin/python3 '{}' {} \"$@\"\n",
                                       (ordner / "pids").string(), programm.string(), name(art)));
  ::chmod(pfad.c_str(), 0755);
  return pfad;
}

// Whether the process runs (a zombie has ended).
inline bool laeuft(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  if (!std::getline(stat, zeile)) return false;
  auto nach_name = zeile.rfind(')');
  return nach_name != std::string::npos && nach_name + 2 < zeile.size() && zeile[nach_name + 2] != 'Z';
}

// The process ids the fakes in `ordner` wrote.
inline std::vector<pid_t> gestartete(const TempOrdner& ordner) {
  std::vector<pid_t> pids;
  std::ifstream datei(ordner / "pids");
  for (pid_t pid; datei >> pid;) pids.push_back(pid);
  return pids;
}

// The processes still running whose command line names a file in `ordner`
// (a fake started from there, also one killed before it wrote its id).
inline std::vector<pid_t> laufende_aus(const TempOrdner& ordner) {
  std::vector<pid_t> pids;
  const std::string stelle = ordner.pfad().string() + "/";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(e.path() / "cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (text.find(stelle) != std::string::npos && laeuft(pid)) pids.push_back(pid);
  }
  return pids;
}

// The processes of `pids` still running after up to `frist`.
inline std::vector<pid_t> uebrig_nach(const std::vector<pid_t>& pids, std::chrono::milliseconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  for (;;) {
    std::vector<pid_t> uebrig;
    for (pid_t p : pids)
      if (laeuft(p)) uebrig.push_back(p);
    if (uebrig.empty() || std::chrono::steady_clock::now() >= ende) return uebrig;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ovrel::test
