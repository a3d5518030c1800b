#include "offload/ziel_waechter.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "base/pfad_text.h"
#include "offload/namenskollision.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

// True when `pfad` is `ordner` or lies below it, component by component.
bool liegt_in(const fsys::path& ordner, const fsys::path& pfad) {
  auto o = ordner.lexically_normal();
  auto p = pfad.lexically_normal();
  auto [ende, _] = std::mismatch(o.begin(), o.end(), p.begin(), p.end());
  if (ende == o.end()) return true;
  // A trailing separator gives an empty last component.
  return std::next(ende) == o.end() && ende->empty();
}

// A card folder the copy can't begin in.
std::string oeffnen_text(const fsys::path& ordner, std::error_code fehler) {
  return fmt::format("Couldn't open the card folder {}: {}", pfad_text(ordner), fehler.message());
}

}  // namespace

std::string weg_text(const fsys::path& kartenordner) {
  return fmt::format("{} went away during the copy", pfad_text(kartenordner));
}

std::expected<void, std::string> ZielWaechter::beginnen(const std::vector<fsys::path>& kartenordner) {
  std::vector<Ziel> ziele;
  for (const auto& ordner : kartenordner) {
    auto st = innen().ziel_status(ordner);
    if (!st) return std::unexpected(oeffnen_text(ordner, st.error()));
    if (st->art != fsys::file_type::directory)
      return std::unexpected(oeffnen_text(ordner, std::make_error_code(std::errc::not_a_directory)));
    ziele.push_back({ordner, st->geraet});
  }
  std::lock_guard lock(mutex_);
  ziele_ = std::move(ziele);
  return {};
}

bool ZielWaechter::da(const Ziel& z) {
  auto st = innen().ziel_status(z.ordner);
  return st && st->art == fsys::file_type::directory && st->geraet == z.geraet;
}

std::optional<std::string> ZielWaechter::pruefen() {
  for (const Ziel& z : ziele_)
    if (!da(z)) return weg_text(z.ordner);
  return std::nullopt;
}

void ZielWaechter::verifiziert(const fsys::path& kopie) {
  auto st = innen().status(kopie);
  if (!st) return;
  std::lock_guard lock(mutex_);
  verifiziert_.emplace(std::pair{st->geraet, st->inode}, kopie);
  verifizierte_namen_.insert(kopie.lexically_normal());
}

std::optional<std::string> ZielWaechter::verweigerung() {
  std::lock_guard lock(mutex_);
  return verweigerung_;
}

std::vector<std::uint64_t> ZielWaechter::geraete() const {
  std::vector<std::uint64_t> aus;
  for (const Ziel& z : ziele_) aus.push_back(z.geraet);
  return aus;
}

const ZielWaechter::Ziel* ZielWaechter::ziel_von(const fsys::path& pfad) const {
  for (const Ziel& z : ziele_)
    if (liegt_in(z.ordner, pfad)) return &z;
  return nullptr;
}

bool ZielWaechter::vergessen() {
  std::lock_guard lock(mutex_);
  bool hatte = !angelegt_.empty();
  angelegt_.clear();
  return hatte;
}

std::unexpected<std::error_code> ZielWaechter::verweigern(std::string text, std::errc code) {
  std::lock_guard lock(mutex_);
  verweigerung_ = std::move(text);
  return std::unexpected(std::make_error_code(code));
}

