#include "app/befehle/pruefung.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <system_error>

#include "app/befehle/bereiche.h"
#include "app/programm_faeden.h"
#include "app/befehle/verteilen.h"
#include "app/dienste/mitteilen.h"
#include "base/meldung.h"
#include "mhl/kartenordner_finden.h"
#include "platform/geraetename.h"

namespace ovrel {

void pruefung_starten(std::function<void()> arbeit) {
  programm_faeden().starten("drive check", [arbeit = std::move(arbeit)](std::stop_token) { arbeit(); });
}

std::expected<void, std::string> check_drive(const std::string& path, const Umgebung& umgebung,
                                             Pruefauftrag auftrag, const ThreadStarter& starten) {
  if (path.empty() || !ist_ordner(umgebung.fs(), path))
    return std::unexpected(fmt::format("{} is not reachable", path));
  if (kartenordner_finden(umgebung.fs(), path).kartenordner.empty())
    return std::unexpected("No card folders with ASC MHL found here");
  if (auftrag.hostname.empty()) auftrag.hostname = geraetename();
  if (auftrag.version.empty()) auftrag.version = OVREL_VERSION;
  try {
    starten([path, umgebung, auftrag = std::move(auftrag)] {
      try {
        laufwerkspruefung(path, umgebung, auftrag);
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
    Pruefauftrag auftrag{.ereignisse = *u.anwendung};
    auftrag.version = u.anwendung->version();
    auftrag.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    return null_oder_fehler(check_drive(*path, u.app->umgebung, std::move(auftrag)));
  });
}

}  // namespace ovrel
