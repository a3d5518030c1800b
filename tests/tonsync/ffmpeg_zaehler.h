// Every run of ffmpeg the program makes while one of these lives, recorded:
// an "ffmpeg" ahead of the real one on PATH writes its arguments to a list
// and hands over to the real one. Not for tests that run side by side in
// one process (PATH is the process's).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/suchpfad.h"
#include "temp_ordner.h"

namespace ovrel::test {

class FfmpegZaehler {
 public:
  FfmpegZaehler() : vorher_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    auto echt = im_suchpfad_finden("ffmpeg");
    std::ofstream skript(ordner_ / "ffmpeg");
    skript << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (ordner_ / "laeufe").string() << "'\nexec '"
           << (echt ? echt->string() : "/usr/bin/ffmpeg") << "' \"$@\"\n";
    skript.close();
    std::filesystem::permissions(ordner_ / "ffmpeg", std::filesystem::perms::owner_all);
    setenv("PATH", (ordner_.pfad().string() + ":" + vorher_).c_str(), 1);
  }
  ~FfmpegZaehler() { setenv("PATH", vorher_.c_str(), 1); }
  FfmpegZaehler(const FfmpegZaehler&) = delete;
  FfmpegZaehler& operator=(const FfmpegZaehler&) = delete;

  // The argument lines of the runs so far, and forgets them.
  std::vector<std::string> laeufe() {
    std::vector<std::string> aus;
    std::ifstream liste(ordner_ / "laeufe");
    for (std::string zeile; std::getline(liste, zeile);) aus.push_back(zeile);
    std::filesystem::remove(ordner_ / "laeufe");
    return aus;
  }

 private:
  TempOrdner ordner_;
  std::string vorher_;
};

}  // namespace ovrel::test
