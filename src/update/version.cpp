/*
 * Parses semantic-version text into Version and orders two versions by precedence. `version_lesen`
 * strips an optional 'v', validates and then drops the build part after '+', and collects the
 * pre-release identifiers after '-'. It then requires exactly three numeric core parts.
 * `neuer_als` compares the core numbers first and then the pre-release identifiers through
 * `kennung_vergleichen`.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

namespace ovrel {
namespace {

bool nur_ziffern(std::string_view s) { return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; }); }

// "0" is accepted and "01" rejected. from_chars catches values too large for uint64.
std::optional<std::uint64_t> zahl_lesen(std::string_view s) {
  if (!nur_ziffern(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return wert;
}

// Empty parts are kept: "1..2" gives {"1", "", "2"}, and the empty part then fails validation.
std::vector<std::string_view> teilen(std::string_view s, char trenner) {
  std::vector<std::string_view> teile;
  while (true) {
    auto pos = s.find(trenner);
    teile.push_back(s.substr(0, pos));
    if (pos == std::string_view::npos) return teile;
    s.remove_prefix(pos + 1);
  }
}

bool kennung_gueltig(std::string_view k) {
  return !k.empty() && std::ranges::all_of(k, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// -1, 0 or 1 by the precedence of two pre-release identifiers.
int kennung_vergleichen(const std::string& a, const std::string& b) {
  // Numeric identifiers have no leading zeros, so the shorter one is smaller, for example "9"
  // before "10"; equal lengths compare as text. A numeric identifier ranks below an alphanumeric
  // one.
  bool za = nur_ziffern(a), zb = nur_ziffern(b);
  if (za && zb) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  }
  if (za != zb) return za ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

}  // namespace

std::optional<Version> version_lesen(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // '+' is cut off before '-' is searched, so in "1.2.3+a-b" the '-' does not start a pre-release.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (auto k : teilen(text.substr(plus + 1), '.'))
      if (!kennung_gueltig(k)) return std::nullopt;
    text = text.substr(0, plus);
  }
  Version v;
  auto minus = text.find('-');
  if (minus != std::string_view::npos) {
    for (auto k : teilen(text.substr(minus + 1), '.')) {
      // A numeric identifier must also pass `zahl_lesen`, which rejects "01".
      if (!kennung_gueltig(k) || (nur_ziffern(k) && !zahl_lesen(k))) return std::nullopt;
      v.vorabkennungen.emplace_back(k);
    }
    text = text.substr(0, minus);
  }
  auto kern = teilen(text, '.');
  if (kern.size() != 3) return std::nullopt;
  auto major = zahl_lesen(kern[0]), minor = zahl_lesen(kern[1]), patch = zahl_lesen(kern[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

bool neuer_als(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major > b.major;
  if (a.minor != b.minor) return a.minor > b.minor;
  if (a.patch != b.patch) return a.patch > b.patch;
  // A release outranks its own pre-release: 1.2.3 is newer than 1.2.3-beta. If both lack
  // pre-release parts, the result is false.
  if (a.vorabkennungen.empty() || b.vorabkennungen.empty()) return a.vorabkennungen.empty() && !b.vorabkennungen.empty();
  auto n = std::min(a.vorabkennungen.size(), b.vorabkennungen.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = kennung_vergleichen(a.vorabkennungen[i], b.vorabkennungen[i]); c != 0) return c > 0;
  // When all shared identifiers are equal, more identifiers win: "alpha.1" outranks "alpha".
  return a.vorabkennungen.size() > b.vorabkennungen.size();
}

}  // namespace ovrel
