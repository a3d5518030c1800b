// A desktop notification through the session's notification service
// (libnotify over D-Bus): a title and a body, nothing else. Calls are
// serialised; safe from any thread.
#pragma once

#include <expected>
#include <string>

namespace ovrel {

// Shows the notification; the service's one-line error text when it can't
// (no session bus, no notification service, a refusal).
std::expected<void, std::string> desktop_mitteilung(const std::string& titel, const std::string& text);

}  // namespace ovrel
