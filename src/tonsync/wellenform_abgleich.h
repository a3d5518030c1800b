// Pairing a clip with a sound file by their sound: the clip's onset envelope
// is cross-correlated with every sound file's at all shifts, and the best
// shift of the best-correlating file (r at least 0.3) places the clip.
//
// A sound item may be shared by any number of threads: its spectra are
// computed once per transform size under its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "tonsync/fft_korrelation.h"
#include "tonsync/treffer.h"

namespace ovrel {

// An envelope with its spectra, made on first use for each size.
class Huellkurve {
 public:
  explicit Huellkurve(std::vector<float> werte) : werte_(std::move(werte)) {}
  std::span<const float> werte() const { return werte_; }
  Spektrum spektrum(std::size_t n) const;

 private:
  std::vector<float> werte_;
  mutable std::mutex sperre_;
  mutable std::vector<Spektrum> spektren_;
};

// A sound file's record (borrowed: it must outlive the item) and envelope.
struct Tonspur {
  const DateiProbe* probe = nullptr;
  std::shared_ptr<const Huellkurve> huelle;
};

struct Korrelationsergebnis {
  const DateiProbe* ton = nullptr;
  std::int64_t lag = 0;  // ms: clip value m lines up with sound value m + lag
  double r = 0;          // Pearson correlation of the overlapping stretches at lag
};

// The sound item of a file; none when its sound can't be decoded.
std::optional<Tonspur> tonspur_huellkurve(const DateiProbe& ton);

// The best lag of the clip envelope in the sound item's, among lags that
// overlap by at least half the shorter envelope (at least 1000 values); none
// for an envelope under 1000 values or fewer than 10 such lags.
std::optional<Korrelationsergebnis> kreuzkorrelation(const Huellkurve& clip, const Tonspur& ton);

// The sound item (of those that can meet the clip, see kann_treffen) with
// the highest r of at least 0.3; among equal r the later. None when the clip's sound can't be decoded.
std::optional<SyncTreffer> wellenform_abgleich(const std::vector<Tonspur>& toene, const DateiProbe& clip);

// The same with the clip's envelope given.
std::optional<SyncTreffer> wellenform_abgleich(const std::vector<Tonspur>& toene, const DateiProbe& clip,
                                               const Huellkurve& huelle);

}  // namespace ovrel
