// The card log as an Excel workbook: the sheet "Card log" with a title, the
// creation time and one row per entry, and the sheet "Clips" with one row per
// clip, both in report order. Card numbers, file counts and frame rates are
// numbers; texts are written as stored. Thread-safe: each call builds its own
// workbook.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "berichte/bericht_daten.h"

namespace ovrel {

class Dateisystem;

// Builds the workbook in a temporary file beside `ziel`, then writes it as
// `ziel` through export_schreiben; on failure `ziel` is untouched and the
// text is "{path}: {cause}".
// The creation line is `jetzt` in the machine's time zone.
std::expected<void, std::string> xlsx_schreiben(const BerichtDaten& daten, const std::filesystem::path& ziel,
                                                std::chrono::system_clock::time_point jetzt, Dateisystem& ablage);

}  // namespace ovrel
