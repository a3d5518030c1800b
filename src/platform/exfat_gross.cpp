/*
 * Folds a text to upper case the way an exFAT volume compares names, one character at a time
 * through the run table below. exfat_zeichen_gross binary-searches for the one run that may cover
 * a code point and adds that run's offset only when the point is one of the run's members.
 * exfat_gross passes each character of the text through it via zeichenweise_abbilden.
 */
#include "platform/grossschreibung.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

// The up-case table an exFAT volume carries, as mkfs.exfat writes it today
// (the table of the file system's own description): every character it
// folds, in runs. A run takes `anzahl` characters from `anfang` on, every
// `schritt`-th one, each to itself plus `abstand`. Every other character of
// the plane folds to itself.
struct Lauf {
  std::uint16_t anfang;
  std::uint16_t anzahl;
  std::int16_t abstand;
  // Never 0 in the table: exfat_zeichen_gross divides by it and takes the remainder by it.
  std::uint8_t schritt;
};

// Runs must stay sorted by `anfang` and must not overlap, because exfat_zeichen_gross finds them
// by binary search; the size 119 matches the number of entries listed.
constexpr std::array<Lauf, 119> exfat_laeufe{{
    {0x0061, 26, -32, 1}, {0x00E0, 23, -32, 1}, {0x00F8, 7, -32, 1}, {0x00FF, 1, 121, 1}, {0x0101, 24, -1, 2},
    {0x0133, 3, -1, 2}, {0x013A, 8, -1, 2}, {0x014B, 23, -1, 2}, {0x017A, 3, -1, 2}, {0x0180, 1, 195, 1},
    {0x0183, 2, -1, 2}, {0x0188, 1, -1, 1}, {0x018C, 1, -1, 1}, {0x0192, 1, -1, 1}, {0x0195, 1, 97, 1},
    {0x0199, 1, -1, 1}, {0x019A, 1, 163, 1}, {0x019E, 1, 130, 1}, {0x01A1, 3, -1, 2}, {0x01A8, 1, -1, 1},
    {0x01AD, 1, -1, 1}, {0x01B0, 1, -1, 1}, {0x01B4, 2, -1, 2}, {0x01B9, 1, -1, 1}, {0x01BD, 1, -1, 1},
    {0x01BF, 1, 56, 1}, {0x01C6, 1, -2, 1}, {0x01C9, 1, -2, 1}, {0x01CC, 1, -2, 1}, {0x01CE, 8, -1, 2},
    {0x01DD, 1, -79, 1}, {0x01DF, 9, -1, 2}, {0x01F3, 1, -2, 1}, {0x01F5, 1, -1, 1}, {0x01F9, 20, -1, 2},
    {0x0223, 9, -1, 2}, {0x023A, 1, 10795, 1}, {0x023C, 1, -1, 1}, {0x023E, 1, 10792, 1}, {0x0242, 1, -1, 1},
    {0x0247, 5, -1, 2}, {0x0253, 1, -210, 1}, {0x0254, 1, -206, 1}, {0x0256, 2, -205, 1}, {0x0259, 1, -202, 1},
    {0x025B, 1, -203, 1}, {0x0260, 1, -205, 1}, {0x0263, 1, -207, 1}, {0x0268, 1, -209, 1}, {0x0269, 1, -211, 1},
    {0x026B, 1, 10743, 1}, {0x026F, 1, -211, 1}, {0x0272, 1, -213, 1}, {0x0275, 1, -214, 1},
    {0x027D, 1, 10727, 1}, {0x0280, 1, -218, 1}, {0x0283, 1, -218, 1}, {0x0288, 1, -218, 1}, {0x0289, 1, -69, 1},
    {0x028A, 2, -217, 1}, {0x028C, 1, -71, 1}, {0x0292, 1, -219, 1}, {0x037B, 3, 130, 1}, {0x03AC, 1, -38, 1},
    {0x03AD, 3, -37, 1}, {0x03B1, 17, -32, 1}, {0x03C2, 1, -31, 1}, {0x03C3, 9, -32, 1}, {0x03CC, 1, -64, 1},
    {0x03CD, 2, -63, 1}, {0x03D9, 12, -1, 2}, {0x03F2, 1, 7, 1}, {0x03F8, 1, -1, 1}, {0x03FB, 1, -1, 1},
    {0x0430, 32, -32, 1}, {0x0450, 16, -80, 1}, {0x0461, 17, -1, 2}, {0x048B, 27, -1, 2}, {0x04C2, 7, -1, 2},
    {0x04CF, 1, -15, 1}, {0x04D1, 34, -1, 2}, {0x0561, 38, -48, 1}, {0x1D7D, 1, 3814, 1}, {0x1E01, 75, -1, 2},
    {0x1EA1, 45, -1, 2}, {0x1F00, 8, 8, 1}, {0x1F10, 6, 8, 1}, {0x1F20, 8, 8, 1}, {0x1F30, 8, 8, 1},
    {0x1F40, 6, 8, 1}, {0x1F51, 4, 8, 2}, {0x1F60, 8, 8, 1}, {0x1F70, 2, 74, 1}, {0x1F72, 4, 86, 1},
    {0x1F76, 2, 100, 1}, {0x1F78, 2, 128, 1}, {0x1F7A, 2, 112, 1}, {0x1F7C, 2, 126, 1}, {0x1F80, 8, 8, 1},
    {0x1F90, 8, 8, 1}, {0x1FA0, 8, 8, 1}, {0x1FB0, 2, 8, 1}, {0x1FB3, 1, 9, 1}, {0x1FCC, 1, -9, 1},
    {0x1FD0, 2, 8, 1}, {0x1FE0, 2, 8, 1}, {0x1FE5, 1, 7, 1}, {0x1FFC, 1, -9, 1}, {0x214E, 1, -28, 1},
    {0x2170, 16, -16, 1}, {0x2184, 1, -1, 1}, {0x24D0, 26, -26, 1}, {0x2C30, 47, -48, 1}, {0x2C61, 1, -1, 1},
    {0x2C68, 3, -1, 2}, {0x2C76, 1, -1, 1}, {0x2C81, 50, -1, 2}, {0x2D00, 38, -7264, 1}, {0xFF41, 26, -32, 1}
}};

char32_t exfat_zeichen_gross(char32_t c) {
  // The table covers only the Basic Multilingual Plane, so anything above it is returned
  // unchanged.
  if (c > 0xFFFF) return c;
  // The last run starting at or before `c`; runs don't overlap.
  auto it = std::upper_bound(exfat_laeufe.begin(), exfat_laeufe.end(), c,
                             [](char32_t z, const Lauf& l) { return z < l.anfang; });
  // No run starts at or below `c` (anything under 0x0061), so nothing folds it.
  if (it == exfat_laeufe.begin()) return c;
  const Lauf& l = *std::prev(it);
  const char32_t versatz = c - l.anfang;
  // Example with the run {0x0101, 24, -1, 2}: 0x0105 gives versatz 4, 4 % 2 = 0 and 4 / 2 = 2 <
  // 24, so it folds. 0x0102 gives versatz 1, an odd offset, and stays. 0x0131 gives versatz 48, 48
  // / 2 = 24, which is past the run, so it stays.
  if (versatz % l.schritt != 0 || versatz / l.schritt >= l.anzahl) return c;
  // The sum is taken in signed 32 bits so that a negative `abstand` such as -32 subtracts: 0x0063
  // becomes 0x0043.
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + l.abstand);
}

}  // namespace

std::string exfat_gross(std::string_view text) { return zeichenweise_abbilden(text, exfat_zeichen_gross); }

}  // namespace ovrel
