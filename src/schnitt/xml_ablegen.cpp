/*
 * Stores an XML text under its final name without ever exposing a partly written file. It checks
 * that the name is a single component, creates the folder, writes a randomly named temporary file
 * there and renames it over the target. Every failure comes back as text naming the path and the
 * system error.
 */
#include "schnitt/xml_ablegen.h"

#include <random>

#include <fmt/format.h>

#include "base/pfad_text.h"
#include "base/utf8.h"
#include "ordner/dateiname.h"

namespace ovrel {

std::string xml_namensteil(std::string_view text) { return zeichen_ersetzen(leerraum_trimmen(text)); }

std::expected<std::filesystem::path, std::string> xml_ablegen(Dateisystem& ablage, const std::filesystem::path& ordner,
                                                              std::string_view dateiname, std::string_view inhalt) {
  std::filesystem::path name(dateiname);
  auto ziel = ordner / name;
  // Checked before the disk is touched, so a name such as "a/b.xml" or ".." never leads to a
  // write.
  if (dateiname.empty() || name.has_parent_path() || name == "." || name == "..")
    return std::unexpected(fmt::format("{}: not a file name inside {}", ziel.string(), ordner.string()));

  if (auto ok = ablage.ordner_anlegen(ordner); !ok) return std::unexpected(pfad_fehler(ordner, ok.error()));

  std::random_device zufall;
  std::filesystem::path temp;
  // It starts as file_exists so the loop runs at least once. Only a name clash retries, up to 8
  // names; any other error ends the loop at once.
  std::expected<void, std::error_code> geschrieben = std::unexpected(std::make_error_code(std::errc::file_exists));
  for (int versuch = 0; versuch < 8 && !geschrieben && geschrieben.error() == std::errc::file_exists; ++versuch) {
    temp = ordner / fmt::format(".ovrel-xml-{:08x}{:08x}.tmp", zufall(), zufall());
    geschrieben = ablage.neu_schreiben(temp, inhalt);
  }
  if (!geschrieben) return std::unexpected(pfad_fehler(temp, geschrieben.error()));

  auto umbenannt = ablage.ersetzen(temp, ziel);
  if (!umbenannt) {
    (void)ablage.entfernen(temp);
    return std::unexpected(pfad_fehler(ziel, umbenannt.error()));
  }
  (void)ablage.ordner_sichern(ordner);
  return ziel;
}

}  // namespace ovrel
