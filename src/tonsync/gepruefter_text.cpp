#include "tonsync/gepruefter_text.h"

#include <fmt/format.h>
#include <xxhash.h>

namespace ovrel {
namespace {

constexpr std::string_view vorn = R"({"xxh3":")", mitte = R"(","inhalt":)", hinten = "}";
constexpr std::size_t ziffern = 16;

std::string summe(std::string_view text) { return fmt::format("{:016x}", XXH3_64bits(text.data(), text.size())); }

}  // namespace

std::string mit_pruefsumme(std::string_view text) {
  return fmt::format("{}{}{}{}{}", vorn, summe(text), mitte, text, hinten);
}

std::optional<std::string_view> pruefsumme_pruefen(std::string_view datei) {
  const std::size_t kopf = vorn.size() + ziffern + mitte.size();
  if (datei.size() < kopf + hinten.size() || !datei.starts_with(vorn) || !datei.ends_with(hinten) ||
      datei.substr(vorn.size() + ziffern, mitte.size()) != mitte)
    return std::nullopt;
  auto text = datei.substr(kopf, datei.size() - kopf - hinten.size());
  if (datei.substr(vorn.size(), ziffern) != summe(text)) return std::nullopt;
  return text;
}

}  // namespace ovrel
