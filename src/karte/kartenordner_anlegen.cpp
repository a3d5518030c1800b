#include "karte/kartenordner_anlegen.h"

#include <fmt/format.h>

#include <cerrno>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

std::string pfadfehler(const fs::path& pfad, std::error_code fehler) {
  return fmt::format("{}: {}", utf8_ersetzt(pfad.native()), fehler.message());
}

std::expected<void, std::string> anlegen(const fs::path& ordner, std::string_view ordner_text) {
  std::error_code ec;
  fs::create_directories(ordner.parent_path(), ec);
  if (ec) return std::unexpected(pfadfehler(ordner.parent_path(), ec));
  if (fs::create_directory(ordner, ec)) return {};
  if (!ec || ec == std::errc::file_exists)
    return std::unexpected(fmt::format("Folder {} already exists \u2013 stopped", ordner_text));
  return std::unexpected(pfadfehler(ordner, ec));
}

}  // namespace

std::expected<void, std::string> kartenordner_anlegen(const Kartenordner& ordner, std::string_view ordner_text) {
  if (auto ok = anlegen(ordner.haupt, ordner_text); !ok) return ok;
  for (const auto& s : ordner.sicherungen)
    if (auto ok = anlegen(s, ordner_text); !ok) return ok;
  return {};
}

}  // namespace ovrel
