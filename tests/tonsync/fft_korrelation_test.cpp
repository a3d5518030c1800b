/*
 * Checks the FFT cross-correlation against a direct sum at every lag, its use from several threads
 * at once, and the rounding of sizes up to powers of two.
 */
#include "tonsync/fft_korrelation.h"

#include <gtest/gtest.h>

#include <thread>

#include "zufall.h"

namespace ovrel {
namespace {

// Reference value: the sum of a[m + lag] · b[m] over every m where both indices fall inside their
// vectors.
double direkt(const std::vector<float>& a, const std::vector<float>& b, std::int64_t lag) {
  double summe = 0;
  for (std::int64_t m = 0; m < static_cast<std::int64_t>(b.size()); ++m)
    if (m + lag >= 0 && m + lag < static_cast<std::int64_t>(a.size())) summe += double(a[m + lag]) * b[m];
  return summe;
}

TEST(FftKorrelation, EqualsTheDirectSumAtEveryLag) {
  for (auto [p, q] : {std::pair{37, 53}, std::pair{64, 64}, std::pair{1, 200}, std::pair{300, 5}}) {
    auto a = test::rauschen(q, 1), b = test::rauschen(p, 2);
    // The transform length covers both lengths together, so no lag from 1 − p to q − 1 wraps
    // around onto another.
    std::size_t n = zweierpotenz_ab(a.size() + b.size());
    Korrelation k(spektrum(a, n), spektrum(b, n));
    for (std::int64_t l = 1 - p; l <= q - 1; ++l) EXPECT_NEAR(k.bei(l), direkt(a, b, l), 1e-3) << p << " " << q << " " << l;
  }
}

TEST(FftKorrelation, ThreadsShareThePlans) {
  auto a = test::rauschen(3000, 3), b = test::rauschen(1000, 4);
  std::vector<double> werte(8);
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < werte.size(); ++t)
    threads.emplace_back([&, t] {
      Korrelation k(spektrum(a, 4096), spektrum(b, 4096));
      werte[t] = k.bei(777);
    });
  // Clearing the jthreads joins them, so every value is written before it is checked.
  threads.clear();
  for (double w : werte) EXPECT_NEAR(w, direkt(a, b, 777), 1e-3);
}

TEST(FftKorrelation, PowersOfTwo) {
  EXPECT_EQ(zweierpotenz_ab(0), 1u);
  EXPECT_EQ(zweierpotenz_ab(2000), 2048u);
  EXPECT_EQ(zweierpotenz_ab(2048), 2048u);
  EXPECT_EQ(zweierpotenz_ab(620000), 1048576u);
}

}  // namespace
}  // namespace ovrel
