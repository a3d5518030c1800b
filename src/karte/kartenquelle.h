// The kind of a card source: a folder that is a card (it holds an "ascmhl"
// folder or has a camera's layout), a plain folder, or an inserted drive.
// A plain value; safe anywhere.
#pragma once

#include <cstdint>

namespace ovrel {

enum class Kartenquelle : std::uint8_t {
  KartenOrdner = 0,  // a folder with its own ASC MHL or a camera layout
  Ordner = 1,        // any other folder
  Laufwerk = 2,      // an inserted drive
};

// Every folder source: a card folder or a plain folder, not a drive.
inline bool ist_ordnerquelle(Kartenquelle k) { return k != Kartenquelle::Laufwerk; }

}  // namespace ovrel
