// Operations on the card log: saving log.json, storing a run, and the small
// questions asked of entries (backups, result text, a production's entries).
//
// A save comes in two steps: `log_abziehen`, under the log lock of the shared
// state, takes the entries (quick: the card log's shared copies of them,
// `Logbuch::geteilt`), and `log_abzug_speichern`, after that lock is released, writes the
// file, making each entry's text as it goes. Saves of one file are written
// in the order they were taken; one taken earlier than the last written is
// dropped. Both are thread-safe.
//
// `log_abzug_einreihen` hands a save to the file's one writer thread instead
// and returns at once: the writer writes the saves of one file one after the
// other, in the order they were taken, and when several wait it writes only
// the newest (it holds every earlier one), at a low CPU and I/O priority
// (background work: cards copy and the window draws meanwhile). A save that fails is reported as
// `log_abzug_speichern` reports it. `log_abwarten` waits for a handed save,
// `log_alle_abwarten` for every one (before the process ends). The other
// functions take no lock and work on what they get.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/entry.h"
#include "platform/dateien.h"

namespace ovrel {

// The message that replaces a run found still running at start.
inline constexpr std::string_view unterbrochen_meldung =
    "Interrupted \u2013 ovrel was closed during the copy. Insert the card again to resume.";

// The content of one save of `ziel`: the entries, in list order.
struct LogAbzug {
  std::filesystem::path ziel;
  std::uint64_t folge = 0;  // order of the saves of `ziel`
  std::vector<std::shared_ptr<const Entry>> eintraege;
};

// Takes the save of the whole list, as shared copies that never change
// (`Logbuch::geteilt`): quick, called under the log lock.
LogAbzug log_abziehen(std::vector<std::shared_ptr<const Entry>> entries, const std::filesystem::path& ziel);
// The same from plain entries, copying each.
LogAbzug log_abziehen(const std::vector<Entry>& entries, const std::filesystem::path& ziel);
// The number of a change of `ziel` written to its journal (log/log_journal.h)
// instead of a save, drawn from the count of its saves; under the log lock,
// after the change: every save taken later holds it.
std::uint64_t log_nummer_ziehen(const std::filesystem::path& ziel);
// Numbers the saves and changes of `ziel` to come above `folge` (at start,
// above the journal's).
void log_nummern_ab(const std::filesystem::path& ziel, std::uint64_t folge);
// Writes it through the temporary file, and takes the journal's changes the
// save holds out of the journal. Never fails towards the caller (one line to
// the diagnostics, base/meldung.h).
void log_abzug_speichern(const LogAbzug& abzug, Dateisystem& ablage);
// Why the save of `ziel` written last failed (the system's reason, without
// the path: "No space left on device"); none when it succeeded, or when no
// save of `ziel` was written yet. A failed save is tried again by the next
// one, which writes every entry.
std::optional<std::string> log_speicherfehler(const std::filesystem::path& ziel);
// Whether the save numbered `folge` of `ziel`, or a later one, was written
// without failure: what that save held is in the file.
bool log_gesichert(const std::filesystem::path& ziel, std::uint64_t folge);
// Hands it to the writer of its file and returns without waiting for the
// disk. The writer runs while saves wait and ends when none does. `ablage`
// must stay until the save is written (`log_abwarten`); the program's files
// live as long as the process.
void log_abzug_einreihen(LogAbzug abzug, Dateisystem& ablage);
// Waits until the save numbered `folge` of `ziel`, handed to the writer, is
// written (or failed, or was dropped for a later one that was written or failed).
void log_abwarten(const std::filesystem::path& ziel, std::uint64_t folge);
// Waits until every save handed to a writer so far is done, at most `frist`;
// false when one is still waiting then.
bool log_alle_abwarten(std::chrono::milliseconds frist);
// Both steps at once.
void log_speichern(const std::vector<Entry>& entries, const std::filesystem::path& ziel, Dateisystem& ablage);

// The entries of the log.json at `datei`, read in pieces (the file's text is
// never whole in memory), or nothing when the file is missing, can't be read,
// is laid out otherwise or doesn't read: log_lesen over the whole text then
// gives the answer and its error. With `ungelesen`, each entry is read
// leniently and what was passed over is told there (LogStueckleser).
std::optional<std::vector<Entry>> log_stueckweise_lesen(const std::filesystem::path& datei, Dateisystem& ablage,
                                                        std::vector<Ungelesen>* ungelesen = nullptr);

// Same run: production, fingerprint and started equal byte for byte.
bool gleicher_lauf(const Entry& a, const Entry& b);

Entry eintrag_kopieren(const Entry& e);
// Copies of the entries whose production equals `production` exactly, in log
// order, from the card log's shared copies (`Logbuch::geteilt`, taken under the
// log lock and copied here after it).
std::vector<Entry> eintraege_der_produktion(const std::vector<std::shared_ptr<const Entry>>& entries,
                                            std::string_view production);
// backups when not empty, else dest_b alone when not empty, else nothing.
std::vector<std::string> sicherungen_von(const Entry& e);
// "Running", "Saved and verified", "Saved and verified – no backup", a verified
// run's findings and warning, or "Error: {m}": its standing's text (log/kartenstand.h).
std::string ergebnis_text(const Entry& e);

// How the warning begins that a drive check gives a verified card whose copy
// it found changed or missing.
inline constexpr std::string_view pruefbefund_anfang = "Changed since it was saved";
// Whether a drive check found a copy of the verified card changed or missing,
// and no later check of that drive found it whole again: the card is no
// longer one saved whole (log/kartenstand.h).
bool pruefung_beanstandet(const Entry& e);

// How the warning begins of a card whose copies were written but read back
// from a cache, not from their medium.
inline constexpr std::string_view nicht_auf_medium_anfang = "copied \u2013 not verified on the medium";
// Whether every copy of the card was verified on its medium and none was
// found changed since (log/kartenstand.h).
bool kopien_verifiziert(const Entry& e);

}  // namespace ovrel
