// The page's `reveal`: shows a folder (a file shows the folder it lies in)
// or opens an http(s) address with the desktop's opener. Only an existing
// folder or file given as an absolute path, or a web address, is handed on,
// so nothing from the page is ever run and no argument begins with "-".
// Stateless; safe from any thread.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dateien.h"

namespace ovrel {

using Oeffner = std::function<std::expected<void, std::string>(std::string_view)>;

// Opens `ziel` with `oeffnen` (the desktop's opener by default); the refusal
// or the opener's start error as one line.
// Whether a path is a folder or a file is asked of `fs`.
std::expected<void, std::string> reveal(const std::string& ziel, Dateisystem& fs, const Oeffner& oeffnen);
std::expected<void, std::string> reveal(const std::string& ziel, Dateisystem& fs);

}  // namespace ovrel
