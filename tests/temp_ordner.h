// A fresh temporary folder per test, removed with everything in it at the end.
#pragma once

#include <stdlib.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ovrel::test {

class TempOrdner {
 public:
  TempOrdner() {
    std::string muster = (std::filesystem::temp_directory_path() / "ovrel-test-XXXXXX").string();
    if (!mkdtemp(muster.data())) std::abort();
    pfad_ = muster;
  }
  ~TempOrdner() {
    std::error_code ec;
    std::filesystem::remove_all(pfad_, ec);
  }
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;

  const std::filesystem::path& pfad() const { return pfad_; }
  std::filesystem::path operator/(std::string_view rel) const { return pfad_ / rel; }

  // Writes `inhalt` to the relative path, creating parent folders.
  std::filesystem::path datei(std::string_view rel, std::string_view inhalt = {}) const {
    auto p = pfad_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    return p;
  }

 private:
  std::filesystem::path pfad_;
};

// The whole content of a file, or an empty text when it can't be read.
inline std::string lesen(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace ovrel::test
