/*
 * Builds the HTML fragment by appending, for each checksum, a line break and a span with its
 * display name and escaped value.
 */
#include "ordner/pruefsummen_html.h"

#include "base/html_escape.h"

namespace ovrel {

std::string pruefsummen_html(const std::vector<Pruefwert>& pruefwerte) {
  std::string aus;
  for (const auto& [art, wert] : pruefwerte) {
    aus += "<br><span class=s>";
    aus += pruefsumme_anzeigename(art);
    aus += ' ';
    aus += html_escape(wert);
    aus += "</span>";
  }
  return aus;
}

}  // namespace ovrel
