// The summary of the card-log page: the facts row (cards saved, data, copies
// and method, footage) and the line of operators with their footage.
// Pure and thread-safe.
#pragma once

#include <string>
#include <vector>

#include "log/entry.h"

namespace ovrel {

// "2×", or "1–3×" when entries kept different numbers of copies; for no
// entries "1×", or "0×" with `keine_verifiziert` (the production has cards,
// none of whose copies count as verified).
std::string kopien_text(const std::vector<const Entry*>& reihe, bool keine_verifiziert = false);

// "xxHash", "xxHash + MD5, SHA-256", or "xxHash, some + …" when not every
// entry used all the added checksums.
std::string verfahren_text(const std::vector<const Entry*>& reihe);

// The `<div class=facts>` block with its line feeds, ending in "</div>". A
// card whose copy a drive check found changed or missing counts in the
// total alone: not as saved, not in the data, not in the copies verified.
// The copies verified count only cards whose every copy was verified on its
// medium (log/log_datei.h: kopien_verifiziert).
std::string fakten_block(const std::vector<const Entry*>& reihe);

// `<p class=ops>` with one span per operator in order of first appearance,
// or an empty text when no entry has clips.
std::string kameraleute_zeile(const std::vector<const Entry*>& reihe);

}  // namespace ovrel
