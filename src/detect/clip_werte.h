// The values of one clip record as the card log shows them: codec names,
// sound descriptions, timecodes and the folding of raw frame sequences.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrel {

// A four-character code as its readable name ("avc1" gives "H.264"); any other text unchanged.
std::string codec_name(std::string_view code);

// "WAV · 48 kHz · 24-bit · 2 ch": the extension as written in upper case,
// then each part whose value is above 0.
std::string ton_beschreibung(std::string_view endung, double abtastrate, double bits, double kanaele);

// "hh:mm:ss" of a bext time reference (samples since midnight).
std::string bext_timecode(std::uint64_t zeitreferenz, std::uint32_t abtastrate);

// "hh:mm:ss:ff" of a start in seconds at a frame rate (rounded, at least 1 frame per second).
std::string start_timecode(double sekunden, double fps);

// A number from ExifTool's JSON output: a number, or a text that is one
// whole; none when the field is missing or holds anything else.
std::optional<double> json_zahl_wert(const nlohmann::json& objekt, const char* feld);

// A count from a number: clamped to 0 … 2^32-1 (NaN gives 0), fraction dropped.
std::uint32_t als_anzahl(double x);

// `json_zahl_wert`, 0 when none.
double json_zahl(const nlohmann::json& objekt, const char* feld);

// The first of the fields that is a string not blank after trimming, trimmed; else empty.
std::string json_erster_text(const nlohmann::json& objekt, std::initializer_list<const char*> felder);

// A tool's number kept only when it is finite and within 0 … `hoechstens`;
// else 0, no value (a duration of 1e308 is none, not a record that fills the card log).
double im_bereich(double x, double hoechstens);

// A tool's text kept only when it holds at most `hoechstens` bytes; else empty, no value.
std::string hoechstens(std::string text, std::size_t bytes);

// One step of folding frame sequences: frames of a folder with at least 24
// frames become one item (the first frame, carrying the count); every other
// path becomes an item with count 0. None for a later frame of a folded folder.
struct ClipPosten {
  std::filesystem::path pfad;
  std::uint64_t bilder = 0;
};
std::optional<ClipPosten> bildfolge_zaehlen(const std::map<std::filesystem::path, std::uint64_t>& bilder_je_ordner,
                                            std::set<std::filesystem::path>& gelistet,
                                            const std::filesystem::path& pfad);

// A raw frame of a sequence: ".ari" or ".dng" outside any DCIM folder.
bool ist_sequenzbild(const std::filesystem::path& pfad);

}  // namespace ovrel
