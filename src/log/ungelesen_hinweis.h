// The one line that tells the user what a card-log file held that couldn't
// be read, and where its original is kept. Pure and thread-safe.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "log/entry.h"

namespace ovrel {

// "{datei}: not everything in it could be read ({entry}: {what}; … and {n}
// more) – every card is kept with what could be read; the original is kept
// as {original}". Up to three entries are named, each with what of it wasn't
// read; the whole on one line of bounded length.
std::string ungelesen_hinweis(const std::filesystem::path& datei, std::span<const Ungelesen> ungelesen,
                              const std::filesystem::path& original);

}  // namespace ovrel
