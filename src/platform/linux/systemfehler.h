// The text of a system error as the user sees it: "{message} (os error {code})".
// Safe from any thread: glibc (2.32 on) keeps strerror's buffer per thread.
#pragma once

#include <fmt/format.h>

#include <cstring>
#include <string>

namespace ovrel {

inline std::string systemfehler(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

}  // namespace ovrel
