/*
 * Keeps the card log's entries together with three position indexes, an unchanging shared copy of
 * each entry and a stand for every change, and updates all of them in each changing member. Stands
 * and lines come from process-wide counters, so no two logs or copies ever share one. A change
 * draws a new stand and records it per entry in geaendert_ and per production in staende_, while
 * removals go into a bounded queue. aenderungen_seit reads these back to tell the page what moved
 * after a stand it gave. The indexes map a length-prefixed key to rising positions, and the
 * lookups copy the entries at those positions.
 */
#include "log/logbuch.h"

#include <algorithm>
#include <atomic>

#include "log/log_datei.h"

namespace ovrel {
namespace {

// One counter for every Logbuch in the process, so a stand is never given twice; the pre-increment
// makes the first stand 1.
std::uint64_t neuer_stand() {
  static std::atomic<std::uint64_t> zaehler{0};
  return ++zaehler;
}

// A counter of its own for lines; every constructor, the copy constructor included, takes a fresh
// one.
std::uint64_t neue_linie() {
  static std::atomic<std::uint64_t> zaehler{0};
  return ++zaehler;
}

// Removals told at most; an older one makes the page take the whole list.
constexpr std::size_t entfernt_hoechstens = 4096;

// The production with its length in front, so no production and name run into another pair.
std::string schluessel(std::string_view production, std::string_view name) {
  // Example: production "ab" with name "c" gives "2:abc", while production "a" with name "bc"
  // gives "1:abc", so the two pairs never share a key.
  std::string k = std::to_string(production.size());
  k += ':';
  k += production;
  k += name;
  return k;
}

void eintragen(std::unordered_map<std::string, std::vector<std::uint32_t>>& index, const std::string& k,
               std::uint32_t i) {
  // operator[] creates an empty list the first time a key is entered.
  auto& stellen = index[k];
  // Kept in log order: positions come in rising order but for a change in place.
  stellen.insert(std::upper_bound(stellen.begin(), stellen.end(), i), i);
}

void austragen(std::unordered_map<std::string, std::vector<std::uint32_t>>& index, const std::string& k,
               std::uint32_t i) {
  // A key that was never entered leaves the index as it is.
  auto it = index.find(k);
  if (it == index.end()) return;
  std::erase(it->second, i);
  // The key goes with its last position, so a lookup never finds an empty list.
  if (it->second.empty()) index.erase(it);
}

}  // namespace

// horizont_ is set in the body because it is declared before stand_ and would be initialised
// first; both horizont_ and anfang_ start at the first stand.
Logbuch::Logbuch() : linie_(neue_linie()), stand_(neuer_stand()), anfang_(stand_) { horizont_ = stand_; }

Logbuch::Logbuch(std::vector<Entry> eintraege)
    : eintraege_(std::move(eintraege)), linie_(neue_linie()), stand_(neuer_stand()), anfang_(stand_) {
  horizont_ = stand_;
  // Every entry carries the construction stand, so none counts as changed since it.
  geaendert_.assign(eintraege_.size(), stand_);
  geteilt_.reserve(eintraege_.size());
  // One shared copy per entry, made once here; after this only added or changed entries get a new
  // one.
  for (const Entry& e : eintraege_) geteilt_.push_back(std::make_shared<const Entry>(e));
  index_neu();
}

// Copies everything but the line: the copy draws a new one, so a stand asked with the source's
// line gets nothing from the copy.
Logbuch::Logbuch(const Logbuch& o)
    : eintraege_(o.eintraege_),
      geteilt_(o.geteilt_),
      geaendert_(o.geaendert_),
      entfernt_(o.entfernt_),
      linie_(neue_linie()),
      horizont_(o.horizont_),
      stand_(o.stand_),
      staende_(o.staende_),
      anfang_(o.anfang_),
      nach_fingerabdruck_(o.nach_fingerabdruck_),
      nach_erster_datei_(o.nach_erster_datei_),
      ohne_clips_(o.ohne_clips_) {}

Logbuch& Logbuch::operator=(const Logbuch& o) {
  // Goes through the copy constructor and move assignment, so the target also gets a fresh line
  // instead of the source's.
  if (this != &o) *this = Logbuch(o);
  return *this;
}

std::optional<Logbuch::Aenderungen> Logbuch::aenderungen_seit(std::string_view production, std::uint64_t linie,
                                                              std::uint64_t seit) const {
  // Nothing for another line, for a stand below the horizon, or for one this log hasn't given yet;
  // example: with horizont_ 7, seit 5 answers nothing.
  if (linie != linie_ || seit < horizont_ || seit > stand_) return std::nullopt;
  Aenderungen a;
  // A scan over every entry, so the positions come out in log order.
  for (std::size_t i = 0; i < eintraege_.size(); ++i)
    if (geaendert_[i] > seit && eintraege_[i].production == production) a.geaendert.push_back(i);
  for (const Entfernt& e : entfernt_)
    if (e.stand > seit && e.production == production) a.entfernt.push_back(e.lauf);
  return a;
}

void Logbuch::entfernt_merken(const Entry& e) {
  // Recorded with the current stand, so the caller must draw the new stand before calling this.
  entfernt_.push_back({stand_, e.production, {e.fingerprint, e.started}});
  if (entfernt_.size() > entfernt_hoechstens) {
    // Once the oldest removal is dropped, a question from before it can't list it, so the horizon
    // rises to its stand; max keeps a higher horizon already set by aendern.
    horizont_ = std::max(horizont_, entfernt_.front().stand);
    entfernt_.pop_front();
  }
}

std::uint64_t Logbuch::stand(std::string_view production) const {
  auto it = staende_.find(std::string(production));
  // A production unchanged since construction answers anfang_.
  return it == staende_.end() ? anfang_ : it->second;
}

// Records the current stand, so each caller draws the new stand first.
void Logbuch::geaendert(const std::string& production) { staende_[production] = stand_; }

Logbuch::Logbuch(std::initializer_list<Entry> eintraege) : Logbuch(std::vector<Entry>(eintraege)) {}

// Rebuilds from nothing in rising position order, so each position list stays sorted.
void Logbuch::index_neu() {
  nach_fingerabdruck_.clear();
  nach_erster_datei_.clear();
  ohne_clips_.clear();
  for (std::uint32_t i = 0; i < eintraege_.size(); ++i) aufnehmen(i);
}

void Logbuch::aufnehmen(std::uint32_t i) {
  const Entry& e = eintraege_[i];
  eintragen(nach_fingerabdruck_, schluessel(e.production, e.fingerprint), i);
  // Each entry is in exactly one of the two clip indexes: under its first clip's name, or under
  // its production alone when it has no clips.
  if (e.clips.empty()) eintragen(ohne_clips_, schluessel(e.production, {}), i);
  else eintragen(nach_erster_datei_, schluessel(e.production, e.clips.front().name), i);
}

// Must run while the entry still holds the fields it was indexed with; otherwise the keys differ
// and the stale position stays listed.
void Logbuch::herausnehmen(std::uint32_t i) {
  const Entry& e = eintraege_[i];
  austragen(nach_fingerabdruck_, schluessel(e.production, e.fingerprint), i);
  if (e.clips.empty()) austragen(ohne_clips_, schluessel(e.production, {}), i);
  else austragen(nach_erster_datei_, schluessel(e.production, e.clips.front().name), i);
}

void Logbuch::anhaengen(Entry e) {
  eintraege_.push_back(std::move(e));
  geteilt_.push_back(std::make_shared<const Entry>(eintraege_.back()));
  aufnehmen(static_cast<std::uint32_t>(eintraege_.size() - 1));
  // The stand is drawn after the entry is in, and names it in geaendert_ and in its production's
  // stand.
  stand_ = neuer_stand();
  geaendert_.push_back(stand_);
  geaendert(eintraege_.back().production);
}

// Collects the matching positions in rising order first, then marks, unindexes and erases them.
std::size_t Logbuch::entfernen_wenn(const std::function<bool(const Entry&)>& weg) {
  std::vector<std::uint32_t> stellen;
  for (std::uint32_t i = 0; i < eintraege_.size(); ++i)
    if (weg(eintraege_[i])) stellen.push_back(i);
  // With no match no stand is drawn, so the content keeps its name.
  if (stellen.empty()) return 0;
  // One stand for the whole removal, recorded for every run removed.
  stand_ = neuer_stand();
  for (std::uint32_t i : stellen) {
    geaendert(eintraege_[i].production);
    entfernt_merken(eintraege_[i]);
  }
  // Unindexed before erasing, while the positions still name the removed entries.
  for (std::uint32_t i : stellen) herausnehmen(i);
  // The newest entries go without touching the others' positions; any other
  // removal moves the positions after it down by the entries removed before
  // them (a card that ends while later cards run is such a removal).
  const bool am_ende = stellen.front() + stellen.size() == eintraege_.size();
  if (am_ende) {
    eintraege_.resize(stellen.front());
    geaendert_.resize(stellen.front());
    geteilt_.resize(stellen.front());
  } else {
    // stellen is sorted, so each position is looked up by binary search; n counts the original
    // position of each element visited.
    auto raus = [&](std::size_t n) {
      return std::binary_search(stellen.begin(), stellen.end(), static_cast<std::uint32_t>(n));
    };
    std::size_t n = 0;
    std::erase_if(eintraege_, [&](const Entry&) { return raus(n++); });
    n = 0;
    std::erase_if(geaendert_, [&](std::uint64_t) { return raus(n++); });
    n = 0;
    std::erase_if(geteilt_, [&](const std::shared_ptr<const Entry>&) { return raus(n++); });
    auto neue_stelle = [&](std::uint32_t i) {
      // Counts the removed positions below i; example: with 2 and 5 removed, 6 becomes 4 and 3
      // becomes 2, keeping each list sorted.
      return i - static_cast<std::uint32_t>(std::lower_bound(stellen.begin(), stellen.end(), i) - stellen.begin());
    };
    for (Index* index : {&nach_fingerabdruck_, &nach_erster_datei_, &ohne_clips_})
      for (auto& [k, positionen] : *index)
        for (std::uint32_t& i : positionen) i = neue_stelle(i);
  }
  return stellen.size();
}

void Logbuch::aendern(std::size_t i, const std::function<void(Entry&)>& aenderung) {
  const auto stelle = static_cast<std::uint32_t>(i);
  // Unindexed under the old fields here and indexed again under the new ones after the change.
  herausnehmen(stelle);
  stand_ = neuer_stand();
  // Marked before and after the change, so when the production changes, the one it left and the
  // one it joined both get the new stand.
  geaendert(eintraege_[i].production);
  const Entry vorher = eintraege_[i];  // its clip list is shared, not copied
  aenderung(eintraege_[i]);
  // A new shared copy, so copies a save already holds keep the old content.
  geteilt_[i] = std::make_shared<const Entry>(eintraege_[i]);
  aufnehmen(stelle);
  geaendert(eintraege_[i].production);
  geaendert_[i] = stand_;
  // A run that became another can't be told as a change in its place.
  if (!gleicher_lauf(vorher, eintraege_[i])) horizont_ = stand_;
}

std::vector<Entry> Logbuch::kopien(std::vector<std::uint32_t> stellen) const {
  // Sorted and made unique, so each entry is copied once in log order; example: a name given twice
  // in namen gathers its positions twice.
  std::ranges::sort(stellen);
  stellen.erase(std::unique(stellen.begin(), stellen.end()), stellen.end());
  std::vector<Entry> aus;
  aus.reserve(stellen.size());
  for (std::uint32_t i : stellen) aus.push_back(eintraege_[i]);
  return aus;
}

std::vector<Entry> Logbuch::mit_fingerabdruck(std::string_view production, std::string_view fingerprint) const {
  auto it = nach_fingerabdruck_.find(schluessel(production, fingerprint));
  if (it == nach_fingerabdruck_.end()) return {};
  return kopien(it->second);
}

std::vector<Entry> Logbuch::mit_erster_datei(std::string_view production,
                                             const std::vector<std::string>& namen) const {
  // Positions are gathered from each named first clip and then from the entries without clips;
  // kopien puts them in log order.
  std::vector<std::uint32_t> stellen;
  for (const std::string& name : namen)
    if (auto it = nach_erster_datei_.find(schluessel(production, name)); it != nach_erster_datei_.end())
      stellen.insert(stellen.end(), it->second.begin(), it->second.end());
  if (auto it = ohne_clips_.find(schluessel(production, {})); it != ohne_clips_.end())
    stellen.insert(stellen.end(), it->second.begin(), it->second.end());
  return kopien(std::move(stellen));
}

}  // namespace ovrel
