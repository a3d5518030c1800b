/*
 * Checks that NebenherRechner hands each block given with geben to its callback in the order
 * given, and that warten then reports whether every call succeeded. If the callback throws, warten
 * returns false and later blocks are no longer passed on.
 */
#include "offload/nebenher_rechnen.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ovrel {
namespace {

std::span<const std::byte> bytes(const std::string& s) { return std::as_bytes(std::span(s)); }

TEST(NebenherRechner, HashesEveryBlockInOrderWhileTheCallerReadsOn) {
  std::string gefuettert;
  std::vector<std::string> bloecke(2);
  {
    NebenherRechner r([&](std::span<const std::byte> b) {
      gefuettert.append(reinterpret_cast<const char*>(b.data()), b.size());
    });
    // Two buffers taking turns, as a reader uses them.
    for (int i = 0; i < 500; ++i) {
      // Two buffers take turns, so each one is rewritten two blocks later. The joined result
      // matches only if each block was fed before its buffer was written again.
      std::string& puffer = bloecke[i % 2];
      puffer = std::to_string(i) + ",";
      r.geben(bytes(puffer));
    }
    EXPECT_TRUE(r.warten());
  }
  std::string erwartet;
  for (int i = 0; i < 500; ++i) erwartet += std::to_string(i) + ",";
  EXPECT_EQ(gefuettert, erwartet);
}

TEST(NebenherRechner, AHashThatThrowsStopsTheRest) {
  const std::string a = "a", b = "b", c = "c";
  std::string gefuettert;
  NebenherRechner r([&](std::span<const std::byte> block) {
    // The test compares the data pointer, not the content, so only the block handed over from b
    // throws.
    if (block.data() == bytes(b).data()) throw std::runtime_error("no memory");
    gefuettert += static_cast<char>(block[0]);
  });
  r.geben(bytes(a));
  r.geben(bytes(b));
  r.geben(bytes(c));
  EXPECT_FALSE(r.warten());
  // Only "a" arrives: c was handed over after b but is never fed once b threw.
  EXPECT_EQ(gefuettert, "a");
}

}  // namespace
}  // namespace ovrel
