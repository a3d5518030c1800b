// Saving a JSON store (config.json, registry.json, log.json) safely.
//
// A save writes the whole text to a temporary file of its own (tmp_pfad(ziel)
// followed by "." and a random name, created exclusively), flushes it to the
// medium, renames it over the target and flushes the folder, so a power cut
// leaves either the old or the new store. Saves of one target never
// interleave, from any number of threads; saves from several processes never
// share a temporary file, so none fails or tears another. A target marked unusable at start is moved aside
// (e.g. "log.json.unreadable-20250601-090307") before the first save replaces it; one
// read only in part is kept as it was ("log.json.original-20250601-090307").
// Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <vector>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrel {

class Dateisystem;

// `ziel` with the extension of its last component replaced by "json.tmp"
// (a name without extension, or whose only dot leads, gets ".json.tmp"
// appended): the stem of every temporary file of a save.
std::filesystem::path tmp_pfad(const std::filesystem::path& ziel);

// Removes the temporary files of saves of the stores `ziele` that a process
// ended before their rename left behind (and those of `neu_schreiben` they
// were written through), listing each folder once. Only at
// start, while no other process saves (the data folder's lock is held).
void store_reste_entfernen(const std::vector<std::filesystem::path>& ziele, Dateisystem& ablage);

// Remembers that the file found at `ziel` at start could not be used: the next
// save of `ziel` moves it aside first. Answers the name it will be kept as,
// "{ziel}.unreadable-{local time of this call}" (with "-2" … appended should
// that name be taken when it is moved).
std::filesystem::path unbrauchbar_vormerken(const std::filesystem::path& ziel);

// Remembers that the file found at `ziel` at start was read only in part:
// before the next save replaces it (or `original_behalten` is called), it is
// kept as it is now, under a second name (a hard link where the file system
// has them, else a copy), "{ziel}.original-{local time of this call}" (with
// "-2" … appended should that name be taken), and stays in place meanwhile.
// Answers the name.
std::filesystem::path original_vormerken(const std::filesystem::path& ziel);
// Keeps the file at `ziel` so now, when `original_vormerken` asked for it and
// it isn't kept yet (for a caller that removes the file itself); an error
// when it can't be kept: then the file must stay.
std::expected<void, std::string> original_behalten(const std::filesystem::path& ziel, Dateisystem& ablage);
// Both at once: keeps the file at `ziel` under its second name now, so the
// line that names it can be shown, and answers the name it is kept as. When
// it can't be kept now, it stays asked for (the next save keeps it first, or
// fails) and the error is answered.
std::expected<std::filesystem::path, std::string> original_jetzt_behalten(const std::filesystem::path& ziel,
                                                                          Dateisystem& ablage);

// Saves `text` as `ziel` through a temporary file of its own, by `ablage`
// (tests pass one that faults). On failure the previous file stays, the
// temporary file is removed, one line goes to the diagnostics
// (base/meldung.h), and the error is returned (callers may ignore it).
std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel, std::string_view text,
                                                 Dateisystem& ablage);
// The same for a text given in pieces (joined, they are the file), written one
// after the other: a large card log never stands whole in memory.
std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel,
                                                 std::span<const std::string_view> stuecke, Dateisystem& ablage);

// The same for a text made while it is written: `stueck` appends the next
// piece to the buffer it gets and answers false once there is none. Written
// as it comes, so a text larger than memory allows can be saved.
std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel,
                                                 const std::function<bool(std::string&)>& stueck,
                                                 Dateisystem& ablage);
// The same, with `vor_ersetzen` called once the new text is whole on the
// medium, just before it replaces the previous file; its error ends the save
// there (the previous file stays).
std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel,
                                                 const std::function<bool(std::string&)>& stueck,
                                                 const std::function<std::expected<void, std::string>()>& vor_ersetzen,
                                                 Dateisystem& ablage);

// Reads a store file at start: its text, std::nullopt when it does not exist,
// or the read error.
std::expected<std::optional<std::string>, std::string> store_lesen(const std::filesystem::path& ziel,
                                                                   Dateisystem& ablage);

}  // namespace ovrel
