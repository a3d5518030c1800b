// Finding a program along the search path (the PATH variable).
//
// Only absolute folders count: an empty entry (which POSIX takes as the
// current folder) and relative entries are skipped, so that a program is
// never picked up from wherever the process happens to run. Pure functions,
// safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ovrel {

// The first "{folder}/{name}" of the ':'-separated list that exists, is a
// regular file (a link counts by what it points to) and this process may
// run; none when there is none. A file it may not run is passed over, as
// the shell does.
std::optional<std::filesystem::path> im_suchpfad_finden(std::string_view name,
                                                        std::string_view suchpfad);

// True when `datei` is a regular file (a link counts by what it points to)
// this process may run.
bool ausfuehrbar(const std::filesystem::path& datei);

// The same with the process's PATH; none when PATH is not set.
std::optional<std::filesystem::path> im_suchpfad_finden(std::string_view name);

// Why `im_suchpfad_finden` found none: the first entry of the name that is
// there but can't be run (`pfad`), and why (`fehler`: EISDIR for a folder,
// EACCES for a file this process may not run, ELOOP for a loop of links …);
// an empty `pfad` where nothing of the name is there.
struct SuchpfadFehler {
  std::filesystem::path pfad;
  int fehler = 0;
};

// `im_suchpfad_finden` with the process's PATH, telling why it found none.
std::expected<std::filesystem::path, SuchpfadFehler> im_suchpfad_suchen(std::string_view name);
std::expected<std::filesystem::path, SuchpfadFehler> im_suchpfad_suchen(std::string_view name,
                                                                      std::string_view suchpfad);

}  // namespace ovrel
