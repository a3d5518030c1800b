// Sizes as the user reads them: decimal units, one decimal above bytes.
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace ovrel {

// "999 B", "1.0 KB", "1.2 KB", "1000.0 KB", … "1500.0 TB". The unit is chosen
// before rounding; a half rounds to the even tenth.
std::string groesse_text(std::uint64_t bytes);

}  // namespace ovrel
