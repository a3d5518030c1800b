// The updater: asks the update feed whether a newer release is published and
// downloads its package, verified against the maker's minisign key before
// anyone may install it. Nothing is remembered between calls.
//
// All requests go through http_senden (https only, certificates checked). An
// Updater is immutable once built; its calls are safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dateien.h"
#include "platform/http.h"
#include "update/installieren.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/version.h"

namespace ovrel {

struct UpdaterEinstellungen {
  std::string endpunkt;    // the https address of the manifest
  std::string public_key;  // Base64 of the minisign public key file
};

class Updater {
 public:
  // Fails without an endpoint, with a public key that is not a minisign key,
  // or with a running version that is not a semantic version.
  static std::expected<Updater, std::string> bauen(const UpdaterEinstellungen& einstellungen,
                                                   std::string_view laufende_version);

  // The newer release the feed offers, or std::nullopt. Any failure to fetch
  // or read the manifest gives a one-line text.
  std::expected<std::optional<Release>, std::string> pruefen() const;

  // The package of `release`, written as it arrives into a temporary file
  // beside `programm` (see installieren.h) and verified against the public
  // key while it comes: memory stays flat whatever the server sends, and its
  // size is held to the manifest's while receiving. A status outside 200–299
  // fails with "Download request failed with status: {code} {reason}"; a
  // package that does not verify, or whose signed trusted comment names
  // another version than the release's, is never given out, and its file is
  // gone again. `programm` itself is not touched.
  std::expected<ProgrammErsatz, std::string> herunterladen(const Release& release, Dateisystem& ablage,
                                                           const std::filesystem::path& programm) const;

 private:
  Updater(std::string endpunkt, MinisignSchluessel schluessel, Version laufend)
      : endpunkt_(std::move(endpunkt)), schluessel_(schluessel), laufend_(std::move(laufend)) {}

  std::string endpunkt_;
  MinisignSchluessel schluessel_;
  Version laufend_;
};

}  // namespace ovrel
