#include "app/laufende_pruefungen.h"

#include <algorithm>

namespace ovrel {
namespace {

namespace fs = std::filesystem;

fs::path normal(const fs::path& pfad) {
  fs::path p = pfad.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// `ordner` is `wurzel` or lies below it, component by component.
bool darin(const fs::path& wurzel, const fs::path& ordner) {
  auto [w, o] = std::ranges::mismatch(wurzel, ordner);
  return w == wurzel.end();
}

}  // namespace

LaufendePruefungen::Pruefung::~Pruefung() { beenden(); }

void LaufendePruefungen::Pruefung::beenden() {
  {
    std::lock_guard l(alle_.mutex_);
    alle_.laeufe_.erase(nummer_);
  }
  alle_.geaendert();
}

void LaufendePruefungen::Pruefung::gesprochen(const fs::path& ordner) {
  {
    std::lock_guard l(alle_.mutex_);
    auto it = alle_.laeufe_.find(nummer_);
    if (it != alle_.laeufe_.end()) it->second.gesprochen.insert(normal(ordner));
  }
  alle_.geaendert();
}

std::shared_ptr<LaufendePruefungen::Pruefung> LaufendePruefungen::beginnen(const fs::path& wurzel) {
  std::lock_guard l(mutex_);
  const std::uint64_t nummer = ++letzte_;
  laeufe_.emplace(nummer, Lauf{normal(wurzel), {}});
  return std::shared_ptr<Pruefung>(new Pruefung(*this, nummer));
}

std::optional<fs::path> LaufendePruefungen::offen_gesperrt(const std::vector<fs::path>& ordner) const {
  for (const fs::path& o : ordner) {
    if (o.empty()) continue;
    const fs::path n = normal(o);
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
  wechsel_.wait_for(l, halt, hoechstens, [&] { return !offen_gesperrt(ordner); });
  return offen_gesperrt(ordner);
}

void LaufendePruefungen::geaendert() { wechsel_.notify_all(); }

}  // namespace ovrel
