// Reading a decimal number from a whole text. Pure, safe from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace ovrel {

// The number when the whole text is one decimal floating-point number
// ("12", "-1.5", "+3e2", "inf"); none for an empty text, white space or
// anything left over.
std::optional<double> dezimalzahl(std::string_view text);

}  // namespace ovrel
