// Many relative paths held compactly: their texts one after the other in one
// block and a small record of where each lies. A pass over a drive with
// millions of files then takes little more than the bytes of their names, and
// the block goes back to the system whole when the list ends, where a list of
// paths costs several small blocks per path that the allocator keeps.
// Plain value; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

class Pfadliste {
 public:
  void anhaengen(const std::filesystem::path& relativ);
  // Orders the paths component by component, each by its bytes (as `pfad_kleiner`).
  void sortieren();
  std::size_t size() const { return stellen_.size(); }
  bool empty() const { return stellen_.empty(); }
  std::string_view text(std::size_t i) const { return {texte_.data() + stellen_[i].anfang, stellen_[i].laenge}; }
  std::filesystem::path pfad(std::size_t i) const { return std::filesystem::path(text(i)); }

 private:
  struct Stelle {
    std::uint64_t anfang;
    std::uint32_t laenge;
  };
  std::string texte_;
  std::vector<Stelle> stellen_;
};

}  // namespace ovrel
