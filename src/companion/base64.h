// Base64 text of byte sequences: the standard alphabet with "=" padding for
// sealed payloads, the URL-safe alphabet without padding for the key in the
// pairing link. No line breaks. Pure and thread-safe.
#pragma once

#include <span>
#include <string>

#include "platform/zufall.h"

namespace ovrel {

std::string base64_text(std::span<const std::uint8_t> bytes);
std::string base64_url_text(std::span<const std::uint8_t> bytes);

}  // namespace ovrel
