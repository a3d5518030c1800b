/*
 * Builds the notice from the first three unread entries with their fields, a count of the rest,
 * and the texts of both paths.
 */
#include "log/ungelesen_hinweis.h"

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/eingabe_zeigen.h"
#include "base/pfad_text.h"

namespace ovrel {

std::string ungelesen_hinweis(const std::filesystem::path& datei, std::span<const Ungelesen> ungelesen,
                              const std::filesystem::path& original) {
  // Example: with five unread entries the first three are named and the remaining 2 are counted
  // through anzahl_text.
  constexpr std::size_t genannt = 3;
  std::string was;
  for (std::size_t i = 0; i < ungelesen.size() && i < genannt; ++i) {
    // The separator goes only between entries, and ", " only between the fields of one entry.
    if (i) was += "; ";
    was += ungelesen[i].eintrag + ": ";
    for (std::size_t f = 0; f < ungelesen[i].felder.size(); ++f) was += (f ? ", " : "") + ungelesen[i].felder[f];
  }
  if (ungelesen.size() > genannt) was += " and " + anzahl_text(ungelesen.size() - genannt, "more entry", "more entries");
  return fmt::format(
      "{}: not everything in it could be read ({}) \u2013 every card is kept with what could be read; the original "
      "is kept as {}",
      pfad_text(datei), eingabe_zeigen(was, 600), pfad_text(original));
}

}  // namespace ovrel
