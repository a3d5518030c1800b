// C4 ids (SMPTE ST 2114): a SHA-512 digest written in base58 as "c4" and 88
// characters. Used for the "c4" checksum and to name ASC MHL generations.
// Pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ovrel {

using Sha512Digest = std::array<std::uint8_t, 64>;

// Two lower-case hexadecimal digits per byte, in byte order.
std::string digest_hex(std::span<const std::uint8_t> bytes);

// The C4 id text of a SHA-512 digest: always 90 characters.
std::string c4_text(const Sha512Digest& digest);

// The C4 id of the SHA-512 digest of `bytes`.
std::string c4_id(std::string_view bytes);

}  // namespace ovrel
