// The card log as CSV for the production office: a UTF-8 byte order mark, a
// heading record and one record per entry in report order, every record
// ending in a line feed. Safe to open in a spreadsheet: a field that a
// spreadsheet would take for a formula is written with a leading apostrophe.
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "berichte/bericht_daten.h"

namespace ovrel {

// One field: quoted (inner quotes doubled) when it holds a comma, a quote,
// CR or LF; prefixed with "'" and quoted when it begins with = + - @ TAB or CR.
std::string csv_feld(std::string_view text);

// The whole file's bytes.
std::string csv_text(const BerichtDaten& daten);

}  // namespace ovrel
