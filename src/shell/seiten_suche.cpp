#include "shell/seiten_dateien.h"

#include <array>
#include <utility>

namespace ovrel {

std::optional<SeitenDatei> seiten_datei(std::string_view schluessel) {
  for (const SeitenDatei& d : seiten_dateien())
    if (d.schluessel == schluessel) return d;
  return std::nullopt;
}

std::string_view mime_typ(std::string_view schluessel) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> typen = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
  }};
  for (auto [endung, typ] : typen)
    if (schluessel.ends_with(endung)) return typ;
  return "application/octet-stream";
}

}  // namespace ovrel
