// The card log's journal: a change written beside log.json at once, without
// writing the whole card log again, and taken into log.json by its next save.
//
// A card's running entry is on the disk before its first byte is copied,
// while a save of a large log takes seconds. The journal, "log-journal.jsonl"
// in log.json's folder, holds one line per change not yet known to be in
// log.json: {"folge":N,"alt":{production, fingerprint, started}|null,
// "entry":{…}}, the change that removed the runs of `alt` and of the entry
// and appended the entry. A change of a run the journal holds a change of
// already takes that line's place (with that line's `alt`, when it had one
// and the new change has none or the same): applied after it, it leaves the
// same, and a running card's entry, written again as its copy goes, keeps
// one line. Each write replaces the small file through a
// temporary one, flushed to the medium; what follows the last line end (a
// torn end) is passed over. A change keeps what it can read: an entry's
// field that can't be read costs that field alone (entry_lesen), a number
// that can't be read makes it the newest so far, a removed run that can't be
// read is left in the log; a line that isn't a change at all is passed over.
// The start tells in one line what it couldn't read, and keeps the journal
// as it found it before its next write.
//
// The first line ties the journal to its card log: {"log":"<hash of the
// log.json its changes apply to>"|null,"ordner":"<the data folder it was
// written in>"}. A journal found at start beside a log.json that is neither
// the one it names nor one its saves wrote (another file, or none where
// there was one) isn't this log's: it is moved aside, never taken in. The
// data folder it names doesn't matter: a data folder moved, or reached
// through a link, keeps its journal. A journal without that line, as older
// versions wrote it, is taken in, and so is the journal of a log.json that
// couldn't be used (torn): its changes are what is left of that log.
//
// A change's number is drawn under the log lock from the count of log.json's
// saves (`log_nummer_ziehen`), so the save numbered F holds every change
// numbered below F. Once that save is in place, the journal keeps only the
// changes numbered above F, and goes when none is left. Just before a
// save replaces log.json while there is a journal, the line {"gespeichert":F,"log":"<hash of the new
// file>"} goes in: should the program end between the rename and the
// journal's rewrite, the start passes over the changes below F when log.json
// is that file.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "log/entry.h"
#include "platform/dateien.h"

namespace ovrel {

// The journal beside the card log `ziel`.
std::filesystem::path log_journal_pfad(const std::filesystem::path& ziel);

// Writes the change numbered `folge` (the runs of `alt`, when given, and of
// `neu` removed, `neu` appended) into the journal of `ziel`, flushed to the
// medium. Nothing is written when a save in place holds it already. On
// failure the journal is as before and the error is returned: the change
// then reaches the disk only with a save of the whole log.
std::expected<void, std::string> log_journal_schreiben(const std::filesystem::path& ziel, std::uint64_t folge,
                                                       const Entry* alt, const Entry& neu, Dateisystem& ablage);

// At start, before the card log is used: applies the changes in the journal
// of `ziel` that log.json doesn't hold to `entries`, read from it, in their
// order (in time linear in the journal's lines and the entries), and numbers
// the saves and changes to come above them. Writes nothing: the journal
// stays until the next save takes it in. One that isn't this log's is only
// renamed, "log-journal.jsonl.not-this-log-{local time of its last write}"
// (with "-2" … should that name be taken), and nothing of it is applied:
// answers the one line that tells the user so. With `log_unbrauchbar`, the
// log.json at `ziel` couldn't be used and `entries` stand in for it: the
// journal's changes are all applied to them. A journal that is this log's
// but holds what couldn't be read is applied with the rest, and kept as it
// is under a name of its own before its next write (original_vormerken):
// answers the one line that tells what wasn't read and that name.
std::optional<std::string> log_journal_anwenden(const std::filesystem::path& ziel, std::vector<Entry>& entries,
                                                Dateisystem& ablage, bool log_unbrauchbar = false);

// For the save of log.json: called when the save numbered `folge`, whose
// text hashes to `pruefwert` (XXH3, 64 bits), is about to replace the file;
// an error stops the save.
std::expected<void, std::string> log_journal_vor_ersetzen(const std::filesystem::path& ziel, std::uint64_t folge,
                                                          std::uint64_t pruefwert, Dateisystem& ablage);
// ... and once it has replaced it.
void log_journal_nach_ersetzen(const std::filesystem::path& ziel, std::uint64_t folge, std::uint64_t pruefwert,
                               Dateisystem& ablage);

}  // namespace ovrel
