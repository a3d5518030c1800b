// The report order of card-log entries, shared by the card-log page and the
// exports, so all of them list the cards alike. Pure and thread-safe.
#pragma once

#include <vector>

#include "log/entry.h"

namespace ovrel {

// References to `entries`, stably sorted by operator (byte by byte on the
// UTF-8 text), then by card number; equal entries keep their log order.
// The pointers are valid as long as `entries` is not changed.
std::vector<const Entry*> eintraege_sortieren(const std::vector<Entry>& entries);

}  // namespace ovrel
