// Hand-made WAVE files for tests: chunks with any declared size, bext and fmt
// bodies with chosen fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel::test {

inline std::string le(std::uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A chunk: identifier, declared size (the body's size unless given), body and
// the pad byte after an odd body.
inline std::string chunk(std::string_view id, std::string_view body, std::optional<std::uint32_t> groesse = {}) {
  std::string s(id);
  s += le(groesse.value_or(static_cast<std::uint32_t>(body.size())), 4);
  s += body;
  if (body.size() % 2) s += '\0';
  return s;
}

inline std::string wave(std::initializer_list<std::string> chunks, std::string_view form = "RIFF") {
  std::string s(form);
  s += le(0, 4);
  s += "WAVE";
  for (const auto& c : chunks) s += c;
  return s;
}

inline std::string feld(std::string_view text, std::size_t n) {
  std::string s(text.substr(0, n));
  s.resize(n, '\0');
  return s;
}

// A bext body of `laenge` bytes (346 is the shortest that counts).
inline std::string bext(std::string_view originator, std::string_view referenz, std::string_view datum,
                        std::uint64_t zeitreferenz, std::size_t laenge = 602) {
  std::string b(256, '\0');  // Description
  b += feld(originator, 32);
  b += feld(referenz, 32);
  b += feld(datum, 10);
  b += feld("12:00:00", 8);
  b += le(zeitreferenz, 8);
  b.resize(laenge, '\0');
  return b;
}

inline std::string fmt(std::uint16_t kanaele, std::uint32_t rate, std::uint16_t bits = 24) {
  std::uint16_t block = static_cast<std::uint16_t>(kanaele * bits / 8);
  return le(1, 2) + le(kanaele, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2);
}

}  // namespace ovrel::test
