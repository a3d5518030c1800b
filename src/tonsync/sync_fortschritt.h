// How far a sound-sync run's long step is, told as a notice at most once per
// `abstand`: "Sound to picture for {card}: {n} of {total} files compared".
// It begins unlike the run's start notice ("Syncing sound to picture for
// {card} …"), so a progress line is never read as the run starting again.
// `eins_fertig` may be called from any number of threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "base/ereignisse.h"

namespace ovrel {

inline constexpr std::chrono::milliseconds sync_fortschritt_abstand{5000};

class SyncFortschritt {
 public:
  // `karte` as the notices name the card ("Ilvy · Card 02"); `gesamt` files in all.
  SyncFortschritt(Ereignisse& ereignisse, std::string_view karte, std::size_t gesamt,
                  std::chrono::milliseconds abstand = sync_fortschritt_abstand);
  // One more file done: told when `abstand` passed since the last notice (or
  // the start), unless it was the last file.
  void eins_fertig();

 private:
  Ereignisse& ereignisse_;
  std::string karte_;
  std::size_t gesamt_;
  std::chrono::milliseconds abstand_;
  std::mutex sperre_;
  std::size_t fertig_ = 0;
  std::chrono::steady_clock::time_point zuletzt_ = std::chrono::steady_clock::now();
};

}  // namespace ovrel
