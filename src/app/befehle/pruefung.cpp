#include "app/befehle/pruefung.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "app/dienste/mitteilen.h"
#include "base/meldung.h"
#include "mhl/kartenordner_finden.h"
#include "platform/geraetename.h"

namespace ovrel {

void detached_starten(std::function<void()> arbeit) { std::thread(std::move(arbeit)).detach(); }

std::expected<void, std::string> check_drive(const std::string& path, PruefungsUmgebung umgebung,
                                             const ThreadStarter& starten) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_directory(path, ec))
    return std::unexpected(fmt::format("{} is not reachable", path));
  if (kartenordner_finden(path).kartenordner.empty())
    return std::unexpected("No card folders with ASC MHL found here");
  if (umgebung.hostname.empty()) umgebung.hostname = geraetename();
  if (umgebung.version.empty()) umgebung.version = OVREL_VERSION;
  try {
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

void befehle_pruefung(Befehlstabelle& t) {
  t.eintragen("check_drive", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto path = a.text("path");
    if (!path) return std::unexpected(path.error());
    PruefungsUmgebung umgebung{.ereignisse = *u.anwendung};
    umgebung.version = u.anwendung->version();
    umgebung.fs = &u.app->umgebung.fs();
    umgebung.utc = [app = u.app] { return std::chrono::time_point_cast<std::chrono::nanoseconds>(app->umgebung.jetzt()); };
    umgebung.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    return null_oder_fehler(check_drive(*path, std::move(umgebung)));
  });
}

}  // namespace ovrel
