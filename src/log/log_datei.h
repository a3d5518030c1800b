// Operations on the card log: saving log.json, storing a run, and the small
// questions asked of entries (backups, result text, a production's entries).
//
// A save comes in two steps: `log_abziehen`, under the log lock of the shared
// state, takes each entry's JSON text (kept from the last save or the start
// while the entry is unchanged, so only new or changed entries are written
// anew), and `log_abzug_speichern`, after that lock is released, writes the
// file. Saves of one file are written in the order they were taken; one taken
// earlier than the last written is dropped. Both are thread-safe.
//
// `log_abzug_einreihen` hands a save to the file's one writer thread instead
// and returns at once: the writer writes the saves of one file one after the
// other, in the order they were taken, and when several wait it writes only
// the newest (it holds every earlier one). A save that fails is reported as
// `log_abzug_speichern` reports it. `log_abwarten` waits for a handed save,
// `log_alle_abwarten` for every one (before the process ends). The other
// functions take no lock and work on what they get.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/entry.h"
#include "platform/dateien.h"

namespace ovrel {

// The message that replaces a run found still running at start.
inline constexpr std::string_view unterbrochen_meldung =
    "Interrupted \u2013 ovrel was closed during the copy. Insert the card again to resume.";

// The content of one save of `ziel`: each entry's text, in list order.
struct LogAbzug {
  std::filesystem::path ziel;
  std::uint64_t folge = 0;  // order of the saves of `ziel`
  std::vector<std::shared_ptr<const std::string>> texte;
};

// Takes the save of the whole list; quick, called under the log lock.
LogAbzug log_abziehen(const std::vector<Entry>& entries, const std::filesystem::path& ziel);
// Writes it through the temporary file. Never fails towards the caller (one
// line to the diagnostics, base/meldung.h).
void log_abzug_speichern(const LogAbzug& abzug, Dateisystem& ablage);
// Hands it to the writer of its file and returns without waiting for the
// disk. The writer runs while saves wait and ends when none does.
void log_abzug_einreihen(LogAbzug abzug, Dateisystem& ablage);
// Waits until the save numbered `folge` of `ziel`, handed to the writer, is
// written (or failed, or was dropped for a later one that was written or failed).
void log_abwarten(const std::filesystem::path& ziel, std::uint64_t folge);
// Waits until every save handed to a writer so far is done, at most `frist`;
// false when one is still waiting then.
bool log_alle_abwarten(std::chrono::milliseconds frist);
// Both steps at once.
void log_speichern(const std::vector<Entry>& entries, const std::filesystem::path& ziel, Dateisystem& ablage);
// Keeps the texts the entries read from `ziel` had there (log_lesen), for the next save.
void log_texte_merken(const std::filesystem::path& ziel, const std::vector<Entry>& entries,
                      const std::vector<std::string_view>& texte);

// Same run: production, fingerprint and started equal byte for byte.
bool gleicher_lauf(const Entry& a, const Entry& b);

Entry eintrag_kopieren(const Entry& e);
// Copies of the entries whose production equals `production` exactly, in log order.
std::vector<Entry> eintraege_der_produktion(const std::vector<Entry>& entries, std::string_view production);
// backups when not empty, else dest_b alone when not empty, else nothing.
std::vector<std::string> sicherungen_von(const Entry& e);
// "Running", "Saved and verified", "Saved and verified – no backup", a verified
// run's warning, or "Error: {m}".
std::string ergebnis_text(const Entry& e);

}  // namespace ovrel
