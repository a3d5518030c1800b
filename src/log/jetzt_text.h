// The local time as the records write it: "%Y-%m-%d %H:%M:%S", and UTC
// times for the companion link. The instant is the caller's, read from the
// state's clock (`Umgebung`). Thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// "%Y-%m-%d %H:%M:%S" for a given instant, in the machine's time zone.
std::string zeit_text(std::chrono::system_clock::time_point zeit);
// The instant in the machine's time zone written with a strftime pattern.
std::string zeit_text(std::chrono::system_clock::time_point zeit, const char* muster);
// The instant in UTC as RFC 3339 with whole seconds: "2025-03-01T14:05:09Z".
std::string utc_text(std::chrono::system_clock::time_point zeit);
// The instant a text of zeit_text names, read in the machine's time zone as
// it is now; none for a text of another form.
std::optional<std::chrono::system_clock::time_point> zeit_lesen(std::string_view text);

}  // namespace ovrel
