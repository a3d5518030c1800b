// The text of the chain file "ascmhl_chain.xml", which lists every
// generation of a card folder with the C4 id of its exact bytes. Pure
// functions, thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// The highest sequence number the record accepts. A larger number, in a
// chain or a file name, can only come from a damaged or hostile record; it is
// unreadable, so the next number can never wrap or run away.
inline constexpr std::uint64_t mhl_nummer_grenze = 999'999;

// The chain without any generation (111 bytes).
inline constexpr std::string_view mhl_kettengeruest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
    "</ascmhldirectory>\n";

// The highest sequence number the chain lists (0 when none), or nothing when
// the text is damaged: not UTF-8, not well-formed XML (a cut-off file), or
// not an "ascmhldirectory" in the chain's namespace ending in its closing
// tag, or listing a sequence number past `mhl_nummer_grenze`. Only an intact
// chain can be extended.
std::optional<std::uint64_t> mhl_kette_pruefen(std::string_view kette);

// The intact chain with one generation added before its closing tag: the
// sequence number, the generation's file name (escaped here) and its C4 id.
std::string mhl_kette_erweitern(std::string_view kette, std::uint64_t nummer,
                                std::string_view dateiname, std::string_view c4);

}  // namespace ovrel
