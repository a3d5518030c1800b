#include "update/installieren.h"

#include <fmt/format.h>

#include <random>

#include "base/pfad_text.h"

namespace ovrel {
namespace {

constexpr int versuche = 5;

std::string fehler(const std::filesystem::path& pfad, std::error_code ec) {
  return fmt::format("The update could not be installed: {}", pfad_fehler(pfad, ec));
}

std::filesystem::path temp_name(const std::filesystem::path& programm) {
  static thread_local std::mt19937_64 zufall{std::random_device{}()};
  return ordner_von(programm) / fmt::format(".{}.update-{:016x}", programm.filename().string(), zufall());
}

// The old program's mode with execute permission for everyone who may read it.
std::filesystem::perms ausfuehrbar(const std::filesystem::path& programm) {
  using std::filesystem::perms;
  std::error_code ec;
  auto alt = std::filesystem::status(programm, ec).permissions();
  if (ec || alt == perms::unknown) return perms::owner_all | perms::group_read | perms::group_exec |
                                          perms::others_read | perms::others_exec;
  alt &= perms::all;
  alt |= perms::owner_exec;
  if ((alt & perms::group_read) != perms::none) alt |= perms::group_exec;
  if ((alt & perms::others_read) != perms::none) alt |= perms::others_exec;
  return alt;
}

}  // namespace

std::expected<void, std::string> programm_ersetzen(Dateisystem& ablage, const std::filesystem::path& programm,
                                                   std::string_view paket) {
  std::filesystem::path temp;
  for (int i = 0;; ++i) {
    temp = temp_name(programm);
    auto geschrieben = ablage.neu_schreiben(temp, paket);
    if (geschrieben) break;
    if (geschrieben.error() != std::errc::file_exists || i + 1 == versuche)
      return std::unexpected(fehler(temp, geschrieben.error()));
  }

  std::error_code ec;
  std::filesystem::permissions(temp, ausfuehrbar(programm), std::filesystem::perm_options::replace, ec);
  if (ec) {
    (void)ablage.entfernen(temp);
    return std::unexpected(fehler(temp, ec));
  }
  if (auto ersetzt = ablage.ersetzen(temp, programm); !ersetzt) {
    (void)ablage.entfernen(temp);
    return std::unexpected(fehler(programm, ersetzt.error()));
  }
  (void)ablage.ordner_sichern(ordner_von(programm));
  return {};
}

}  // namespace ovrel
