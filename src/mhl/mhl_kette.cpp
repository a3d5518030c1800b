/*
 * Checks and extends the chain text as strings. mhl_kette_pruefen parses it with pugixml to get
 * the highest listed sequence number. mhl_kette_erweitern then splices a new hashlist block in
 * before the last closing root tag without parsing again. A text should only be extended after
 * mhl_kette_pruefen accepted it, since the splice relies on that last tag being the root's.
 */
#include "mhl/mhl_kette.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>

#include "base/html_escape.h"
#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

constexpr std::string_view schlusstag = "</ascmhldirectory>";

}  // namespace

std::optional<std::uint64_t> mhl_kette_pruefen(std::string_view kette) {
  // Looking for the closing tag refuses a cut-off file before the costlier XML parse.
  if (!utf8_gueltig(kette) || kette.rfind(schlusstag) == std::string_view::npos)
    return std::nullopt;
  pugi::xml_document dok;
  if (!dok.load_buffer(kette.data(), kette.size(), pugi::parse_default, pugi::encoding_utf8))
    return std::nullopt;
  pugi::xml_node wurzel = dok.document_element();
  if (std::string_view(wurzel.name()) != "ascmhldirectory" ||
      std::string_view(wurzel.attribute("xmlns").value()) != "urn:ASC:MHL:DIRECTORY:v2.0")
    return std::nullopt;
  std::uint64_t hoechste = 0;
  for (pugi::xml_node liste : wurzel.children("hashlist")) {
    std::string_view text = liste.attribute("sequencenr").value();
    std::uint64_t nummer = 0;
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), nummer);
    // A sequencenr that is missing or not plain decimal skips that hashlist rather than refusing
    // the chain; e.g. "12a" stops at 'a' and is ignored.
    if (fehler != std::errc() || ende != text.data() + text.size()) continue;
    // A number past the limit makes the whole chain damaged, unlike a malformed one.
    if (nummer > mhl_nummer_grenze) return std::nullopt;
    hoechste = std::max(hoechste, nummer);
  }
  return hoechste;
}

std::string mhl_kette_erweitern(std::string_view kette, std::uint64_t nummer,
                                std::string_view dateiname, std::string_view c4) {
  std::string block = fmt::format(
      "  <hashlist sequencenr=\"{}\">\n"
      "    <path>{}</path>\n"
      "    <c4>{}</c4>\n"
      "  </hashlist>\n"
      "{}",
      nummer, html_escape(dateiname), c4, schlusstag);
  // The last closing tag is the root's; an earlier one could only sit in a
  // comment.
  std::size_t stelle = kette.rfind(schlusstag);
  // A text without the closing tag comes back unchanged, without the new block.
  if (stelle == std::string_view::npos) return std::string(kette);
  std::string aus(kette.substr(0, stelle));
  aus += block;
  aus += kette.substr(stelle + schlusstag.size());
  return aus;
}

}  // namespace ovrel
