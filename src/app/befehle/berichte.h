// The report commands of the page: the card log opened in the browser
// ("Card log.html" in the data folder), the PDF command that refers to it,
// and the XLSX and CSV export at a path the user chose.
//
// Each takes the Config lock, then the log lock, only to copy what it needs,
// never both at once, and builds and writes without any lock held.
// Thread-safe.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "berichte/bericht_daten.h"
#include "berichte/kartenlog_clips.h"

namespace ovrel {

inline constexpr std::string_view pdf_nicht_verfuegbar =
    "PDF export is not available on Linux \u2013 use the browser report";

// Copies of the current production, its naming, logo, notes and log entries.
BerichtDaten bericht_daten(AppState& app);

// Opens a path or URL; `zeigen` in the application, a recorder in tests.
using Oeffner = std::function<std::expected<void, std::string>(std::string_view)>;

// The folder beside "Card log.html" that holds its thumbnails when they are
// too large to embed; its name is also the page's relative address of it.
inline constexpr std::string_view kartenlog_dateien = "Card log files";

// Writes the page as datenordner/"Card log.html" as it is built, with its
// thumbnails in the "Card log files" folder when they add up to more than
// `einbetten_hoechstens` bytes. The pictures the last page left there that
// are still right are kept, new and changed ones written (bilder_ablage.h);
// the page is written under a temporary name and renamed over the last one,
// and only then do the pictures it no longer shows go. A failure on the way
// leaves the last page whole, its clips' pictures perhaps already renewed.
// One run at a time.
std::expected<void, std::string> kartenlog_ablegen(AppState& app,
                                                   std::uint64_t einbetten_hoechstens = eingebettet_hoechstens);

// Writes the page (kartenlog_ablegen) and opens it. A failed write is the
// answer and opens nothing.
std::expected<void, std::string> open_report(AppState& app, const Oeffner& oeffnen);
std::expected<void, std::string> open_report(AppState& app);

// Always fails with pdf_nicht_verfuegbar; nothing is written at `target`.
std::expected<void, std::string> pdf_bericht(std::string_view target);

// The command "export": `kind` exactly "xlsx" or "csv" (else "Unknown format"
// and nothing written); the file at `target` is created or replaced whole.
std::expected<void, std::string> export_befehl(AppState& app, std::string_view kind, const std::string& target);

}  // namespace ovrel
