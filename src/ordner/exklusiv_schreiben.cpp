#include "ordner/exklusiv_schreiben.h"

#include <fmt/format.h>

#include "platform/ablage.h"

namespace ovrel {

std::expected<void, std::string> exklusiv_schreiben(const std::filesystem::path& pfad, std::string_view inhalt) {
  auto ok = system_ablage().neu_schreiben(pfad, inhalt);
  if (ok) return {};
  if (ok.error() == std::errc::file_exists)
    return std::unexpected(fmt::format("{}: a file of this name already exists", pfad.string()));
  return std::unexpected(fmt::format("{} (os error {})", pfadfehler(pfad, ok.error()), ok.error().value()));
}

}  // namespace ovrel
