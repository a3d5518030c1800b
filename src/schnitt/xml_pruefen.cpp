#include "schnitt/xml_pruefen.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/xml_zeichen.h"

namespace ovrel {

std::optional<std::string> xml_fehler(std::string_view text) {
  // The parser lets control characters through; XML 1.0 has no place for them.
  if (auto grund = xml_name_fehler(text)) return fmt::format("not well-formed XML (the text {})", *grund);
  pugi::xml_document doc;
  auto ergebnis = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype,
                                  pugi::encoding_utf8);
  if (!ergebnis) return fmt::format("not well-formed XML ({})", ergebnis.description());
  return std::nullopt;
}

}  // namespace ovrel
