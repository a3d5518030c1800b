// Saving a file that holds secrets: readable and writable by the owner only
// (mode 0600), written through a temporary file beside it that is created
// owner-only, flushed to the medium and renamed over the target, so the
// target always holds either the old or the new content and the secret is
// never readable by others, not even for a moment. Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrel {

// Replaces `ziel` with `bytes` through "{ziel}.tmp". A `ziel` that is
// read-only (no write permission for anyone, or none for this process) is not
// replaced: "{ziel}: the file is read-only". On failure the previous file
// stays, the temporary file is removed and the error is "{path}: {system message}".
std::expected<void, std::string> geheim_speichern(const std::filesystem::path& ziel, std::string_view bytes);

}  // namespace ovrel
