#include "sync/pfadliste.h"

#include <algorithm>

namespace ovrel {
namespace {

// Byte order with the separator below every other byte: for paths without
// empty components that is the order component by component.
bool kleiner(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

}  // namespace

void Pfadliste::anhaengen(const std::filesystem::path& relativ) {
  const std::string& text = relativ.native();
  stellen_.push_back({texte_.size(), static_cast<std::uint32_t>(text.size())});
  texte_ += text;
}

void Pfadliste::sortieren() {
  std::ranges::sort(stellen_, [this](const Stelle& a, const Stelle& b) {
    return kleiner({texte_.data() + a.anfang, a.laenge}, {texte_.data() + b.anfang, b.laenge});
  });
}

}  // namespace ovrel
