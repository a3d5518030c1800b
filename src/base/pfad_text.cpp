/*
 * Turns a path into display text by repairing its native bytes as UTF-8, and builds the "{path}:
 * {error}" line on that; the error_code form uses the system message for the code.
 */
#include "base/pfad_text.h"

#include "base/xml_zeichen.h"

namespace ovrel {

std::string pfad_text(const std::filesystem::path& pfad) { return utf8_ersetzt(pfad.native()); }

std::string pfad_fehler(const std::filesystem::path& pfad, std::string_view fehler) {
  std::string text = pfad_text(pfad);
  text += ": ";
  text += fehler;
  return text;
}

std::string pfad_fehler(const std::filesystem::path& pfad, std::error_code fehler) {
  return pfad_fehler(pfad, fehler.message());
}

}  // namespace ovrel
