// An HTTP status as people read it: the number and its standard reason
// phrase ("404 Not Found"). Pure and thread-safe.
#pragma once

#include <string>

namespace ovrel {

// "{code} {reason}", or the number alone for a code without a standard phrase.
std::string http_status_text(int code);

}  // namespace ovrel
