/*
 * Text helpers for device recognition; each trims white space and reports an empty result as none,
 * so callers can chain alternatives by testing the optional.
 */
#include "detect/kamera_texte.h"

#include "base/utf8.h"

namespace ovrel {
namespace {

std::optional<std::string> nicht_leer(std::string_view text) {
  text = leerraum_trimmen(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// The trimmed text after the first `anfang` up to the next `ende`.
std::optional<std::string> text_zwischen(std::string_view text, std::string_view anfang, std::string_view ende) {
  auto von = text.find(anfang);
  if (von == std::string_view::npos) return std::nullopt;
  von += anfang.size();
  // The end is searched only after the start, so an earlier "</" or quote cannot cut the value
  // short.
  auto bis = text.find(ende, von);
  if (bis == std::string_view::npos) return std::nullopt;
  return nicht_leer(text.substr(von, bis - von));
}

}  // namespace

std::optional<std::string> json_text(const nlohmann::json& wert) {
  std::optional<std::string> text;
  // Numbers, which ExifTool gives under -n, become their JSON text, e.g. 12345 gives "12345"; the
  // check below then turns "0" or "0000" into none.
  if (wert.is_string()) text = nicht_leer(wert.get_ref<const std::string&>());
  else if (wert.is_number()) text = wert.dump();
  if (text && text->find_first_not_of('0') == std::string::npos) return std::nullopt;
  return text;
}

std::optional<std::string> ixml_wert(std::string_view ixml, std::string_view tag) {
  // Ends at the first closing tag of any name, not only the matching one.
  return text_zwischen(ixml, "<" + std::string(tag) + ">", "</");
}

std::optional<std::string> sidecar_attribut(std::string_view xml, std::string_view name) {
  return text_zwischen(xml, std::string(name) + "=\"", "\"");
}

std::string clipname_praefix(const std::optional<std::filesystem::path>& pfad) {
  if (!pfad) return {};
  std::string name = pfad->filename().string();
  // Counts leading ASCII letters, blanks and '_'; a digit or any other byte ends the prefix, so
  // "DJI_0001.MP4" stops at the first '0'.
  std::size_t n = 0;
  while (n < name.size() && (ascii_buchstabe(name[n]) || name[n] == ' ' || name[n] == '_')) ++n;
  return std::string(leerraum_trimmen(std::string_view(name).substr(0, n)));
}

}  // namespace ovrel
