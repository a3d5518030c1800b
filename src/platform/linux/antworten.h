// When a program's output is an answer under `ProzessGrenzen::stille`
// (platform/prozess.h): any byte, each `antwortzeichen` more, or each
// `antwortmenge` bytes more of standard output. For the Linux
// implementations in this folder only. One thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/prozess.h"

namespace ovrel {

class Antworten {
 public:
  explicit Antworten(const ProzessGrenzen& grenzen)
      : zeichen_(grenzen.antwortzeichen), menge_(grenzen.antwortmenge) {}

  // Whether `stueck`, the next piece of standard output (`ausgabe`) or
  // standard error, brings an answer.
  bool neu(std::string_view stueck, bool ausgabe) {
    if (zeichen_.empty() && menge_ == 0) return !stueck.empty();
    if (!ausgabe) return false;
    if (menge_ > 0) {
      seit_ += stueck.size();
      if (seit_ < menge_) return false;
      seit_ %= menge_;
      return true;
    }
    // A text split between two pieces is found by keeping the end of the last one.
    rest_ += stueck;
    const bool gefunden = rest_.find(zeichen_) != std::string::npos;
    if (rest_.size() >= zeichen_.size()) rest_.erase(0, rest_.size() - (zeichen_.size() - 1));
    return gefunden;
  }

 private:
  std::string zeichen_;
  std::size_t menge_;
  std::size_t seit_ = 0;
  std::string rest_;
};

}  // namespace ovrel
