// Local time of the machine's time zone. Thread-safe.
#pragma once

#include <chrono>
#include <ctime>

namespace ovrel {

// The broken-down local time of `zeit` (seconds resolution).
std::tm ortszeit(std::chrono::system_clock::time_point zeit);

}  // namespace ovrel
