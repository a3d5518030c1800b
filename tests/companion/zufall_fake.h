// Random sources for tests: one that always fails, one that gives fixed bytes.
#pragma once

#include "platform/zufall.h"

namespace ovrel::test {

class KaputterZufall final : public Zufall {
 public:
  std::expected<Bytes, std::string> bytes(std::size_t) override {
    ++aufrufe;
    return std::unexpected("Zufallszahlen: Function not implemented");
  }
  int aufrufe = 0;
};

// Fails from the `ab`-th call on (counting from 1).
class ZufallBisAufruf final : public Zufall {
 public:
  explicit ZufallBisAufruf(int ab) : ab_(ab) {}
  std::expected<Bytes, std::string> bytes(std::size_t n) override {
    if (++aufrufe_ >= ab_) return std::unexpected("Zufallszahlen: Function not implemented");
    return system_zufall().bytes(n);
  }

 private:
  int ab_;
  int aufrufe_ = 0;
};

}  // namespace ovrel::test
