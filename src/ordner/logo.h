// The application's logo as an SVG document, for pages that carry it inline.
// A constant; safe from any thread.
#pragma once

#include <string_view>

namespace ovrel {

inline constexpr std::string_view logo_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 93 44\" role=\"img\" aria-label=\"ovrel\">"
    "<rect x=\"1\" y=\"1\" width=\"42\" height=\"42\" rx=\"10\" fill=\"none\" stroke=\"#39FF88\" stroke-width=\"2\"/>"
    "<path d=\"M12 22l7 7 13-14\" fill=\"none\" stroke=\"#39FF88\" stroke-width=\"4\" stroke-linecap=\"round\" "
    "stroke-linejoin=\"round\"/>"
    "<text x=\"50\" y=\"28\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"15\" font-weight=\"700\" "
    "fill=\"#E8F5EC\">ovrel</text>"
    "</svg>";

}  // namespace ovrel
