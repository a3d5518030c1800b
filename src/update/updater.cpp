/*
 * Builds an Updater from its settings, fetches and reads the manifest, and downloads a release's
 * package while verifying it. `bauen` decodes the Base64 key file, reads the minisign key and
 * parses the running version. `pruefen` sends a size-bounded GET and hands the body to
 * `manifest_lesen` with this machine's platform key. `herunterladen` starts the signature check
 * before any network or file work, clears leftovers, and streams each piece into both digest and
 * file. The file is given out only after status, signature and signed version all pass.
 */
#include "update/updater.h"

#include <fmt/format.h>

#include <chrono>

#include "base/base64.h"
#include "update/http_status.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;

// The manifest request may take 30 seconds and the package 15 minutes; both follow at most 5
// redirects.
constexpr auto manifest_zeitlimit = 30s;
constexpr auto paket_zeitlimit = 15min;
constexpr long weiterleitungen = 5;

// "ovrel 0.58.0" of a trusted comment "ovrel 0.58.0" or "ovrel 0.58.0\t…":
// the version, or "" when the comment names none.
std::string signierte_version(std::string_view vertraut) {
  constexpr std::string_view kopf = "ovrel ";
  if (!vertraut.starts_with(kopf)) return {};
  vertraut.remove_prefix(kopf.size());
  // Without a tab, find gives npos and substr takes the rest, so "ovrel 0.58.0\tx" and "ovrel
  // 0.58.0" both give "0.58.0".
  return std::string(vertraut.substr(0, vertraut.find('\t')));
}

}  // namespace

std::expected<Updater, std::string> Updater::bauen(const UpdaterEinstellungen& einstellungen,
                                                   std::string_view laufende_version) {
  if (einstellungen.endpunkt.empty()) return std::unexpected("The updater has no endpoint");
  // The setting holds the whole key file in Base64. Only after this decoding does
  // `minisign_schluessel_lesen` decode the key line inside it.
  auto datei = base64_lesen(einstellungen.public_key);
  if (!datei) return std::unexpected("The updater's public key is not a minisign public key");
  auto schluessel = minisign_schluessel_lesen(*datei);
  if (!schluessel) return std::unexpected(schluessel.error());
  auto laufend = version_lesen(laufende_version);
  if (!laufend) return std::unexpected(fmt::format("The running version {} is no semantic version", laufende_version));
  return Updater(einstellungen.endpunkt, *schluessel, std::move(*laufend));
}

std::expected<std::optional<Release>, std::string> Updater::pruefen() const {
  // The response body is bounded by manifest_antwort_grenze.
  HttpAnfrage anfrage{"GET", endpunkt_, {{"Accept", "application/json"}}, {}, manifest_zeitlimit, weiterleitungen};
  anfrage.antwort_grenze = manifest_antwort_grenze;
  auto antwort = http_senden(anfrage);
  if (!antwort) return std::unexpected(fmt::format("Could not check for updates: {}", antwort.error().text));
  // Only 2xx counts as success; any other status becomes a message naming it.
  if (antwort->status < 200 || antwort->status > 299)
    return std::unexpected(fmt::format("Could not check for updates: the server answered {}",
                                       http_status_text(antwort->status)));
  return manifest_lesen(antwort->koerper, laufend_, update_plattform());
}

std::expected<ProgrammErsatz, std::string> Updater::herunterladen(const Release& release, Dateisystem& ablage,
                                                                  const std::filesystem::path& programm) const {
  auto signatur = base64_lesen(release.signatur);
  if (!signatur) return std::unexpected("The update's signature can't be read");
  // Started first, so a legacy signature or one from another key fails before any leftovers are
  // removed, any file is created or any request is sent.
  auto pruefung = MinisignPruefung::beginnen(*signatur, schluessel_);
  if (!pruefung) return std::unexpected(pruefung.error());
  // What earlier downloads left when they were cut off goes first.
  update_reste_entfernen(ablage, programm);
  auto ersatz = ProgrammErsatz::anlegen(ablage, programm);
  if (!ersatz) return std::unexpected(fmt::format("Could not download the update: {}", ersatz.error()));

  HttpAnfrage anfrage{"GET", release.url, {{"Accept", "application/octet-stream"}}, {}, paket_zeitlimit,
                      weiterleitungen};
  // The body is limited to the manifest's "size", or to paket_grenze when the manifest gave none.
  anfrage.antwort_grenze = release.groesse;
  // Each piece goes to the digest before the file, and the write result is what the callback
  // returns to http_senden.
  anfrage.ziel = [&](std::span<const char> stueck) {
    pruefung->weiter(stueck);
    return ersatz->schreiben(stueck);
  };
  auto antwort = http_senden(anfrage);
  if (!antwort) return std::unexpected(fmt::format("Could not download the update: {}", antwort.error().text));
  if (antwort->status < 200 || antwort->status > 299)
    return std::unexpected(fmt::format("Download request failed with status: {}", http_status_text(antwort->status)));
  // The signature is verified only once the whole body has arrived and the status has been
  // accepted.
  auto vertraut = pruefung->ende();
  if (!vertraut) return std::unexpected(vertraut.error());
  // The manifest is not signed: a replayed older build would pass as the newer
  // release it names. The version counts only as the signature names it.
  if (auto version = signierte_version(*vertraut); version != release.version)
    return std::unexpected(version.empty()
                               ? std::string("The update's signature names no ovrel version – it was not installed")
                               : fmt::format("The update's signature is for ovrel {}, not {} – it was not installed",
                                             version, release.version));
  // Reached only when the signed version equals release.version character for character. A
  // manifest "v0.58.0" against a signed "0.58.0" is already refused above.
  return std::move(*ersatz);
}

}  // namespace ovrel
