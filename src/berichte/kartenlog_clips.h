// The clips section of the card-log page: one block per card with clips,
// each clip with its thumbnail, name, duration and details. Thread-safe;
// reads the thumbnail files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "log/entry.h"

namespace ovrel {

// "1920×1080 · 25 fps · ProRes · 01:00:00:00 · ♪ synced with …", each part
// escaped, empty parts left out.
std::string clip_details(const Clip& clip);

// "<h2>Clips</h2>" and the card sections in report order, or an empty text
// when no entry has clips. Thumbnails are read from
// `vorschau_ordner`/{fingerprint}/{vorschau}.
std::string clips_abschnitt(const std::vector<const Entry*>& reihe, const std::filesystem::path& vorschau_ordner);

}  // namespace ovrel
