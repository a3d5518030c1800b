#include "platform/suchpfad.h"

#include <unistd.h>

#include <cstdlib>

namespace ovrel {

bool ausfuehrbar(const std::filesystem::path& datei) {
  std::error_code ec;
  return std::filesystem::is_regular_file(datei, ec) && ::access(datei.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> im_suchpfad_finden(std::string_view name,
                                                        std::string_view suchpfad) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    auto ende = suchpfad.find(':');
    std::filesystem::path ordner(std::string(suchpfad.substr(0, ende)));
    if (!ordner.empty() && ordner.is_absolute()) {
      auto kandidat = ordner / name;
      if (ausfuehrbar(kandidat)) return kandidat;
    }
    if (ende == std::string_view::npos) return std::nullopt;
    suchpfad.remove_prefix(ende + 1);
  }
}

std::optional<std::filesystem::path> im_suchpfad_finden(std::string_view name) {
  const char* wert = std::getenv("PATH");
  if (!wert) return std::nullopt;
  return im_suchpfad_finden(name, wert);
}

}  // namespace ovrel
