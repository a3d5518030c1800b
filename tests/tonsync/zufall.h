// Reproducible random series for correlation tests.
#pragma once

#include <random>
#include <vector>

namespace ovrel::test {

// `n` standard-normal values from the generator seeded with `seed`.
inline std::vector<float> rauschen(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> v;
  std::vector<float> x(n);
  for (auto& e : x) e = v(gen);
  return x;
}

}  // namespace ovrel::test
