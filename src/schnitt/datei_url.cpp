/*
 * Turns a file-system path into a percent-encoded file URL for xmeml, and into its XML-escaped
 * form with host localhost.
 */
#include "schnitt/datei_url.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/html_escape.h"
#include "base/utf8.h"

namespace ovrel {
namespace {

bool beginnt_mit_laufwerk(std::string_view t) {
  // Only a letter and a colon, followed by the end or '/', count; "C:x" is not a drive path.
  return t.size() >= 2 && ascii_buchstabe(t[0]) && t[1] == ':' && (t.size() == 2 || t[2] == '/');
}

bool bleibt(unsigned char c) {
  return ascii_buchstabe(static_cast<char>(c)) || ascii_ziffer(static_cast<char>(c)) || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

}  // namespace

std::string datei_url(const std::filesystem::path& pfad) {
  // The path's own bytes: a name that isn't UTF-8 still leads to its file.
  std::string text = pfad.native();
  if (text.size() > 3 && text.starts_with("\\\\?\\")) text.erase(0, 4);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (beginnt_mit_laufwerk(text)) text.insert(0, 1, '/');
  std::string url = "file://";
  for (unsigned char c : text) {
    if (bleibt(c))
      url += static_cast<char>(c);
    else
      url += fmt::format("%{:02X}", c);
  }
  return url;
}

std::string pfad_url(const std::filesystem::path& pfad) {
  return html_escape("file://localhost" + datei_url(pfad).substr(7));
}

}  // namespace ovrel
