/*
 * Wraps the file system's create-only write. An existing-name error becomes a message naming only
 * the file's last component, and any other error becomes the system's message text.
 */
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
    return std::unexpected(fmt::format("a file named {} already exists", pfad_text(pfad.filename())));
  return std::unexpected(ok.error().message());
}

}  // namespace ovrel
