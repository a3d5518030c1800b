/*
 * Maps each checksum algorithm to its stored and displayed names through one table indexed by the
 * enum value, and parses a stored name back by comparing it exactly with every algorithm's name.
 */
#include "offload/pruefsumme.h"

namespace ovrel {
namespace {

struct Namen {
  std::string_view name;
  std::string_view anzeige;
};

constexpr std::array<Namen, 8> namen = {{
    {"md5", "MD5"},
    {"sha1", "SHA-1"},
    {"sha256", "SHA-256"},
    {"sha512", "SHA-512"},
    {"xxh32", "XXH32"},
    {"xxh64", "XXH64"},
    {"xxh128", "XXH128"},
    {"c4", "C4"},
}};

}  // namespace

std::string_view pruefsumme_name(Pruefsumme p) {
  // The table's rows must stay in the enum's order, 0 through 7, for this indexing to hold.
  return namen[static_cast<std::size_t>(p)].name;
}

std::string_view pruefsumme_anzeigename(Pruefsumme p) {
  return namen[static_cast<std::size_t>(p)].anzeige;
}

std::expected<Pruefsumme, std::string> pruefsumme_kennung(std::string_view name) {
  for (Pruefsumme p : alle_pruefsummen)
    if (pruefsumme_name(p) == name) return p;
  std::string text = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < namen.size(); ++i) {
    if (i) text += ", ";
    text += "`" + std::string(namen[i].name) + "`";
  }
  return std::unexpected(text);
}

}  // namespace ovrel