std::expected<void, std::error_code> ZielWaechter::ordner_anlegen(const fsys::path& ordner) {
  const Ziel* z = ziel_von(ordner);
  if (!z) return innen().ordner_anlegen(ordner);
  if (!da(*z)) return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  // A folder made (or found) in this run is not made again for each file in it.
  const fsys::path normal = ordner.lexically_normal();
  {
    std::lock_guard lock(mutex_);
    if (angelegt_.contains(normal)) return {};
  }
  // One level at a time below the card folder, never the card folder itself
  // nor anything above it: a card folder gone with its drive makes the
  // first level fail. A level that lands on another file system all the
  // same (a card folder of the same name left in the bare mount folder) is
  // taken away again.
  fsys::path stufe = z->ordner;
  for (const auto& teil : normal.lexically_relative(z->ordner.lexically_normal())) {
    if (teil.empty() || teil == ".") continue;
    stufe /= teil;
    auto ok = innen().ordner_neu_anlegen(stufe);
    if (!ok && ok.error() != std::errc::file_exists) return ok;
    if (!ok && !ist_ordner(innen(), stufe)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    auto st = innen().status(stufe);
    if (st && st->geraet != z->geraet) {
      if (ok) (void)innen().ordner_entfernen(stufe);
      return verweigern(weg_text(z->ordner), std::errc::no_such_device);
    }
  }
  std::lock_guard lock(mutex_);
  angelegt_.insert(normal);
  return {};
}

std::expected<void, std::error_code> ZielWaechter::ordner_neu_anlegen(const fsys::path& ordner) {
  const Ziel* z = ziel_von(ordner);
  if (!z) return innen().ordner_neu_anlegen(ordner);
  if (!da(*z)) return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  if (auto ok = innen().ordner_neu_anlegen(ordner); !ok) return ok;
  auto st = innen().status(ordner);
  if (st && st->geraet != z->geraet) {
    (void)innen().ordner_entfernen(ordner);
    return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  }
  return {};
}

// Neither is part of a copy; in a card folder that went away they are refused
// as everything else is.
std::expected<void, std::error_code> ZielWaechter::ordner_entfernen(const fsys::path& ordner) {
  const Ziel* z = ziel_von(ordner);
  if (z && !da(*z)) return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  return innen().ordner_entfernen(ordner);
}

std::expected<void, std::error_code> ZielWaechter::verknuepfen(const fsys::path& von, const fsys::path& nach) {
  const Ziel* z = ziel_von(nach);
  if (z && !da(*z)) return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  return innen().verknuepfen(von, nach);
}

std::expected<std::unique_ptr<SchreibDatei>, std::error_code> ZielWaechter::schreiben_oeffnen(const fsys::path& pfad,
                                                                                             Anlegen art) {
  const Ziel* z = ziel_von(pfad);
  if (!z) return innen().schreiben_oeffnen(pfad, art);
  if (!da(*z)) return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  // Opening may truncate: a second name of a verified copy is refused before.
  if (auto st = innen().status(pfad)) {
    std::optional<fsys::path> frueher;
    {
      std::lock_guard lock(mutex_);
      if (auto it = verifiziert_.find({st->geraet, st->inode}); it != verifiziert_.end()) frueher = it->second;
    }
    // A drive that ignores case may give each spelling its own inode number;
    // its folder list tells under which name the file really is.
    // So may a folder above it: the name then reaches a file of another folder.
    std::optional<fsys::path> anders;
    if (!frueher)
      if ((anders = anders_benannt(innen(), z->ordner, pfad))) {
        std::lock_guard lock(mutex_);
        if (verifizierte_namen_.contains(anders->lexically_normal())) frueher = anders;
      }
    if (frueher)
      return verweigern(fmt::format("{} is the same file as {}, copied and verified already – the destination "
                                    "doesn't tell the two names apart",
                                    pfad_text(pfad), pfad_text(*frueher)),
                        std::errc::file_exists);
    if (anders)
      return verweigern(fmt::format("{} is the same file as {} – the destination doesn't tell the two names apart",
                                    pfad_text(pfad), pfad_text(*anders)),
                        std::errc::file_exists);
  }
  auto datei = innen().schreiben_oeffnen(pfad, art);
  if (!datei && datei.error() == std::errc::no_such_file_or_directory && vergessen()) {
    // A folder made earlier in the run was removed meanwhile: it is made
    // again, as it was before the first file in it.
    if (auto ok = ordner_anlegen(ordner_von(pfad)); !ok) return std::unexpected(ok.error());
    datei = innen().schreiben_oeffnen(pfad, art);
  }
  if (!datei) return datei;
  auto st = innen().status(pfad);
  if (!st || st->geraet != z->geraet) return verweigern(weg_text(z->ordner), std::errc::no_such_device);
  return datei;
}

}  // namespace ovrel
