/*
 * Builds a card folder's reference list from its ASC MHL generations, taken in the order
 * `mhl_generationen` gives them. Each is read, checked as UTF-8 and parsed, keeping only entries
 * with an "xxh3" hash, which `xxh3_lesen` parses from hex. The first generation that yields any
 * entry wins. Any unreadable file, bad hash or unsafe path fails the whole folder rather than
 * being skipped.
 */
#include "sync/pruefreferenz.h"

#include <fmt/format.h>

#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "mhl/mhl_generation.h"
#include "mhl/mhl_datei.h"
#include "mhl/mhl_lesen.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

std::optional<unsigned> hexziffer(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::expected<std::uint64_t, std::string> xxh3_lesen(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  if (text.front() == '+') {
    text.remove_prefix(1);
    // A lone "+" counts as an invalid digit, not as an empty string.
    if (text.empty()) return std::unexpected("invalid digit found in string");
  }
  std::uint64_t wert = 0;
  bool zu_gross = false;
  for (char c : text) {
    auto z = hexziffer(c);
    if (!z) return std::unexpected("invalid digit found in string");
    // Set bits in the top nibble would be lost by the shift. For example, after 16 digits of
    // "10000000000000000" the value is 0x1000000000000000, so the 17th digit flags it. Later
    // digits are still checked, so a bad digit still reports as invalid.
    if (wert >> 60) zu_gross = true;
    wert = (wert << 4) | *z;
  }
  if (zu_gross) return std::unexpected("number too large to fit in target type");
  return wert;
}

std::expected<std::vector<Dateieintrag>, std::string> referenz_lesen(
    const std::filesystem::path& kartenordner, Dateisystem& ablage) {
  const auto generationen = mhl_generationen(ablage, kartenordner);
  if (generationen.empty()) return std::unexpected("no ASC MHL file");
  for (const auto& datei : generationen) {
    auto text = mhl_datei_lesen(ablage, datei);
    // Takes `mhl_abgelehnt`'s reason when it has one, else the system error's text.
    if (!text) return std::unexpected(mhl_abgelehnt(datei, text.error()).value_or(text.error().message()));
    if (!utf8_gueltig(*text)) return std::unexpected("stream did not contain valid UTF-8");
    std::vector<Dateieintrag> referenz;
    for (MhlEintrag& e : mhl_parsen(*text)) {
      auto xxh3 = std::find_if(e.hashes.begin(), e.hashes.end(),
                               [](const auto& h) { return h.first == "xxh3"; });
      // An entry without an xxh3 hash is left out, not an error.
      if (xxh3 == e.hashes.end()) continue;
      auto wert = xxh3_lesen(xxh3->second);
      if (!wert) return std::unexpected(pfad_fehler(datei, wert.error()));
      if (!mhl_pfad_zulaessig(e.path))
        return std::unexpected(
            pfad_fehler(datei, fmt::format("unsafe path {}", zeichen_anzeigen(e.path))));
      referenz.push_back({std::move(e.path), e.size, e.lastmodificationdate, *wert, {}});
    }
    // A generation with no xxh3 entries gives way to the next one.
    if (!referenz.empty()) return referenz;
  }
  return std::unexpected(pfad_fehler(generationen.front(), "no hashes"));
}

}  // namespace ovrel
