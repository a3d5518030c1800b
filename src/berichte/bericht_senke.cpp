/*
 * Gathers report text in a buffer and hands it to the file once at least 1 MiB has gathered, and
 * once more in abschliessen; after the first failed write its error is kept and all later text is
 * dropped.
 */
#include "berichte/bericht_senke.h"

#include <span>

#include "platform/dateien.h"

namespace ovrel {
namespace {

constexpr std::size_t block = 1 << 20;

}  // namespace

void DateiSenke::schreiben(std::string_view text) {
  if (fehler_) return;
  puffer_ += text;
  if (puffer_.size() >= block) leeren();
}

void DateiSenke::leeren() {
  if (!fehler_ && !puffer_.empty()) {
    auto ok = datei_.schreiben(std::as_bytes(std::span(puffer_.data(), puffer_.size())));
    if (!ok) fehler_ = ok.error();
  }
  // Cleared after an error too, so dropped text never piles up in memory.
  puffer_.clear();
}

std::expected<void, std::error_code> DateiSenke::abschliessen() {
  leeren();
  if (fehler_) return std::unexpected(fehler_);
  return datei_.abschliessen();
}

}  // namespace ovrel
