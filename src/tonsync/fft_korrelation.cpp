/*
 * Wraps FFTW's single-precision real transforms. A plan is created once per size under a mutex and
 * kept in a static map for the life of the process. Each transform executes such a plan on fresh
 * page-backed buffers through FFTW's new-array execute calls. spektrum pads a series with zeros to
 * n values and transforms it. Korrelation multiplies one spectrum by the conjugate of the other
 * and transforms back, and bei divides by n when reading, because FFTW's inverse is unnormalised.
 */
#include "tonsync/fft_korrelation.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/seitenspeicher.h"

namespace ovrel {
namespace {

// Whole pages: aligned as FFTW's SIMD code wants them, and back with the
// system as soon as a transform is done with them.
template <typename T>
std::shared_ptr<T[]> fftw_puffer(std::size_t anzahl) {
  // At least one element is requested, so that a size of zero still gets a buffer.
  std::size_t bytes = std::max<std::size_t>(anzahl, 1) * sizeof(T);
  void* p = seiten_holen(bytes);
  if (!p) throw std::bad_alloc();
  // The deleter keeps the byte count because freeing the pages needs the same size.
  return std::shared_ptr<T[]>(static_cast<T*>(p), [bytes](T* q) { seiten_freigeben(q, bytes); });
}

struct Plaene {
  fftwf_plan vor = nullptr;
  fftwf_plan zurueck = nullptr;
};

// The planner isn't thread-safe; executing a finished plan on new arrays is.
const Plaene& plaene_fuer(std::size_t n) {
  static std::mutex sperre;
  static std::map<std::size_t, Plaene> plaene;
  std::lock_guard lock(sperre);
  // operator[] inserts an empty entry for a new size, and its null plan marks it as not yet made.
  auto& p = plaene[n];
  if (!p.vor) {
    // Planning needs arrays of the right size and alignment. These scratch arrays are freed once
    // planning is done, because each later execution passes its own arrays.
    auto real = fftw_puffer<float>(n);
    auto komplex = fftw_puffer<std::complex<float>>(n / 2 + 1);
    auto* c = reinterpret_cast<fftwf_complex*>(komplex.get());
    int groesse = static_cast<int>(n);
    // The conversion to int limits n to INT_MAX.
    p.vor = fftwf_plan_dft_r2c_1d(groesse, real.get(), c, FFTW_ESTIMATE);
    p.zurueck = fftwf_plan_dft_c2r_1d(groesse, c, real.get(), FFTW_ESTIMATE);
    if (!p.vor || !p.zurueck) throw std::bad_alloc();
  }
  return p;
}

}  // namespace

std::size_t zweierpotenz_ab(std::size_t n) {
  // For example, 5 gives 8, 8 gives 8, and 0 gives 1.
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

Spektrum spektrum(std::span<const float> reihe, std::size_t n) {
  const auto& plan = plaene_fuer(n);
  auto real = fftw_puffer<float>(n);
  // Values of the series beyond n are cut off, and the rest of the buffer up to n is zeroed.
  std::size_t k = std::min(reihe.size(), n);
  std::memcpy(real.get(), reihe.data(), k * sizeof(float));
  std::fill(real.get() + k, real.get() + n, 0.0f);
  Spektrum s{n, fftw_puffer<std::complex<float>>(n / 2 + 1)};
  fftwf_execute_dft_r2c(plan.vor, real.get(), reinterpret_cast<fftwf_complex*>(s.werte.get()));
  return s;
}

Korrelation::Korrelation(const Spektrum& a, const Spektrum& b) : n_(a.n) {
  const auto& plan = plaene_fuer(n_);
  std::size_t m = n_ / 2 + 1;
  auto produkt = fftw_puffer<std::complex<float>>(m);
  for (std::size_t i = 0; i < m; ++i) {
    // a * conj(b), written out: std::complex's product checks for NaN on every value.
    float ar = a.werte[i].real(), ai = a.werte[i].imag(), br = b.werte[i].real(), bi = b.werte[i].imag();
    // Multiplying by conj(b) in the frequency domain yields corr(l) = sum of a[m+l]·b[m] after the
    // inverse transform.
    produkt[i] = {ar * br + ai * bi, ai * br - ar * bi};
  }
  werte_ = fftw_puffer<float>(n_);
  // c2r overwrites its input array, so the product has its own buffer and the spectra stay intact.
  fftwf_execute_dft_c2r(plan.zurueck, reinterpret_cast<fftwf_complex*>(produkt.get()), werte_.get());
}

double Korrelation::bei(std::int64_t lag) const {
  // Negative lags wrap around the circular result: with n 8, lag -3 reads index 5.
  std::size_t i = lag >= 0 ? static_cast<std::size_t>(lag) : n_ - static_cast<std::size_t>(-lag);
  return static_cast<double>(werte_[i]) / static_cast<double>(n_);
}

}  // namespace ovrel
