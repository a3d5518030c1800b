// Opening a path or URL with the desktop's default handler, the way a file
// browser would: the card-log page in the browser, a card's folder, a web link.
//
// The text is handed over as one argument of an argument vector, never
// through a shell. Returns as soon as the handler is started; whether it can
// open the text is its own business. Thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ovrel {

// Starts the desktop's opener (xdg-open, else "gio open") with the text; fails
// only when no opener can be started.
std::expected<void, std::string> zeigen(std::string_view pfad_oder_url);

}  // namespace ovrel
