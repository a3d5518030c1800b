/*
 * Reports the system as Linux, with its version from the PRETTY_NAME line of os-release, read from
 * /etc first and from /usr/lib only when the first can't be opened. Each line is trimmed, and a
 * value is read bare or in single or double quotes; inside double quotes a backslash before ", \,
 * $ or ` keeps just that character.
 */
#include "platform/systemversion.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace ovrel {
namespace {

constexpr std::string_view leerraum = " \t\r";

std::string_view trimmen(std::string_view s) {
  auto a = s.find_first_not_of(leerraum);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(leerraum) - a + 1);
}

// The value of one assignment's right-hand side; none when a quote is left open.
std::optional<std::string> wert_lesen(std::string_view roh) {
  roh = trimmen(roh);
  if (roh.empty()) return std::string();
  char q = roh.front();
  if (q != '"' && q != '\'') return std::string(roh);
  std::string wert;
  for (std::size_t i = 1; i < roh.size(); ++i) {
    char c = roh[i];
    // Whatever follows the closing quote is ignored.
    if (c == q) return wert;
    if (q == '"' && c == '\\' && i + 1 < roh.size() && std::string_view("\"\\$`").find(roh[i + 1]) != std::string_view::npos)
      c = roh[++i];
    wert += c;
  }
  return std::nullopt;
}

std::optional<std::string> datei_lesen(const char* pfad) {
  std::ifstream f(pfad, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

std::string_view system_name() { return "Linux"; }

std::string os_release_name(std::string_view inhalt) {
  std::string name;
  while (!inhalt.empty()) {
    auto ende = inhalt.find('\n');
    std::string_view zeile = trimmen(inhalt.substr(0, ende));
    inhalt = ende == std::string_view::npos ? std::string_view{} : inhalt.substr(ende + 1);
    constexpr std::string_view schluessel = "PRETTY_NAME=";
    if (!zeile.starts_with(schluessel)) continue;
    // A later PRETTY_NAME replaces an earlier one; one with a quote left open keeps the name found
    // before it.
    if (auto w = wert_lesen(zeile.substr(schluessel.size()))) name = std::string(trimmen(*w));
  }
  return name;
}

std::string system_version() {
  for (const char* pfad : {"/etc/os-release", "/usr/lib/os-release"})
    if (auto inhalt = datei_lesen(pfad)) return os_release_name(*inhalt);
  return {};
}

}  // namespace ovrel
