// The drive check: every card folder below a chosen folder is read back and
// compared with its ASC MHL history; intact cards get an "in-place"
// generation whose every hash is "verified". Progress and the result go out
// as the event `check`, the summary as a notification.
//
// One job runs on one thread from start to end; several jobs may run at
// once (appends to one card folder are kept apart by its lock). Files are
// only read; the job writes nothing but the new generations and chains.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/ereignisse.h"
#include "offload/dateieintrag.h"
#include "platform/umgebung.h"
#include "sync/kartenpruefung.h"

namespace ovrel {

using MonoZeit = std::chrono::steady_clock::time_point;

// Who hears of a check and what it writes into the generations; files,
// drives and the time of the generations come from the `Umgebung` it runs in.
struct Pruefauftrag {
  Ereignisse& ereignisse;
  // A desktop notification (title, body); none when the program has no state.
  std::function<void(std::string_view, std::string_view)> mitteilen = [](auto, auto) {};
  std::string version;   // the tool version written into the generations
  std::string hostname;  // the computer's name for the generations
  // A card folder whose files are missing, changed or unreadable since they
  // were saved, with what the check found; called on the check's thread.
  // Never for a folder whose drive went away before it was read to its end.
  std::function<void(const std::filesystem::path&, const Kartenpruefung&)> beanstandet = [](auto&, auto&) {};
  // A card folder whose every listed file it found, unchanged; called on the
  // check's thread.
  std::function<void(const std::filesystem::path&, const Kartenpruefung&)> ganz = [](auto&, auto&) {};
  // The pace of the progress events.
  std::function<MonoZeit()> monoton = [] { return std::chrono::steady_clock::now(); };
};

inline constexpr std::chrono::milliseconds pruefung_meldeabstand{200};

// Sends a running `check` payload {card, progress, state} unless less than
// 200 ms have passed since `letzte` (a `letzte` in the future counts as 0);
// `letzte` becomes now when it sends.
void pruefung_melden(MonoZeit& letzte, MonoZeit jetzt, Ereignisse& ereignisse,
                     std::uint64_t erledigt, std::uint64_t gesamt, std::string_view karte);

// Runs the whole check of `wurzel` (the text the page sent) and gives the
// done payload it sent: {path, result {bytes, dateien, karten}, state}. A
// drive that goes away during the check ends its part there: its cards not
// read to the end come with a `fehler` and tell nothing, and `result` gets
// `verloren`, one line per drive gone ("BACKUP went away during the check;
// …"), only when a drive went.
nlohmann::json laufwerkspruefung(const std::string& wurzel, const Umgebung& umgebung, const Pruefauftrag& auftrag);

// What a card's check says of a drive whose file system has no identity
// that tells it apart from another drive mounted at its place later (a
// device number, platform/laufwerke.h: laufwerk_unterscheidbar): a clean
// check of it clears no finding (log/kartenstand.h).
inline constexpr std::string_view ununterscheidbar_hinweis =
    "this drive can't be told apart from another one mounted at its place (it has no UUID or file-system id): "
    "a clean check of it clears no finding";

// The drive that holds `ordner`, as a check names it: its label (else its
// mount folder's name) and its file system's identity, "SHUTTLE (UUID …)",
// and that identity as platform/laufwerke.h gives it ("uuid:…"); besides,
// its name alone, its mount folder and what is mounted there ("/dev/sdb1").
// All empty when the file system can't be told.
struct PruefLaufwerk {
  std::string anzeige;
  std::string id;
  std::string name;
  std::filesystem::path wurzel;
  std::string quelle;
};
PruefLaufwerk pruef_laufwerk(const std::filesystem::path& ordner, const Laufwerke& lw);

// Whether the drive a check found `ordner` on (`vorher`) went away since:
// `fehler` (of a file that couldn't be looked at or read; none when only
// asking) is one a gone drive gives (no device, no connection), nothing or
// another file system is at its mount folder now, or its device is gone.
// A drive that couldn't be told goes with its folder.
bool pruef_laufwerk_weg(const std::filesystem::path& ordner, const PruefLaufwerk& vorher, std::error_code fehler,
                        const Umgebung& umgebung);

// The folder as the user sees it: relative to the root, its own name when
// it is the root, or the full path when it lies elsewhere.
std::string pruef_anzeige(const std::filesystem::path& wurzel, const std::filesystem::path& ordner);

}  // namespace ovrel
