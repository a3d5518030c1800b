#include "ordner/exklusiv_schreiben.h"

#include <fmt/format.h>

#include "base/pfad_text.h"
#include "platform/dateien.h"

namespace ovrel {

std::expected<void, std::string> exklusiv_schreiben(Dateisystem& ablage, const std::filesystem::path& pfad,
                                                    std::string_view inhalt) {
  auto ok = ablage.neu_schreiben(pfad, inhalt);
  if (ok) return {};
  if (ok.error() == std::errc::file_exists)
    return std::unexpected(pfad_fehler(pfad, "a file of this name already exists"));
  return std::unexpected(fmt::format("{} (os error {})", pfad_fehler(pfad, ok.error()), ok.error().value()));
}

}  // namespace ovrel
