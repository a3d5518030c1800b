// Writing an export at the path the user chose without ever leaving half a
// file there: the bytes go to a temporary file beside the target, which is
// then renamed over it. Thread-safe as the given Dateisystem is.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrel {

class Dateisystem;

// ".{name}.ovrel-tmp" beside `ziel`, or with a number appended when that
// name is taken: a name nothing exists at.
std::filesystem::path temp_neben(Dateisystem& ablage, const std::filesystem::path& ziel);

// Writes `bytes` as `ziel` through a temporary file; fails with
// "{path}: {system message}" and leaves `ziel` as it was.
std::expected<void, std::string> export_schreiben(Dateisystem& ablage, const std::filesystem::path& ziel,
                                                  std::string_view bytes);

// Copies the finished file `fertig` as `ziel` the same way, piece by piece, so
// a large export never stands whole in memory. `fertig` stays where it is.
std::expected<void, std::string> export_kopieren(Dateisystem& ablage, const std::filesystem::path& fertig,
                                                 const std::filesystem::path& ziel);

}  // namespace ovrel
