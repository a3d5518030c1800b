/*
 * Parses and checks the update feed's JSON manifest and picks this machine's package from it.
 * `manifest_lesen` parses without exceptions and checks the version before anything else, so a
 * release that is not newer succeeds as an empty optional before any other member is required.
 * Only a newer release needs its notes, and the url, signature and optional size of the package
 * under `plattform`, copied into a Release. `update_plattform` fixes that platform key at compile
 * time from the target architecture macros.
 */
#include "update/manifest.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ovrel {
namespace {

std::string unlesbar(std::string_view was) { return fmt::format("The update information can't be read: {}", was); }

// A member that is missing and a member that is not a string both give nullptr, so callers handle
// the two cases alike.
const nlohmann::json* text_member(const nlohmann::json& objekt, const char* name) {
  auto it = objekt.find(name);
  return it != objekt.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::string_view update_plattform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
#error "unknown machine architecture for the update feed"
#endif
}

std::expected<std::optional<Release>, std::string> manifest_lesen(std::string_view json, const Version& laufend,
                                                                   std::string_view plattform) {
  // With exceptions turned off, malformed input becomes a discarded value instead of throwing; the
  // next line tests for it.
  auto wurzel = nlohmann::json::parse(json, nullptr, false);
  if (wurzel.is_discarded() || !wurzel.is_object()) return std::unexpected(unlesbar("it is no JSON object"));
  auto* version_text = text_member(wurzel, "version");
  auto version = version_text ? version_lesen(version_text->get_ref<const std::string&>()) : std::nullopt;
  if (!version) return std::unexpected(unlesbar("no valid \"version\""));
  // For example, a manifest "0.58.0" checked against a running 0.58.0 gives an empty optional even
  // when "platforms" is absent.
  if (!neuer_als(*version, laufend)) return std::optional<Release>();

  Release r;
  // Keeps the manifest's exact spelling (for example "v0.58.0"), because this text is later
  // matched against the version the signature names.
  r.version = version_text->get<std::string>();
  // A "notes" set to null counts as absent.
  if (auto it = wurzel.find("notes"); it != wurzel.end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(unlesbar("\"notes\" is no text"));
    r.notes = it->get<std::string>();
  }
  auto plattformen = wurzel.find("platforms");
  if (plattformen == wurzel.end() || !plattformen->is_object()) return std::unexpected(unlesbar("no \"platforms\""));
  auto paket = plattformen->find(std::string(plattform));
  if (paket == plattformen->end() || !paket->is_object())
    return std::unexpected(fmt::format("The update {} has no package for this system ({})", r.version, plattform));
  auto* url = text_member(*paket, "url");
  auto* signatur = text_member(*paket, "signature");
  if (!url || !signatur) return std::unexpected(unlesbar(fmt::format("the package for {} lacks \"url\" or \"signature\"", plattform)));
  r.url = url->get<std::string>();
  r.signatur = signatur->get<std::string>();
  // Without "size", groesse keeps its default of paket_grenze. Negative or fractional sizes fail
  // is_number_unsigned, and a size exactly equal to paket_grenze is accepted.
  if (auto groesse = paket->find("size"); groesse != paket->end()) {
    if (!groesse->is_number_unsigned() || groesse->get<std::uint64_t>() > paket_grenze)
      return std::unexpected(unlesbar(fmt::format("the package size is no number up to {} bytes", paket_grenze)));
    r.groesse = groesse->get<std::uint64_t>();
  }
  return std::optional<Release>(std::move(r));
}

}  // namespace ovrel
