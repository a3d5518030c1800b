// The version of the operating system the program runs on, for reports to
// the maker. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// The system's name as users know it ("Linux").
std::string_view system_name();

// The running kernel's release ("6.1.0-18-amd64"), or an empty text when the
// system can't tell.
std::string system_version();

}  // namespace ovrel
