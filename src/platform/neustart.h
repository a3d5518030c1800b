// Starting the program again in place of the running process, as after an
// installed update: the same arguments, the same process id, the new file.
#pragma once

#include <filesystem>
#include <string>

namespace ovrel {

// Replaces the running process with the program at `programm`, started with
// the arguments this process was started with. Descriptors beyond 0–2 are
// not passed on. Returns only when that fails, with "{path}: {system error}".
// Callable from any thread; every other thread ends with the old process.
std::string programm_neu_starten(const std::filesystem::path& programm);

}  // namespace ovrel
