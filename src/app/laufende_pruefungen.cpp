/*
 * Keeps a registry of running checks and of listening ears under one mutex. `beginnen` records a
 * check's normal root. `gesprochen` marks one card folder as answered, and `beenden` (also run by
 * the destructor) drops the check. Each of these hands the folder to every ear and wakes the
 * waiters on `wechsel_`. `offen` and `abwarten` report a folder that lies under a running root and
 * has no word yet; `gehoert` reports any word overlapping the given folders.
 */
#include "app/laufende_pruefungen.h"

#include <algorithm>

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// "a/b/" normalises to a path with an empty filename, and taking its parent gives "a/b", so both
// spellings compare equal in the sets and in `darin`; a root path is left as it is.
fs::path normal(const fs::path& pfad) {
  fs::path p = pfad.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// `ordner` is `wurzel` or lies below it, component by component.
bool darin(const fs::path& wurzel, const fs::path& ordner) {
  // Walks both paths component by component; reaching the end of `wurzel` means every one of its
  // components matched. With wurzel "/v/a", "/v/a/b" is inside but "/v/ab" is not, and a shorter
  // `ordner` never is.
  auto [w, o] = std::ranges::mismatch(wurzel, ordner);
  return w == wurzel.end();
}

}  // namespace

// A check that is let go of without ending frees its folders here; a second call finds no entry
// and returns at once.
LaufendePruefungen::Pruefung::~Pruefung() { beenden(); }

void LaufendePruefungen::Pruefung::beenden() {
  {
    std::lock_guard l(alle_.mutex_);
    auto it = alle_.laeufe_.find(nummer_);
    if (it == alle_.laeufe_.end()) return;
    // What it wrote on a folder it gave no word on is heard with its end.
    alle_.hoeren_gesperrt(it->second.wurzel);
    alle_.laeufe_.erase(it);
  }
  // The waiters are woken after the lock is released, so they can re-check `offen_gesperrt`
  // without blocking.
  alle_.geaendert();
}

void LaufendePruefungen::Pruefung::gesprochen(const fs::path& ordner) {
  {
    std::lock_guard l(alle_.mutex_);
    auto it = alle_.laeufe_.find(nummer_);
    // Once the check has ended, nothing is recorded, but the ears still hear the folder.
    if (it != alle_.laeufe_.end()) it->second.gesprochen.insert(normal(ordner));
    alle_.hoeren_gesperrt(normal(ordner));
  }
  alle_.geaendert();
}

std::shared_ptr<LaufendePruefungen::Pruefung> LaufendePruefungen::beginnen(const fs::path& wurzel) {
  std::lock_guard l(mutex_);
  // Numbers count up from 1 and are not handed out again, so a handle never finds another check's
  // entry.
  const std::uint64_t nummer = ++letzte_;
  laeufe_.emplace(nummer, Lauf{normal(wurzel), {}});
  // The constructor is private to this class, so `std::make_shared` can't reach it.
  return std::shared_ptr<Pruefung>(new Pruefung(*this, nummer));
}

std::optional<fs::path> LaufendePruefungen::offen_gesperrt(const std::vector<fs::path>& ordner) const {
  for (const fs::path& o : ordner) {
    // Empty entries are never reported open.
    if (o.empty()) continue;
    const fs::path n = normal(o);
    // Returns the caller's own spelling `o`, not the normal form.
    for (const auto& [nummer, lauf] : laeufe_)
      if (darin(lauf.wurzel, n) && !lauf.gesprochen.contains(n)) return o;
  }
  return std::nullopt;
}

std::optional<fs::path> LaufendePruefungen::offen(const std::vector<fs::path>& ordner) const {
  std::lock_guard l(mutex_);
  return offen_gesperrt(ordner);
}

std::optional<fs::path> LaufendePruefungen::abwarten(const std::vector<fs::path>& ordner, std::stop_token halt,
                                                     std::chrono::milliseconds hoechstens) const {
  std::unique_lock l(mutex_);
  // Returns on the predicate, on a stop or on timeout; the result is computed again under the
  // lock, so the caller gets what is still open in any of these cases.
  wechsel_.wait_for(l, halt, hoechstens, [&] { return !offen_gesperrt(ordner); });
  return offen_gesperrt(ordner);
}

void LaufendePruefungen::geaendert() { wechsel_.notify_all(); }

void LaufendePruefungen::hoeren_gesperrt(const fs::path& ordner) {
  // Duplicates are kept; the list grows until `vergessen`.
  for (auto& [nummer, gehoert] : ohren_) gehoert.push_back(ordner);
}

std::shared_ptr<LaufendePruefungen::Ohr> LaufendePruefungen::zuhoeren() const {
  std::lock_guard l(mutex_);
  const std::uint64_t nummer = ++letztes_ohr_;
  ohren_.emplace(nummer, std::vector<fs::path>{});
  return std::shared_ptr<Ohr>(new Ohr(*this, nummer));
}

LaufendePruefungen::Ohr::~Ohr() {
  std::lock_guard l(alle_.mutex_);
  // Erased under the lock, so no later `hoeren_gesperrt` writes into it.
  alle_.ohren_.erase(nummer_);
}

bool LaufendePruefungen::Ohr::gehoert(const std::vector<fs::path>& ordner) const {
  std::lock_guard l(alle_.mutex_);
  auto it = alle_.ohren_.find(nummer_);
  if (it == alle_.ohren_.end()) return false;
  for (const fs::path& o : ordner) {
    if (o.empty()) continue;
    const fs::path n = normal(o);
    // Overlap in either direction: a word on the root "/v" covers the card "/v/c1", and a word on
    // "/v/c1/x" counts for "/v/c1".
    for (const fs::path& wort : it->second)
      if (darin(wort, n) || darin(n, wort)) return true;
  }
  return false;
}

void LaufendePruefungen::Ohr::vergessen() {
  std::lock_guard l(alle_.mutex_);
  // Clears the list but keeps the entry, so the ear goes on listening.
  if (auto it = alle_.ohren_.find(nummer_); it != alle_.ohren_.end()) it->second.clear();
}

}  // namespace ovrel
