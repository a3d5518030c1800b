#include "platform/systemversion.h"

#include <sys/utsname.h>

#include <cstring>

namespace ovrel {

std::string_view system_name() { return "Linux"; }

std::string system_version() {
  utsname u{};
  if (::uname(&u) != 0) return {};
  return std::string(u.release, strnlen(u.release, sizeof u.release));
}

}  // namespace ovrel
