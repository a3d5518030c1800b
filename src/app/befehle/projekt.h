// The project commands: the projects overview, opening, creating, deleting,
// confirming and closing a project, and the two flags `projekt_offen` and
// `bestaetigt` they keep. Every refusal comes before any change.
//
// They run on the shell's main thread, one at a time, and take AppState's
// locks themselves in the order settings, card log, project flag. Cards that
// wait for a project are started through `starten` (each on its own thread).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "config/projekt.h"
#include "log/kartenstand.h"
#include "platform/laufwerke.h"

namespace ovrel {

// How many of a project's card-log entries have one standing
// (log/kartenstand.h), and their bytes.
struct Standzahl {
  Kartenstand::Art art = Kartenstand::Art::Verifiziert;
  std::uint64_t karten = 0;
  std::uint64_t bytes = 0;
  bool operator==(const Standzahl&) const = default;
};

struct ProjektInfo {
  std::string name;
  std::filesystem::path dest_a;
  std::vector<std::filesystem::path> backups;
  std::string ordner;
  Kennungen etiketten;       // the drives' labels as recorded, by destination path
  std::uint64_t karten = 0;  // verified runs
  std::uint64_t bytes = 0;   // their bytes
  // Verified runs a drive check found changed or missing since (not among
  // `karten`), and their bytes.
  std::uint64_t geaendert = 0;
  std::uint64_t geaendert_bytes = 0;
  // Runs copied whole but not verified on their medium (not among `karten`),
  // and their bytes.
  std::uint64_t ungeprueft = 0;
  std::uint64_t ungeprueft_bytes = 0;
  // Every entry of its card log, counted by its standing, in the order of
  // the standings; none without entries.
  std::vector<Standzahl> kartenlog;
  std::string zuletzt;       // the last verified run's finish, else the project's angelegt
  bool aktiv = false;
  bool erreichbar = false;   // dest_a is a folder now
  // The destinations (dest_a, then backups) whose drive isn't connected, and
  // those where another drive is at the recorded place.
  std::vector<std::filesystem::path> fehlen;
  std::vector<std::filesystem::path> fremd;
  bool laedt = false;        // the card log still loads: karten, bytes and zuletzt aren't known yet
  bool operator==(const ProjektInfo&) const = default;
};

// Newest `zuletzt` first, equal ones by name. Each entry is counted by its
// standing (`kartenstand`): only a verified one among `karten`, one a drive
// check found changed among `geaendert`, one not verified on its medium
// among `ungeprueft`, and every one in `kartenlog`.
std::vector<ProjektInfo> projekte(AppState& app);
// The answer's JSON; a path that is not valid UTF-8 gives "JSON error: …".
std::expected<std::string, std::string> projekte_json(const std::vector<ProjektInfo>& liste);

std::expected<void, std::string> projekt_oeffnen(AppState& app, const std::string& name, const KartenStarter& starten);
std::expected<void, std::string> projekt_anlegen(AppState& app, Projekt projekt, const KartenStarter& starten);
std::expected<void, std::string> projekt_loeschen(AppState& app, const std::string& name);
std::expected<void, std::string> projekt_bestaetigen(AppState& app, const KartenStarter& starten);
std::expected<void, std::string> projekt_schliessen(AppState& app);

}  // namespace ovrel
