// Where ExifTool and ffmpeg are found, how ExifTool is run, and what a run
// of either may take.
//
// ExifTool is looked for beside the program ("exiftool/exiftool" in the
// program's folder), then as Debian installs it (/usr/bin/exiftool), then
// along PATH; ffmpeg only along PATH. Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/prozess.h"

namespace ovrel {

// The ExifTool command without arguments. It always gives one; whether the
// program really starts shows when it is run.
ProzessBefehl exiftool_pfad();

// The same search from a given program folder and system file (for tests).
ProzessBefehl exiftool_suchen(const std::filesystem::path& programm_ordner,
                              const std::filesystem::path& system_datei);

// The full path of ffmpeg along PATH, or none.
std::optional<std::filesystem::path> ffmpeg_pfad();

// The time every tool run may take besides its share per file: enough for a
// drive that has to spin up first.
inline constexpr std::chrono::milliseconds werkzeug_grundzeit{30000};

// What one ExifTool run over `dateien` files may take: `grundzeit` and a
// thirtieth of it per file (a second with the standard time); 1 MiB and
// 16 KiB per file of output (an answer of the tags asked for is well under
// 1 KiB a file).
ProzessGrenzen exiftool_grenzen(std::size_t dateien, std::chrono::milliseconds grundzeit = werkzeug_grundzeit);

// What one ffmpeg run that makes a thumbnail may take: `grundzeit`, and
// 1 MiB of messages.
ProzessGrenzen vorschau_grenzen(std::chrono::milliseconds grundzeit = werkzeug_grundzeit);

// Runs ExifTool with `optionen`, then the files (handed over through an
// argument file, so any number of paths fits and no name is read as an
// option; a relative path is made absolute, and its "SourceFile" is then
// that absolute form); gives the parsed JSON output when it is an array,
// else none (also when the run passed `exiftool_grenzen` of the files: it
// is ended then). Exit status and standard error are ignored.
std::optional<nlohmann::json> exiftool_json(const std::vector<std::string>& optionen,
                                            const std::vector<std::filesystem::path>& dateien);

// The same with the ExifTool command `exiftool` (with "-j" among the
// options) and the limits `grenzen`. `bei_datei`, when given, is called on
// the calling thread with the number of files ExifTool has printed so far,
// each time it rises.
std::optional<nlohmann::json> exiftool_json(const ProzessBefehl& exiftool, const std::vector<std::string>& optionen,
                                            const std::vector<std::filesystem::path>& dateien,
                                            const std::function<void(std::size_t gegeben)>& bei_datei,
                                            const ProzessGrenzen& grenzen);

// The argument-file lines that name `dateien` to ExifTool, one each, a
// relative path made absolute.
std::string exiftool_dateizeilen(const std::vector<std::filesystem::path>& dateien);

// The text of one argument-file line that ExifTool reads back as exactly `argument`.
std::string exiftool_argumentzeile(std::string_view argument);

}  // namespace ovrel
