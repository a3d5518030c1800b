// The machine's host name. Thread-safe.
#pragma once

#include <optional>
#include <string>

namespace ovrel {

// The host name, or std::nullopt when the system can't give one.
std::optional<std::string> rechnername();

}  // namespace ovrel
