#include "platform/seitenspeicher.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ovrel {
namespace {

// Buffers for reads past the file cache must be aligned (a direct read into
// an unaligned one is refused), zeroed and usable to their last byte,
// whatever their size; freeing gives them back.
TEST(GrosseSeiten, AlignedZeroedAndUsableWhateverTheSize) {
  constexpr std::uintptr_t gross = 2u << 20;
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{8} << 20,
                            (std::size_t{8} << 20) + 1}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(grosse_seiten_holen(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % gross, 0u);
    const std::size_t n = bytes == 0 ? 1 : bytes;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[n - 1], 0);
    std::memset(p, 0x5a, n);
    EXPECT_EQ(p[n - 1], 0x5a);
    seiten_freigeben(p, bytes);
  }
}

}  // namespace
}  // namespace ovrel
