#include "update/updater.h"

#include <fmt/format.h>

#include <chrono>

#include "base/base64.h"
#include "update/http_status.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

constexpr auto manifest_zeitlimit = 30s;
constexpr auto paket_zeitlimit = 15min;
constexpr long weiterleitungen = 5;

}  // namespace

std::expected<Updater, std::string> Updater::bauen(const UpdaterEinstellungen& einstellungen,
                                                   std::string_view laufende_version) {
  if (einstellungen.endpunkt.empty()) return std::unexpected("The updater has no endpoint");
  auto datei = base64_lesen(einstellungen.public_key);
  if (!datei) return std::unexpected("The updater's public key is not a minisign public key");
  auto schluessel = minisign_schluessel_lesen(*datei);
  if (!schluessel) return std::unexpected(schluessel.error());
  auto laufend = version_lesen(laufende_version);
  if (!laufend) return std::unexpected(fmt::format("The running version {} is no semantic version", laufende_version));
  return Updater(einstellungen.endpunkt, *schluessel, std::move(*laufend));
}

std::expected<std::optional<Release>, std::string> Updater::pruefen() const {
  auto antwort = http_senden({"GET", endpunkt_, {{"Accept", "application/json"}}, {}, manifest_zeitlimit, weiterleitungen});
  if (!antwort) return std::unexpected(fmt::format("Could not check for updates: {}", antwort.error().text));
  if (antwort->status < 200 || antwort->status > 299)
    return std::unexpected(fmt::format("Could not check for updates: the server answered {}",
                                       http_status_text(antwort->status)));
  return manifest_lesen(antwort->koerper, laufend_, update_plattform());
}

std::expected<std::string, std::string> Updater::herunterladen(const Release& release) const {
  auto antwort =
      http_senden({"GET", release.url, {{"Accept", "application/octet-stream"}}, {}, paket_zeitlimit, weiterleitungen});
  if (!antwort) return std::unexpected(fmt::format("Could not download the update: {}", antwort.error().text));
  if (antwort->status < 200 || antwort->status > 299)
    return std::unexpected(fmt::format("Download request failed with status: {}", http_status_text(antwort->status)));
  auto signatur = base64_lesen(release.signatur);
  if (!signatur) return std::unexpected("The update's signature can't be read");
  if (auto geprueft = minisign_pruefen(antwort->koerper, *signatur, schluessel_); !geprueft)
    return std::unexpected(geprueft.error());
  return std::move(antwort->koerper);
}

}  // namespace ovrel
