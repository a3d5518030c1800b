/*
 * Reads a RIFF, RF64 or BW64 WAVE header chunk by chunk into a WaveInfo. It collects the bext
 * broadcast fields, the fmt channel layout, the ds64 64-bit data size, the data size and the iXML
 * text. Chunks are visited in file order, at most 64 of them, and any failed read discards the
 * whole result. The ds64 size is used only by a data chunk that comes after it.
 */
#include "detect/wave.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "base/utf8.h"

namespace ovrel {
namespace {

// The length of bext up to and including the 8-byte time reference: 256+32+32+10+8+8.
constexpr std::uint64_t bext_laenge = 346;
constexpr std::uint64_t fmt_laenge = 16;
// The RIFF size, data size and sample count (8 bytes each) plus the 4-byte table length.
constexpr std::uint64_t ds64_laenge = 28;
// At most 256 KiB of iXML is read.
constexpr std::uint64_t ixml_grenze = 262'144;
constexpr int max_chunks = 64;

std::uint64_t le(const char* p, int n) {
  std::uint64_t v = 0;
  // Least significant byte first, so 10 00 00 00 with n=4 gives 16.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}

// Each byte the character of the same code (ISO 8859-1), as UTF-8.
std::string latin1_zu_utf8(std::string_view bytes) {
  std::string aus;
  for (char ch : bytes) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c < 0x80) {
      aus += ch;
    } else {
      // For example, 0xE9 becomes C3 A9.
      aus += static_cast<char>(0xC0 | (c >> 6));
      aus += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return aus;
}

// Latin-1 field up to its first NUL, trimmed of white space (in this range:
// tab to carriage return, space, U+0085, U+00A0).
std::string bext_text(const char* p, std::size_t n) {
  // The field ends at its first NUL or after n bytes, whichever comes first.
  std::string_view s(p, std::find(p, p + n, '\0') - p);
  // A Latin-1 byte is its own code point.
  auto leer = [](char ch) { return ist_leerraum(static_cast<std::uint8_t>(ch)); };
  while (!s.empty() && leer(s.front())) s.remove_prefix(1);
  while (!s.empty() && leer(s.back())) s.remove_suffix(1);
  return latin1_zu_utf8(s);
}

// Reads exactly `n` bytes at `pos`; false when the file ends first.
bool lesen(LeseDatei& f, std::uint64_t pos, char* ziel, std::uint64_t n) {
  if (!f.springen(pos)) return false;
  auto puffer = std::as_writable_bytes(std::span(ziel, n));
  while (!puffer.empty()) {
    auto gelesen = f.lesen(puffer);
    // A zero-byte read means the file ended before n bytes arrived.
    if (!gelesen || *gelesen == 0) return false;
    puffer = puffer.subspan(*gelesen);
  }
  return true;
}

}  // namespace

std::optional<WaveInfo> wave_lesen(const std::filesystem::path& pfad, Dateisystem& fs) {
  auto datei = fs.lesen_oeffnen(pfad);
  if (!datei) return std::nullopt;
  auto g = (*datei)->groesse();
  if (!g) return std::nullopt;
  std::uint64_t groesse = *g;
  LeseDatei& f = **datei;

  std::array<char, 12> kopf;
  if (groesse < 12 || !lesen(f, 0, kopf.data(), 12)) return std::nullopt;
  std::string_view form(kopf.data(), 4);
  // Bytes 4 to 7, the RIFF size, are not checked; chunks are bounded by the file's actual size
  // instead.
  if ((form != "RIFF" && form != "RF64" && form != "BW64") || std::memcmp(kopf.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;

  WaveInfo info;
  std::optional<std::uint64_t> ds64_daten;
  std::uint64_t p = 12;
  for (int zahl = 0; zahl < max_chunks && p + 8 <= groesse; ++zahl) {
    std::array<char, 8> h;
    if (!lesen(f, p, h.data(), 8)) return std::nullopt;
    std::string_view id(h.data(), 4);
    std::uint64_t s = le(h.data() + 4, 4);
    std::uint64_t rumpf = p + 8;

    if (id == "bext") {
      std::array<char, bext_laenge> b;
      // A bext shorter than 346 bytes is read but leaves has_bext false and its fields empty.
      std::uint64_t n = std::min(s, bext_laenge);
      if (!lesen(f, rumpf, b.data(), n)) return std::nullopt;
      if (n == bext_laenge) {
        info.has_bext = true;
        info.originator = bext_text(b.data() + 256, 32);
        info.originator_reference = bext_text(b.data() + 288, 32);
        info.origination_date = bext_text(b.data() + 320, 10);
        // Colons, slashes and dots in the date become hyphens.
        std::replace_if(info.origination_date.begin(), info.origination_date.end(),
                        [](char c) { return c == ':' || c == '/' || c == '.'; }, '-');
        // Bytes 330 to 337, the origination time, are not read.
        info.time_reference = le(b.data() + 338, 8);
      }
    } else if (id == "fmt ") {
      std::array<char, fmt_laenge> b;
      std::uint64_t n = std::min(s, fmt_laenge);
      if (!lesen(f, rumpf, b.data(), n)) return std::nullopt;
      // 14 bytes reach block_align at 12 and 13; channels sit at 2 and the sample rate at 4.
      if (n >= 14) {
        info.channels = static_cast<std::uint16_t>(le(b.data() + 2, 2));
        info.sample_rate = static_cast<std::uint32_t>(le(b.data() + 4, 4));
        info.block_align = static_cast<std::uint16_t>(le(b.data() + 12, 2));
      }
    } else if (id == "ds64") {
      std::array<char, ds64_laenge> b;
      std::uint64_t n = std::min(s, ds64_laenge);
      if (!lesen(f, rumpf, b.data(), n)) return std::nullopt;
      // The data size follows the 8-byte RIFF size.
      if (n >= 16) ds64_daten = le(b.data() + 8, 8);
    } else if (id == "data") {
      std::uint64_t rest = groesse - rumpf;
      // 0xFFFFFFFF marks an RF64 data chunk whose size lives in ds64. Without ds64 the rest of the
      // file is taken, and any size is capped at what the file holds.
      if (s == 0xFFFFFFFF) s = ds64_daten.value_or(rest);
      info.data_size = std::min(s, rest);
    } else if (id == "iXML") {
      std::string b(std::min(s, ixml_grenze), '\0');
      if (!lesen(f, rumpf, b.data(), b.size())) return std::nullopt;
      info.ixml = utf8_ersetzt(b);
    }
    // This also keeps p from overflowing in the step below.
    if (s >= groesse) break;  // the next header can't lie inside the file
    // Odd chunks carry a pad byte, so a 17-byte chunk at 12 puts the next header at 38.
    p = rumpf + s + (s % 2);
  }
  return info;
}

}  // namespace ovrel
