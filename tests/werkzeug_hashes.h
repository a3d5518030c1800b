// Hash values as the reference command-line tools print them.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "shell.h"

namespace ovrel::test {

// The hexadecimal token of `laenge` digits that `befehl` prints for `datei`.
inline std::string werkzeug_hash(const std::string& befehl, const std::filesystem::path& datei,
                                  std::size_t laenge) {
  std::string ausgabe = ausfuehren(befehl + " " + shell_wort(datei), false).text;
  std::istringstream woerter(ausgabe);
  for (std::string wort; woerter >> wort;)
    if (wort.size() == laenge && wort.find_first_not_of("0123456789abcdef") == std::string::npos)
      return wort;
  return "no hash in: " + ausgabe;
}

}  // namespace ovrel::test
