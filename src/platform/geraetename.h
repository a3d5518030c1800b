// The computer's name as ASC MHL records and the companion link show it.
// Thread-safe.
#pragma once

#include <optional>
#include <string>

namespace ovrel {

// COMPUTERNAME when set, valid UTF-8 and not only white space (unchanged);
// else the host name; else "PC". Never empty.
std::string geraetename();

// The rule on given values, for tests and for callers that read the values elsewhere.
std::string geraetename_aus(const std::optional<std::string>& computername,
                            const std::optional<std::string>& hostname);

}  // namespace ovrel
