#include "offload/hashgruppe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "offload/hasher.h"

namespace ovrel {
namespace {

std::string muster(std::size_t n, unsigned saat) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * saat + i / 977);
  return s;
}

// What one thread computes over the same bytes in one pass.
Pruefergebnis in_einem(std::string_view daten, std::span<const Pruefsumme> algos) {
  Xxh3Strom xxh3;
  auto satz = hasher_anlegen(algos);
  auto b = std::as_bytes(std::span(daten));
  xxh3.fuettern(b);
  hasher_fuettern(satz, b);
  return {xxh3.wert(), hasher_abschliessen(std::move(satz)), daten.size()};
}

// Files of several blocks one after the other through one group, with every
// algorithm on its own thread (one of them twice): the same digests, in list
// order, as a single pass, and nothing of one file leaks into the next.
TEST(Hashgruppe, FilesInARowGiveTheDigestsOfOnePass) {
  const std::vector<Pruefsumme> algos{Pruefsumme::Md5, Pruefsumme::Sha1, Pruefsumme::Xxh128, Pruefsumme::C4,
                                      Pruefsumme::Md5};
  auto vorrat = Blockvorrat::anlegen(3);
  Hashgruppe gruppe(algos);
  for (std::size_t groesse : {std::size_t{0}, std::size_t{5}, std::size_t{3 * 4096 + 17}, std::size_t{100000}}) {
    SCOPED_TRACE(groesse);
    std::string daten = muster(groesse, 7 + static_cast<unsigned>(groesse));
    for (std::size_t pos = 0; pos < daten.size(); pos += 4096) {
      auto block = vorrat->nehmen();
      block->laenge = std::min<std::size_t>(4096, daten.size() - pos);
      std::memcpy(block->speicher, daten.data() + pos, block->laenge);
      gruppe.fuettern(std::move(block));
    }
    std::promise<std::optional<Pruefergebnis>> versprochen;
    auto zukunft = versprochen.get_future();
    gruppe.abschliessen([&](std::optional<Pruefergebnis> e) { versprochen.set_value(std::move(e)); });
    auto e = zukunft.get();
    ASSERT_TRUE(e);
    auto soll = in_einem(daten, algos);
    EXPECT_EQ(e->xxh3, soll.xxh3);
    EXPECT_EQ(e->pruefwerte, soll.pruefwerte);
    EXPECT_EQ(e->bytes, groesse);
  }
}

TEST(Hashgruppe, WithoutAlgorithmsOnlyTheFastHash) {
  Hashgruppe gruppe({});
  std::promise<std::optional<Pruefergebnis>> versprochen;
  auto zukunft = versprochen.get_future();
  gruppe.abschliessen([&](std::optional<Pruefergebnis> e) { versprochen.set_value(std::move(e)); });
  auto e = zukunft.get();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->xxh3, 0x2d06800538d394c2u);
  EXPECT_TRUE(e->pruefwerte.empty());
}

}  // namespace
}  // namespace ovrel
