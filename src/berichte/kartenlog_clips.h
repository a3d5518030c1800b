// The clips section of the card-log page: one block per card with clips,
// each clip with its thumbnail, name, duration and details. Thread-safe;
// reads the thumbnail files and, with a `BilderAblage`, writes their copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "berichte/bericht_senke.h"
#include "log/entry.h"

namespace ovrel {

class BilderAblage;
class Dateisystem;

// "1920×1080 · 25 fps · ProRes · 01:00:00:00 · ♪ synced with …", each part
// escaped, empty parts left out.
std::string clip_details(const Clip& clip);

// Where the page's thumbnails come from and how they go into it.
struct Vorschauen {
  std::filesystem::path ordner;   // the thumbnails: {ordner}/{fingerprint}/{vorschau}
  // Empty: each picture is embedded as a data URL. Else each lies at
  // {dateien}/{fingerprint}/{vorschau} (bilder_ablage.h) and the page refers
  // to it there by the relative address {verweis}/{fingerprint}/{vorschau}.
  std::filesystem::path dateien;
  std::string verweis;
  // Where the copies are made; none: the machine's own file system.
  Dateisystem* ablage = nullptr;
  // The store of {dateien}, for its owner to tidy once the page stands;
  // none: one of this page's own.
  BilderAblage* bilder = nullptr;
};

// The most picture bytes a page embeds; above it they go beside the page as files.
inline constexpr std::uint64_t eingebettet_hoechstens = 64ull << 20;

// True when the thumbnails of `reihe` in `ordner` add up to more than `grenze` bytes.
bool vorschauen_zu_gross(Dateisystem& fs, const std::vector<const Entry*>& reihe, const std::filesystem::path& ordner,
                         std::uint64_t grenze = eingebettet_hoechstens);

// "<h2>Clips</h2>" and the card sections in report order, or nothing when no
// entry has clips, written to `aus` clip by clip.
void clips_schreiben(const std::vector<const Entry*>& reihe, const Vorschauen& vorschauen, Senke& aus);
// The same as one text, thumbnails embedded from `vorschau_ordner`.
std::string clips_abschnitt(const std::vector<const Entry*>& reihe, const std::filesystem::path& vorschau_ordner);

}  // namespace ovrel
