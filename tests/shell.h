// Running shell command lines from tests: their exit code and what they
// print, and quoting a word for the shell. Header-only; safe from any thread.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <string>

namespace ovrel::test {

struct Ausgabe {
  int status = -1;   // the exit code; -1 when the command could not run or was killed
  std::string text;  // standard output, and standard error when collected
};

// Runs `befehl` with /bin/sh; standard error is collected with the output when
// `mit_fehlern`, else discarded.
inline Ausgabe ausfuehren(const std::string& befehl, bool mit_fehlern = true) {
  Ausgabe a;
  FILE* rohr = popen((befehl + (mit_fehlern ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!rohr) {
    a.text = "popen failed";
    return a;
  }
  std::array<char, 4096> puffer;
  while (std::size_t n = fread(puffer.data(), 1, puffer.size(), rohr)) a.text.append(puffer.data(), n);
  int rc = pclose(rohr);
  a.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return a;
}

// `s` in single quotes for the shell.
inline std::string shell_wort(const std::string& s) {
  std::string aus = "'";
  for (char c : s) aus += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return aus + "'";
}

}  // namespace ovrel::test
