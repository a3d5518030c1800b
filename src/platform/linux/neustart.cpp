#include "platform/neustart.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/systemfehler.h"

namespace ovrel {
namespace {

// The arguments of this process as it was started, argv[0] first.
std::vector<std::string> eigene_argumente() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string roh{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::vector<std::string> argumente;
  std::size_t anfang = 0;
  while (anfang < roh.size()) {
    auto ende = roh.find('\0', anfang);
    if (ende == std::string::npos) ende = roh.size();
    argumente.emplace_back(roh, anfang, ende - anfang);
    anfang = ende + 1;
  }
  return argumente;
}

}  // namespace

std::string programm_neu_starten(const std::filesystem::path& programm) {
  auto argumente = eigene_argumente();
  if (argumente.empty()) argumente.push_back(programm.string());
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Marked rather than closed: should the exec fail, the running program keeps its files.
  (void)::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execv(programm.c_str(), argv.data());
  return programm.string() + ": " + systemfehler(errno);
}

}  // namespace ovrel
