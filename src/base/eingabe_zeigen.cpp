#include "base/eingabe_zeigen.h"

#include "base/xml_zeichen.h"

namespace ovrel {

std::string eingabe_zeigen(std::string_view eingabe, std::size_t grenze) {
  // Only the start is looked at: a huge input costs no more than a short one.
  const bool zu_lang = eingabe.size() > grenze;
  std::string aus = zeichen_anzeigen(eingabe.substr(0, zu_lang ? grenze + 4 : eingabe.size()));
  if (!zu_lang && aus.size() <= grenze) return aus;
  std::size_t ende = std::min(grenze, aus.size());
  while (ende > 0 && (static_cast<unsigned char>(aus[ende]) & 0xC0) == 0x80) --ende;
  aus.resize(ende);
  return aus + "\u2026";
}

std::string fehlerzeile(std::string_view text, std::size_t grenze) { return eingabe_zeigen(text, grenze); }

}  // namespace ovrel
