// Looking at processes from a test: whether one runs, the ids a script
// wrote, and which of them are still there a while on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ovrel::test {

// Whether the process runs (a zombie has ended).
inline bool laeuft(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  if (!std::getline(stat, zeile)) return false;
  auto nach_name = zeile.rfind(')');
  return nach_name != std::string::npos && nach_name + 2 < zeile.size() && zeile[nach_name + 2] != 'Z';
}

// The process ids a script wrote to `datei`, one a line, once `anzahl` are there.
inline std::vector<pid_t> pids_aus(const std::filesystem::path& datei, std::size_t anzahl) {
  for (int i = 0; i < 1000; ++i) {
    std::vector<pid_t> pids;
    std::ifstream f(datei);
    for (std::string zeile; std::getline(f, zeile) && !f.eof();) pids.push_back(std::stoi(zeile));
    if (pids.size() >= anzahl) return pids;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// Those of `pids` still running 5 s on (at once when none is).
inline std::vector<pid_t> nach_5_s(const std::vector<pid_t>& pids) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<pid_t> uebrig;
    for (pid_t p : pids)
      if (laeuft(p)) uebrig.push_back(p);
    if (uebrig.empty() || std::chrono::steady_clock::now() >= ende) return uebrig;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ovrel::test
