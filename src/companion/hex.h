// Hexadecimal text of byte sequences, as the pairing record, the pairing code
// and the relay signatures write them. Pure and thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/zufall.h"

namespace ovrel {

// Two lower-case digits per byte, high four bits first; empty for no bytes.
std::string hex_text(std::span<const std::uint8_t> bytes);

// The bytes of the text's pairs of hex digits (either case). A pair that is
// not two hex digits is skipped, and a last single character is ignored: a
// 64-digit text gives 32 bytes, one with a bad pair among 32 gives 31.
Bytes hex_dekodieren(std::string_view text);

// True when `text` is exactly `laenge` digits 0-9 and a-f.
bool ist_hex_klein(std::string_view text, std::size_t laenge);

}  // namespace ovrel
