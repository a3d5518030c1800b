// The version of the operating system the program runs on, for reports to
// the maker. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// The system's name as users know it ("Linux").
std::string_view system_name();

// The distribution as it names itself, the PRETTY_NAME of /etc/os-release
// ("Debian GNU/Linux 12 (bookworm)"), read from /usr/lib/os-release when /etc
// has none; an empty text when neither file names one.
std::string system_version();

// The PRETTY_NAME of an os-release text (shell-style assignments: a value in
// double quotes with its backslash escapes, in single quotes, or bare; the
// last assignment wins), trimmed; empty when the text has none.
std::string os_release_name(std::string_view inhalt);

}  // namespace ovrel
