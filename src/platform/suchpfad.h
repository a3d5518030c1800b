// Finding a program along the search path (the PATH variable).
//
// Only absolute folders count: an empty entry (which POSIX takes as the
// current folder) and relative entries are skipped, so that a program is
// never picked up from wherever the process happens to run. Pure functions,
// safe from any thread.
#pragma once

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

}  // namespace ovrel
