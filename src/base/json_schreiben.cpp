/*
 * Writes JSON as a stream of calls: callers open containers, give keys and values, and close
 * containers in matching order. The only state is, per open container, how many elements it has so
 * far (`anzahl_`), and whether a key is waiting for its value. Before each element, that count
 * decides the comma and the line break, and the depth gives the indentation. Calls must be
 * balanced, and `schluessel` needs an open object; neither is checked. json_zahlform turns a
 * double's shortest scientific digits into fixed or exponent layout.
 */
#include "base/json_schreiben.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"

namespace ovrel {
namespace {

void text_anhaengen(std::string& aus, std::string_view wert) {
  static constexpr char hex[] = "0123456789abcdef";
  aus += '"';
  for (char c : wert) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': aus += "\\\""; break;
      case '\\': aus += "\\\\"; break;
      case '\b': aus += "\\b"; break;
      case '\t': aus += "\\t"; break;
      case '\n': aus += "\\n"; break;
      case '\f': aus += "\\f"; break;
      case '\r': aus += "\\r"; break;
      default:
        // Because `u` is unsigned, UTF-8 bytes of 0x80 and above are copied as they are, and so is
        // 0x7F.
        if (u < 0x20) {
          aus += "\\u00";
          aus += hex[u >> 4];
          aus += hex[u & 0xF];
        } else {
          aus += c;
        }
    }
  }
  aus += '"';
}

// Bytes that are not UTF-8 become U+FFFD, so the text always reads back.
void sicher_anhaengen(std::string& aus, std::string_view wert) {
  if (utf8_gueltig(wert)) text_anhaengen(aus, wert);
  else text_anhaengen(aus, utf8_ersetzt(wert));
}

}  // namespace

std::string json_textform(std::string_view wert) {
  std::string aus;
  sicher_anhaengen(aus, wert);
  return aus;
}

// Shortest digits that read back, laid out as fixed notation for decimal
// exponents from -4 to 15 and as d.ddde±XX outside, like Python's repr.
std::string json_zahlform(double wert) {
  // JSON has no NaN or infinity, so any non-finite value is written as 0.0.
  if (!std::isfinite(wert)) return "0.0";
  char puffer[64];
  // Scientific format without a precision gives the shortest digits that read back, e.g. 1234.5 as
  // "1.2345e+03".
  auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::scientific);
  std::string_view s(puffer, static_cast<std::size_t>(ende - puffer));
  std::string aus;
  if (s.front() == '-') {
    aus += '-';
    s.remove_prefix(1);
  }
  std::size_t e_pos = s.find('e');
  std::string ziffern;
  for (char c : s.substr(0, e_pos))
    if (c != '.') ziffern += c;
  // For "1.2345e+03", `ziffern` is "12345" and the exponent is 3, so `punkt` is 4: "1234.5"
  // through the last branch.
  int exponent = std::atoi(std::string(s.substr(e_pos + 1)).c_str());
  int punkt = exponent + 1;  // digits read as 0.ZIFFERN × 10^punkt
  int n = static_cast<int>(ziffern.size());
  // Examples: 1e16 has punkt 17, so it is written "1e+16". 0.00001 has punkt -4, so it is written
  // "1e-05". 1e15 has punkt 16 and stays fixed.
  if (punkt <= -4 || punkt > 16) {
    aus += ziffern[0];
    if (n > 1) aus += '.' + ziffern.substr(1);
    aus += exponent < 0 ? "e-" : "e+";
    int betrag = std::abs(exponent);
    // The exponent is padded to two digits, as in "1e-05".
    if (betrag < 10) aus += '0';
    aus += std::to_string(betrag);
  } else if (punkt <= 0) {
    // 0.0001 has exponent -4 and punkt -3: "0." plus three zeros plus "1".
    aus += "0." + std::string(static_cast<std::size_t>(-punkt), '0') + ziffern;
  } else if (punkt >= n) {
    // Whole values: 3.0 has digits "3" and punkt 1, giving "3.0". 0.0 arrives as "0e+00" and gives
    // "0.0"; -0.0 gives "-0.0".
    aus += ziffern + std::string(static_cast<std::size_t>(punkt - n), '0') + ".0";
  } else {
    aus += ziffern.substr(0, static_cast<std::size_t>(punkt)) + '.' + ziffern.substr(static_cast<std::size_t>(punkt));
  }
  return aus;
}

JsonSchreiber::JsonSchreiber(bool huebsch) : huebsch_(huebsch) {}

void JsonSchreiber::zeilenumbruch() {
  if (!huebsch_) return;
  aus_ += '\n';
  // Two blanks per open container.
  aus_.append(anzahl_.size() * 2, ' ');
}

void JsonSchreiber::vor_wert() {
  // Right after a key, the comma and line break were already written by `schluessel`.
  if (nach_schluessel_) {
    nach_schluessel_ = false;
    return;
  }
  // A top-level value gets no comma and no line break.
  if (anzahl_.empty()) return;
  // The post-increment makes only the first element go without a comma.
  if (anzahl_.back()++ > 0) aus_ += ',';
  zeilenumbruch();
}

void JsonSchreiber::schluessel(std::string_view name) {
  if (anzahl_.back()++ > 0) aus_ += ',';
  zeilenumbruch();
  sicher_anhaengen(aus_, name);
  aus_ += huebsch_ ? ": " : ":";
  nach_schluessel_ = true;
}

void JsonSchreiber::objekt_anfang() {
  vor_wert();
  aus_ += '{';
  anzahl_.push_back(0);
}

void JsonSchreiber::feld_anfang() {
  vor_wert();
  aus_ += '[';
  anzahl_.push_back(0);
}

void JsonSchreiber::objekt_ende() {
  std::size_t n = anzahl_.back();
  anzahl_.pop_back();
  // An empty container closes right after it opened ("[]", "{}"). Otherwise the closer goes on its
  // own line, indented for the outer depth, since the count was popped first.
  if (n > 0) zeilenumbruch();
  aus_ += '}';
}

void JsonSchreiber::feld_ende() {
  std::size_t n = anzahl_.back();
  anzahl_.pop_back();
  if (n > 0) zeilenumbruch();
  aus_ += ']';
}

void JsonSchreiber::text(std::string_view wert) {
  vor_wert();
  sicher_anhaengen(aus_, wert);
}

// The path's native bytes are written as a string; bytes that are not UTF-8 become U+FFFD.
void JsonSchreiber::pfad(const std::filesystem::path& wert) { text(wert.native()); }

void JsonSchreiber::wahrheit(bool wert) {
  vor_wert();
  aus_ += wert ? "true" : "false";
}

void JsonSchreiber::zahl(std::uint64_t wert) {
  vor_wert();
  aus_ += std::to_string(wert);
}

void JsonSchreiber::zahl(double wert) {
  vor_wert();
  aus_ += json_zahlform(wert);
}

void JsonSchreiber::null() {
  vor_wert();
  aus_ += "null";
}

// Counts as one element but is not re-indented in pretty mode.
void JsonSchreiber::roh(std::string_view json) {
  vor_wert();
  aus_ += json;
}

void JsonSchreiber::feld(std::string_view name, const std::vector<std::string>& werte) {
  schluessel(name);
  feld_anfang();
  for (const auto& w : werte) text(w);
  feld_ende();
}

void JsonSchreiber::feld(std::string_view name, const std::vector<std::filesystem::path>& werte) {
  schluessel(name);
  feld_anfang();
  for (const auto& w : werte) pfad(w);
  feld_ende();
}

}  // namespace ovrel
