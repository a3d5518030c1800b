/*
 * Checks a drive-check request on the calling thread and runs the check itself on a thread from
 * `starten`, by default detached, so the command returns at once.
 */
#include "app/pruefung_befehle.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/meldung.h"
#include "mhl/kartenordner_finden.h"
#include "platform/geraetename.h"

namespace ovrel {

void detached_starten(std::function<void()> arbeit) { std::thread(std::move(arbeit)).detach(); }

std::expected<void, std::string> check_drive(const std::string& path, PruefungsUmgebung umgebung,
                                             const ThreadStarter& starten) {
  std::error_code ec;
  // The error_code overload keeps a failure such as missing rights from throwing; such a path
  // counts as not reachable.
  if (path.empty() || !std::filesystem::is_directory(path, ec))
    return std::unexpected(fmt::format("{} is not reachable", path));
  if (kartenordner_finden(path).kartenordner.empty())
    return std::unexpected("No card folders with ASC MHL found here");
  // A blank hostname or version is filled in here, before the copy reaches the thread.
  if (umgebung.hostname.empty()) umgebung.hostname = geraetename();
  if (umgebung.version.empty()) umgebung.version = OVREL_VERSION;
  try {
    // The path and environment are moved into the task because the thread outlives this call.
    starten([path, umgebung = std::move(umgebung)] {
      try {
        laufwerkspruefung(path, umgebung);
      } catch (const std::exception& e) {
        melden("the drive check of " + path + " stopped: " + e.what());
      } catch (...) {
        melden("the drive check of " + path + " stopped");
      }
    });
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Couldn't start the drive check ({})", e.what()));
  }
  return {};
}

}  // namespace ovrel
