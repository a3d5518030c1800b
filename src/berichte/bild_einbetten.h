// Pictures embedded in the card-log page as Base64 data URLs: the customer's
// logo and the clip thumbnails. A picture that can't be used is left out
// without a word; the page never fails for it. Thread-safe (reads files only).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// The largest customer logo embedded, in bytes.
inline constexpr std::uint64_t logo_hoechstgroesse = 5 * 1024 * 1024;

// The media type of a logo by its extension (case-blind): image/jpeg for jpg
// and jpeg, image/png, image/svg+xml; nothing for anything else or no extension.
std::optional<std::string_view> logo_medientyp(const std::filesystem::path& logo);

// `<img class=kunde src="data:…" alt="">`, or an empty text when the path is
// empty, its type unknown, the file unreadable or larger than the limit.
std::string logo_element(const std::filesystem::path& logo);

// `<img src="data:image/jpeg;base64,…" alt="">` of the file, whatever it holds,
// or the empty box `<div class=noimg></div>` when it can't be read.
std::string vorschau_element(const std::filesystem::path& bild);

}  // namespace ovrel
