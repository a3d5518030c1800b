// Local time of the machine's time zone. Thread-safe.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>

namespace ovrel {

// The broken-down local time of `zeit` (seconds resolution).
std::tm ortszeit(std::chrono::system_clock::time_point zeit);

// The instant a broken-down local time names (the fields of `tm`; whether
// summer time holds is found out), as the machine's time zone has it now.
// None when it names none.
std::optional<std::chrono::system_clock::time_point> ortszeit_instant(std::tm tm);

}  // namespace ovrel
