#include "log/logbuch.h"

#include <algorithm>
#include <atomic>

namespace ovrel {
namespace {

std::uint64_t neuer_stand() {
  static std::atomic<std::uint64_t> zaehler{0};
  return ++zaehler;
}

// The production with its length in front, so no production and name run into another pair.
std::string schluessel(std::string_view production, std::string_view name) {
  std::string k = std::to_string(production.size());
  k += ':';
  k += production;
  k += name;
  return k;
}

void eintragen(std::unordered_map<std::string, std::vector<std::uint32_t>>& index, const std::string& k,
               std::uint32_t i) {
  auto& stellen = index[k];
  // Kept in log order: positions come in rising order but for a change in place.
  stellen.insert(std::upper_bound(stellen.begin(), stellen.end(), i), i);
}

void austragen(std::unordered_map<std::string, std::vector<std::uint32_t>>& index, const std::string& k,
               std::uint32_t i) {
  auto it = index.find(k);
  if (it == index.end()) return;
  std::erase(it->second, i);
  if (it->second.empty()) index.erase(it);
}

}  // namespace

Logbuch::Logbuch() : stand_(neuer_stand()), anfang_(stand_) {}

Logbuch::Logbuch(std::vector<Entry> eintraege)
    : eintraege_(std::move(eintraege)), stand_(neuer_stand()), anfang_(stand_) {
  index_neu();
}

std::uint64_t Logbuch::stand(std::string_view production) const {
  auto it = staende_.find(std::string(production));
  return it == staende_.end() ? anfang_ : it->second;
}

void Logbuch::geaendert(const std::string& production) { staende_[production] = stand_; }

Logbuch::Logbuch(std::initializer_list<Entry> eintraege) : Logbuch(std::vector<Entry>(eintraege)) {}

void Logbuch::index_neu() {
  nach_fingerabdruck_.clear();
  nach_erster_datei_.clear();
  ohne_clips_.clear();
  for (std::uint32_t i = 0; i < eintraege_.size(); ++i) aufnehmen(i);
}

void Logbuch::aufnehmen(std::uint32_t i) {
  const Entry& e = eintraege_[i];
  eintragen(nach_fingerabdruck_, schluessel(e.production, e.fingerprint), i);
  if (e.clips.empty()) eintragen(ohne_clips_, schluessel(e.production, {}), i);
  else eintragen(nach_erster_datei_, schluessel(e.production, e.clips.front().name), i);
}

void Logbuch::herausnehmen(std::uint32_t i) {
  const Entry& e = eintraege_[i];
  austragen(nach_fingerabdruck_, schluessel(e.production, e.fingerprint), i);
  if (e.clips.empty()) austragen(ohne_clips_, schluessel(e.production, {}), i);
  else austragen(nach_erster_datei_, schluessel(e.production, e.clips.front().name), i);
}

void Logbuch::anhaengen(Entry e) {
  eintraege_.push_back(std::move(e));
  aufnehmen(static_cast<std::uint32_t>(eintraege_.size() - 1));
  stand_ = neuer_stand();
  geaendert(eintraege_.back().production);
}

std::size_t Logbuch::entfernen_wenn(const std::function<bool(const Entry&)>& weg) {
  std::vector<std::uint32_t> stellen;
  for (std::uint32_t i = 0; i < eintraege_.size(); ++i)
    if (weg(eintraege_[i])) stellen.push_back(i);
  if (stellen.empty()) return 0;
  stand_ = neuer_stand();
  for (std::uint32_t i : stellen) geaendert(eintraege_[i].production);
  // The newest entries go without touching the others' positions; any other
  // removal shifts them, and the index is made anew.
  const bool am_ende = stellen.front() + stellen.size() == eintraege_.size();
  if (am_ende) {
    for (std::uint32_t i : stellen) herausnehmen(i);
    eintraege_.resize(stellen.front());
  } else {
    std::size_t n = 0;
    std::erase_if(eintraege_, [&](const Entry&) {
      const bool raus = std::binary_search(stellen.begin(), stellen.end(), static_cast<std::uint32_t>(n));
      ++n;
      return raus;
    });
    index_neu();
  }
  return stellen.size();
}

void Logbuch::aendern(std::size_t i, const std::function<void(Entry&)>& aenderung) {
  const auto stelle = static_cast<std::uint32_t>(i);
  herausnehmen(stelle);
  stand_ = neuer_stand();
  geaendert(eintraege_[i].production);
  aenderung(eintraege_[i]);
  aufnehmen(stelle);
  geaendert(eintraege_[i].production);
}

std::vector<Entry> Logbuch::kopien(std::vector<std::uint32_t> stellen) const {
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
  std::vector<std::uint32_t> stellen;
  for (const std::string& name : namen)
    if (auto it = nach_erster_datei_.find(schluessel(production, name)); it != nach_erster_datei_.end())
      stellen.insert(stellen.end(), it->second.begin(), it->second.end());
  if (auto it = ohne_clips_.find(schluessel(production, {})); it != ohne_clips_.end())
    stellen.insert(stellen.end(), it->second.begin(), it->second.end());
  return kopien(std::move(stellen));
}

}  // namespace ovrel
