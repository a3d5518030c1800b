// Records the program's diagnostic lines for one test: installs itself as the
// sink and puts the previous one back when it goes. Safe to report to from
// any thread; read `zeilen` once the reporters are done.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/meldung.h"

namespace ovrel::test {

class Meldungen {
 public:
  Meldungen() {
    vorher_ = meldungsziel_setzen([this](std::string_view zeile) {
      std::lock_guard lock(mutex_);
      zeilen_.emplace_back(zeile);
    });
  }
  ~Meldungen() { meldungsziel_setzen(std::move(vorher_)); }
  Meldungen(const Meldungen&) = delete;
  Meldungen& operator=(const Meldungen&) = delete;

  std::vector<std::string> zeilen() {
    std::lock_guard lock(mutex_);
    return zeilen_;
  }

 private:
  Meldungsziel vorher_;
  std::mutex mutex_;
  std::vector<std::string> zeilen_;
};

}  // namespace ovrel::test
