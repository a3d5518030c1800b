// The pairing link as a QR code in SVG (level M, smallest version, 4-module
// quiet zone, at least 220 pixels square, one path of dark squares). Pure:
// the same text always gives the same SVG text; thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ovrel {

// The SVG text, or "data too long" when the text does not fit version 40 at level M.
std::expected<std::string, std::string> qr_svg(std::string_view text);

}  // namespace ovrel
