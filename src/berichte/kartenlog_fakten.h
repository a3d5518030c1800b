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

// How the cards of a report stand, each counted once: saved (every copy
// verified on its medium, log/log_datei.h: kopien_verifiziert), a copy found
// changed or missing by a drive check, copied but not verified on the
// medium, failed (or cut off), still running, its entry read only in part.
struct KartenZahlen {
  std::size_t alle = 0;
  std::size_t gesichert = 0;
  std::size_t veraendert = 0;
  std::size_t nicht_auf_medium = 0;
  std::size_t gescheitert = 0;
  std::size_t laufend = 0;
  std::size_t teils_gelesen = 0;
};
KartenZahlen karten_zahlen(const std::vector<const Entry*>& reihe);

// The `<div class=facts>` block with its line feeds, ending in "</div>".
// The cards saved, their data and their copies verified count only the
// cards saved; a card copied but not verified on the medium and one a drive
// check found changed count in the total, and each kind has a fact of its
// own ("not verified on the medium", "changed since saved") when there is one.
std::string fakten_block(const std::vector<const Entry*>& reihe);

// The closing sentence: what was done for the cards the report covers.
// Every card saved: that every file was read back from each drive and
// compared by checksum; otherwise that of the cards saved, and one sentence
// for each other kind there is.
std::string schluss_text(const std::vector<const Entry*>& reihe);

// `<p class=ops>` with one span per operator in order of first appearance,
// or an empty text when no entry has clips.
std::string kameraleute_zeile(const std::vector<const Entry*>& reihe);

}  // namespace ovrel
