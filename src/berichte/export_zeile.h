// The rows of the card-log exports: twelve texts per entry, written exactly
// as stored (no escaping), and the headings above them. Pure and thread-safe.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/projekt.h"
#include "log/entry.h"

namespace ovrel {

inline constexpr std::size_t export_spalten = 12;
using ExportZeile = std::array<std::string, export_spalten>;

// First-column word, "Card", "Device", "Folder", "Files", "Size", "Runtime",
// "Main drive", "Backup", "Start", "End", "Status".
ExportZeile export_kopf(Benennung benennung);

// operator, card number, device, folder, files, size text, runtime (empty
// without clips), main drive, backups joined by " | ", started, finished,
// result text.
ExportZeile export_zeile(const Entry& e);

// "{breite}×{hoehe}" when the width is known, else an empty text.
std::string export_feld_optional(const Clip& c);

}  // namespace ovrel
