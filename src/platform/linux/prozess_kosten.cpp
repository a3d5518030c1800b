/*
 * Reads this process's own I/O byte counters and peak resident memory from /proc, and drops the
 * kernel's page caches after a sync.
 */
#include "platform/prozess_kosten.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace ovrel {

ProzessIo prozess_io() {
  ProzessIo io;
  std::ifstream datei("/proc/self/io");
  std::string name;
  std::uint64_t wert = 0;
  while (datei >> name >> wert) {
    if (name == "read_bytes:") io.read_bytes = wert;
    if (name == "write_bytes:") io.write_bytes = wert;
  }
  return io;
}

std::uint64_t spitzen_speicher() {
  std::ifstream datei("/proc/self/status");
  std::string zeile;
  // VmHWM is given in kB, hence the factor 1024; with no such line or no readable file the result
  // is 0.
  while (std::getline(datei, zeile))
    if (zeile.rfind("VmHWM:", 0) == 0) return std::stoull(zeile.substr(6)) * 1024;
  return 0;
}

bool caches_leeren() {
  ::sync();
  std::ofstream datei("/proc/sys/vm/drop_caches");
  if (!datei) return false;
  datei << "3\n";
  datei.flush();
  return static_cast<bool>(datei);
}

}  // namespace ovrel
