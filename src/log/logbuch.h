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
//
// It also tells what changed since an earlier stand of its own (`seit`), so
// that the page, which holds a production's entries, is sent only those. A
// copy starts a line of its own: what it tells is only ever measured from
// stands it gave itself.
//
// Beside the entries it keeps each one as a shared copy that never changes
// (`geteilt`): a save takes the whole log under the log lock by taking these,
// without copying a single entry, however many there are.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <functional>
#include <initializer_list>
#include <memory>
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
  Logbuch(const Logbuch& o);
  Logbuch& operator=(const Logbuch& o);
  Logbuch(Logbuch&&) noexcept = default;
  Logbuch& operator=(Logbuch&&) noexcept = default;

  const std::vector<Entry>& eintraege() const { return eintraege_; }
  operator const std::vector<Entry>&() const { return eintraege_; }  // NOLINT
  auto begin() const { return eintraege_.begin(); }
  auto end() const { return eintraege_.end(); }
  std::size_t size() const { return eintraege_.size(); }
  bool empty() const { return eintraege_.empty(); }
  const Entry& operator[](std::size_t i) const { return eintraege_[i]; }
  const Entry& front() const { return eintraege_.front(); }
  const Entry& back() const { return eintraege_.back(); }
  // The entries in the same order as shared copies that never change.
  const std::vector<std::shared_ptr<const Entry>>& geteilt() const { return geteilt_; }

  // Names the content: equal while nothing changed, new after every change.
  std::uint64_t stand() const { return stand_; }
  // The same for the entries of one production alone.
  std::uint64_t stand(std::string_view production) const;

  // Names this object's line of stands: a copy gets a new one.
  std::uint64_t linie() const { return linie_; }

  // A run as the page tells it from the others: its production's entries by
  // fingerprint and start.
  struct Lauf {
    std::string fingerprint, started;
  };
  struct Aenderungen {
    std::vector<std::size_t> geaendert;  // positions of the entries added or changed, in log order
    std::vector<Lauf> entfernt;          // runs removed
  };
  // What changed in `production` after its stand `seit` of the line `linie`:
  // nothing when that can't be told (another line, or too long ago), and the
  // whole list is to be sent. Entries changed in place keep their place;
  // entries added stand after every other, in log order.
  std::optional<Aenderungen> aenderungen_seit(std::string_view production, std::uint64_t linie,
                                              std::uint64_t seit) const;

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

  struct Entfernt {
    std::uint64_t stand;
    std::string production;
    Lauf lauf;
  };
  void entfernt_merken(const Entry& e);

  std::vector<Entry> eintraege_;
  std::vector<std::shared_ptr<const Entry>> geteilt_;  // eintraege_, shared: a copy is made once per change
  std::vector<std::uint64_t> geaendert_;  // per entry: the stand of its last change
  std::deque<Entfernt> entfernt_;         // the last removals, oldest first
  std::uint64_t linie_;
  std::uint64_t horizont_;  // changes are told only since this stand
  std::uint64_t stand_;
  std::unordered_map<std::string, std::uint64_t> staende_;  // production → its last change, when after stand_'s start
  std::uint64_t anfang_;  // the stand of every production not changed since the whole was set
  Index nach_fingerabdruck_;  // production, fingerprint → positions
  Index nach_erster_datei_;   // production, first clip's name → positions
  Index ohne_clips_;          // production → positions of entries without clips
};

}  // namespace ovrel
