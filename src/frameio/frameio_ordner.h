// The folder walk of an upload: finds or creates, level by level, the job's
// folders under the project's root folder. Blocking; thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "frameio/frameio_anfrage.h"

namespace ovrel {

// The folder levels of a job: `oberordner` trimmed of white space, then every
// part of `ordnerpfad` (empty and "." parts left out) as text.
std::vector<std::string> ordner_ebenen(const std::string& oberordner, const std::filesystem::path& ordnerpfad);

// The last level that `ordnerpfad` contributes, or the empty text.
std::string letzte_ebene(const std::filesystem::path& ordnerpfad);

// The id of the innermost folder, or the request layer's error text.
std::expected<std::string, std::string> ordner_spiegeln(const FrameioZugang& zugang, const std::string& account_id,
                                                        const std::string& root_folder_id,
                                                        const std::vector<std::string>& ebenen);

}  // namespace ovrel
