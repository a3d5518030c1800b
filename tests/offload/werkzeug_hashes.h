// Hash values as the reference command-line tools print them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace ovrel::test {

// The hexadecimal token of `laenge` digits that `befehl` prints for `datei`.
inline std::string werkzeug_hash(const std::string& befehl, const std::filesystem::path& datei,
                                  std::size_t laenge) {
  std::string aufruf = befehl + " '" + datei.string() + "' 2>/dev/null";
  std::FILE* rohr = ::popen(aufruf.c_str(), "r");
  if (!rohr) return "popen failed";
  std::string ausgabe;
  char puffer[512];
  while (std::fgets(puffer, sizeof puffer, rohr)) ausgabe += puffer;
  ::pclose(rohr);
  std::istringstream woerter(ausgabe);
  for (std::string wort; woerter >> wort;)
    if (wort.size() == laenge && wort.find_first_not_of("0123456789abcdef") == std::string::npos)
      return wort;
  return "no hash in: " + ausgabe;
}

}  // namespace ovrel::test
