/*
 * Builds the production folder on the main destination and on each backup from the cleaned
 * production name. Card folders are joined below them only after two checks: the relative part
 * must hold plain names only, and resolved links must stay inside each destination. It also picks
 * a folder name that no destination already uses.
 */
#include "ordner/produktionsordner.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "ordner/dateiname.h"

namespace ovrel {
namespace {

}  // namespace

std::filesystem::path produktionsordner(const Config& c) {
  return c.dest_a / produktionsname_als_ordner(c.production);
}

std::vector<std::filesystem::path> sicherungsordner(const Config& c) {
  std::vector<std::filesystem::path> aus;
  std::string name = produktionsname_als_ordner(c.production);
  for (const auto& b : c.backups) aus.push_back(b / name);
  return aus;
}

std::vector<std::filesystem::path> alle_produktionsordner(const Config& c) {
  std::vector<std::filesystem::path> aus{produktionsordner(c)};
  for (auto& p : sicherungsordner(c)) aus.push_back(std::move(p));
  return aus;
}

bool ist_unterordner(const std::filesystem::path& ordner) {
  if (ordner.empty() || ordner.has_root_name() || ordner.has_root_directory()) return false;
  for (const auto& teil : ordner) {
    // An empty element comes from a trailing separator, as in "a/".
    if (teil.empty() || teil == "." || teil == "..") return false;
  }
  return true;
}

bool liegt_innerhalb(Dateisystem& fs, const std::filesystem::path& ziel, const std::filesystem::path& pfad) {
  auto basis = schwach_kanonisch(fs, ziel);
  auto aufgeloest = schwach_kanonisch(fs, pfad);
  auto relativ = aufgeloest.lexically_relative(basis);
  // lexically_relative is empty when no relative path exists, "." when both are the same folder,
  // and starts with ".." when pfad leaves ziel. For example, base /m/a with /m/b/x gives "../b/x",
  // hence false.
  return !relativ.empty() && relativ != "." && *relativ.begin() != "..";
}

std::expected<Kartenordner, std::string> kartenordner(const Config& c, const std::filesystem::path& ordner,
                                                     Dateisystem& fs) {
  if (!ist_unterordner(ordner)) {
    return std::unexpected(fmt::format("Folder {} lies outside the production folder", ordner.string()));
  }
  Kartenordner aus{produktionsordner(c) / ordner, {}};
  for (const auto& p : sicherungsordner(c)) aus.sicherungen.push_back(p / ordner);
  auto pruefen = [&fs](const std::filesystem::path& ziel,
                       const std::filesystem::path& pfad) -> std::optional<std::string> {
    if (liegt_innerhalb(fs, ziel, pfad)) return std::nullopt;
    return fmt::format("Folder {} lies outside {}", pfad.string(), ziel.string());
  };
  if (auto fehler = pruefen(c.dest_a, aus.haupt)) return std::unexpected(*fehler);
  for (std::size_t i = 0; i < aus.sicherungen.size(); ++i) {
    // c.backups[i] pairs with sicherungen[i] because both follow the order of backups.
    if (auto fehler = pruefen(c.backups[i], aus.sicherungen[i])) return std::unexpected(*fehler);
  }
  return aus;
}

std::string freier_ordnername(std::string_view name, const std::vector<std::filesystem::path>& produktionsordner,
                              Dateisystem& fs) {
  std::string basis = ordnername_saeubern(name);
  auto frei = [&](const std::string& kandidat) {
    for (const auto& p : produktionsordner) {
      if (fs.existiert(p / kandidat)) return false;
    }
    return true;
  };
  if (frei(basis)) return basis;
  // Counting goes on until some candidate is free in every production folder.
  for (std::uint64_t k = 2;; ++k) {
    std::string anhang = fmt::format(" {}", k);
    std::string kandidat = basis;
    // The base is shortened so that base plus suffix still fits in 255 bytes: a 255-byte base with
    // " 2" is first cut to 253.
    auf_laenge_kuerzen(kandidat, max_namenslaenge - anhang.size());
    kandidat += anhang;
    if (frei(kandidat)) return kandidat;
  }
}

}  // namespace ovrel
