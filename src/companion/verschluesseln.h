// Sealing payloads for the paired phone with the ChaCha20-Poly1305 AEAD
// (RFC 8439): the relay passes them on without being able to read them.
// Pure apart from the random nonce; thread-safe.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "platform/zufall.h"

namespace ovrel {

// ChaCha20-Poly1305 of `klartext` under a 32-byte key and a 12-byte nonce
// with associated data `zusatz`: the ciphertext followed by the 16-byte tag.
// Fails with "Schlüssel" for a key or nonce of another length and with
// "Verschlüsseln" when the cipher refuses (a plaintext beyond its limit).
std::expected<Bytes, std::string> chacha20_poly1305(std::span<const std::uint8_t> schluessel,
                                                    std::span<const std::uint8_t> nonce,
                                                    std::span<const std::uint8_t> klartext,
                                                    std::span<const std::uint8_t> zusatz = {});

// The sealed text of `klartext` under the key text (64 hex digits): standard
// Base64 of nonce (12 fresh random bytes), ciphertext and tag (16). Fails
// with "Schlüssel" when the key text does not decode to 32 bytes, with
// "Verschlüsseln" beyond the cipher's limit and with the random source's
// text when no nonce can be drawn.
std::expected<std::string, std::string> verschluesseln(std::string_view schluessel_text,
                                                       std::span<const std::uint8_t> klartext,
                                                       Zufall& zufall = system_zufall());
std::expected<std::string, std::string> verschluesseln(std::string_view schluessel_text, std::string_view klartext,
                                                       Zufall& zufall = system_zufall());

}  // namespace ovrel
