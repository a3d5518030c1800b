// Ejecting a card once it is verified.
//
// `laufwerk_auswerfen` makes up to six attempts two seconds apart, so that a
// volume that is briefly busy (an indexer, a preview) still gets ejected.
// Every failed attempt leaves one line on standard error. Runs on the
// calling thread and shares no state; two cards may be ejected at once.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace ovrel {

// The system side of an eject, replaceable in tests.
struct AuswurfUmgebung {
  std::function<bool(const std::filesystem::path&)> ist_laufwerk;  // a listed drive root
  std::function<bool(const std::filesystem::path&)> eingehaengt;   // in the mount table
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> auswerfen;  // one attempt
  std::function<void(std::chrono::milliseconds)> warten;
};

// The real drive list, mount table, eject and clock.
AuswurfUmgebung system_auswurf();

// Ejects the card mounted at `pfad`: success, or the last attempt's error.
// A path that is not a listed drive root fails every attempt with
// "{} is not a drive"; a card that leaves the mount table after a failed
// attempt counts as ejected.
std::expected<void, std::string> laufwerk_auswerfen(const std::filesystem::path& pfad);
std::expected<void, std::string> laufwerk_auswerfen(const std::filesystem::path& pfad,
                                                    const AuswurfUmgebung& umgebung);

}  // namespace ovrel
