// Cross-correlation of two real series over all lags through FFTW (single
// precision): two forward transforms and one inverse instead of one sum per
// lag. FFTW plans are made under one lock and reused for equal sizes;
// running transforms is safe from any number of threads at once.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ovrel {

// The smallest power of two that is at least `n` (1 for 0).
std::size_t zweierpotenz_ab(std::size_t n);

// The spectrum of a series zero-padded to `n` values (a power of two): n/2+1
// complex values.
struct Spektrum {
  std::size_t n = 0;
  std::shared_ptr<std::complex<float>[]> werte;
};
Spektrum spektrum(std::span<const float> reihe, std::size_t n);

// corr(l) = sum over m of a[m + l] * b[m], for the series behind the two
// spectra (of equal n); read with `bei`. Lags must lie within
// -(len b - 1) … len a - 1 and the two lengths add up to at most n.
class Korrelation {
 public:
  Korrelation(const Spektrum& a, const Spektrum& b);
  double bei(std::int64_t lag) const;

 private:
  std::size_t n_;
  std::shared_ptr<float[]> werte_;  // unnormalised inverse transform
};

}  // namespace ovrel
