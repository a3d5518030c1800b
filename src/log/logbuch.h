// The card log in memory: the entries in stored order (newest last), a stand
// that changes with every change, and an index of the entries by production
// and fingerprint and by their first clip, so the card flow's questions (is
// this card saved? which runs hold its files?) look at a few entries, not all.
//
// Read through the const members; every change goes through `anhaengen`,
// `entfernen_wenn`, `aendern` or assignment, which keep the index and give a
// new stand. A plain value without a lock: the shared one lives in AppState
// behind the log lock. A stand is never given twice in one process, so two
// different contents never share one.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/entry.h"

namespace ovrel {

class Logbuch {
 public:
  Logbuch();
  Logbuch(std::vector<Entry> eintraege);  // NOLINT: a list of entries is a card log
  Logbuch(std::initializer_list<Entry> eintraege);

  const std::vector<Entry>& eintraege() const { return eintraege_; }
  operator const std::vector<Entry>&() const { return eintraege_; }  // NOLINT
  auto begin() const { return eintraege_.begin(); }
  auto end() const { return eintraege_.end(); }
  std::size_t size() const { return eintraege_.size(); }
  bool empty() const { return eintraege_.empty(); }
  const Entry& operator[](std::size_t i) const { return eintraege_[i]; }
  const Entry& front() const { return eintraege_.front(); }
  const Entry& back() const { return eintraege_.back(); }

  // Names the content: equal while nothing changed, new after every change.
  std::uint64_t stand() const { return stand_; }
  // The same for the entries of one production alone.
  std::uint64_t stand(std::string_view production) const;

  void anhaengen(Entry e);
  // Removes every entry for which `weg` is true; answers how many.
  std::size_t entfernen_wenn(const std::function<bool(const Entry&)>& weg);
  // Changes the entry at `i` in place.
  void aendern(std::size_t i, const std::function<void(Entry&)>& aenderung);

  // Copies of the entries of `production` with `fingerprint`, in log order.
  std::vector<Entry> mit_fingerabdruck(std::string_view production, std::string_view fingerprint) const;
  // Copies of the entries of `production` whose first clip is named by one
  // of `namen` (paths inside the card), and of those without clips, in log order.
  std::vector<Entry> mit_erster_datei(std::string_view production, const std::vector<std::string>& namen) const;

 private:
  using Index = std::unordered_map<std::string, std::vector<std::uint32_t>>;
  void index_neu();
  void aufnehmen(std::uint32_t i);
  void herausnehmen(std::uint32_t i);
  std::vector<Entry> kopien(std::vector<std::uint32_t> stellen) const;
  void geaendert(const std::string& production);

  std::vector<Entry> eintraege_;
  std::uint64_t stand_;
  std::unordered_map<std::string, std::uint64_t> staende_;  // production → its last change, when after stand_'s start
  std::uint64_t anfang_;  // the stand of every production not changed since the whole was set
  Index nach_fingerabdruck_;  // production, fingerprint → positions
  Index nach_erster_datei_;   // production, first clip's name → positions
  Index ohne_clips_;          // production → positions of entries without clips
};

}  // namespace ovrel
