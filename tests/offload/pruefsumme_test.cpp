/*
 * Checks that each entry of alle_pruefsummen maps to its lower-case name and back, and that
 * display names are spelled apart from those names. An unknown name gives an error text listing
 * every valid name in enumeration order.
 */
#include "offload/pruefsumme.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(Pruefsumme, NamesRoundTripInEnumerationOrder) {
  const char* erwartet[] = {"md5", "sha1", "sha256", "sha512", "xxh32", "xxh64", "xxh128", "c4"};
  // The entries of erwartet follow the same order as alle_pruefsummen, so index i pairs each
  // member with its name.
  for (std::size_t i = 0; i < alle_pruefsummen.size(); ++i) {
    EXPECT_EQ(pruefsumme_name(alle_pruefsummen[i]), erwartet[i]);
    EXPECT_EQ(pruefsumme_kennung(erwartet[i]).value(), alle_pruefsummen[i]);
  }
  EXPECT_EQ(pruefsumme_anzeigename(Pruefsumme::Sha1), "SHA-1");
  EXPECT_EQ(pruefsumme_anzeigename(Pruefsumme::Xxh128), "XXH128");
}

TEST(Pruefsumme, UnknownNameGivesUnknownVariantText) {
  // Name lookup is case-sensitive: "MD5" is rejected although "md5" is known.
  auto r = pruefsumme_kennung("MD5");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "unknown variant `MD5`, expected one of `md5`, `sha1`, `sha256`, `sha512`, "
            "`xxh32`, `xxh64`, `xxh128`, `c4`");
}

}  // namespace
}  // namespace ovrel
