/*
 * Maps tile states to their texts and back through one table, and sorts states into final and
 * finished ones.
 */
#include "karte/kachelzustand.h"

#include <array>
#include <utility>

namespace ovrel {
namespace {

// Each state and each text appears once, so the two linear lookups are each other's inverse.
constexpr std::array<std::pair<Kachelzustand, std::string_view>, 11> texte = {{
    {Kachelzustand::reading, "reading"},
    {Kachelzustand::unknown, "unknown"},
    {Kachelzustand::choose, "choose"},
    {Kachelzustand::decide, "decide"},
    {Kachelzustand::queued, "queued"},
    {Kachelzustand::copying, "copying"},
    {Kachelzustand::done, "done"},
    {Kachelzustand::single, "single"},
    {Kachelzustand::warn, "warn"},
    {Kachelzustand::dupe, "dupe"},
    {Kachelzustand::error, "error"},
}};

}  // namespace

std::string_view zustand_text(Kachelzustand z) {
  for (const auto& [zustand, text] : texte)
    if (zustand == z) return text;
  // A value outside the table, such as one cast from a stray integer, reads as "error".
  return "error";
}

std::optional<Kachelzustand> zustand_aus_text(std::string_view text) {
  for (const auto& [zustand, t] : texte)
    if (t == text) return zustand;
  return std::nullopt;
}

bool zustand_endgueltig(Kachelzustand z) { return z != Kachelzustand::reading && z != Kachelzustand::copying; }

// Unlike zustand_endgueltig, this leaves out unknown, decide and queued. A queued tile is final
// for the link, but the program is not done with it.
bool zustand_beendet(Kachelzustand z) {
  switch (z) {
    case Kachelzustand::choose:
    case Kachelzustand::done:
    case Kachelzustand::single:
    case Kachelzustand::warn:
    case Kachelzustand::dupe:
    case Kachelzustand::error: return true;
    default: return false;
  }
}

}  // namespace ovrel
