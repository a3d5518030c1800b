/*
 * Stores a text inside a small JSON wrapper that carries the text's XXH3-64 as 16 hex digits. On
 * reading, the text is accepted only if both the wrapper and the checksum match exactly. Writes go
 * through a temporary file in the same folder.
 */
#include "tonsync/gepruefter_text.h"

#include <functional>
#include <thread>

#include <fmt/format.h>
#include <xxhash.h>

namespace ovrel {
namespace {

// The layout is {"xxh3":"<16 digits>","inhalt":<text>}, with the text placed unquoted and
// unescaped.
constexpr std::string_view vorn = R"({"xxh3":")", mitte = R"(","inhalt":)", hinten = "}";
constexpr std::size_t ziffern = 16;

std::string summe(std::string_view text) { return fmt::format("{:016x}", XXH3_64bits(text.data(), text.size())); }

}  // namespace

std::string mit_pruefsumme(std::string_view text) {
  return fmt::format("{}{}{}{}{}", vorn, summe(text), mitte, text, hinten);
}

std::optional<std::string_view> pruefsumme_pruefen(std::string_view datei) {
  const std::size_t kopf = vorn.size() + ziffern + mitte.size();
  // Checks only the fixed parts and the checksum, not whether the text is valid JSON. The digits
  // are compared as lowercase text, so uppercase digits fail.
  if (datei.size() < kopf + hinten.size() || !datei.starts_with(vorn) || !datei.ends_with(hinten) ||
      datei.substr(vorn.size() + ziffern, mitte.size()) != mitte)
    return std::nullopt;
  auto text = datei.substr(kopf, datei.size() - kopf - hinten.size());
  if (datei.substr(vorn.size(), ziffern) != summe(text)) return std::nullopt;
  return text;
}

std::optional<std::string> gepruefte_datei_lesen(Dateisystem& fs, const std::filesystem::path& datei) {
  auto bytes = fs.lesen(datei);
  if (!bytes) return std::nullopt;
  auto text = pruefsumme_pruefen(*bytes);
  if (!text) return std::nullopt;
  return std::string(*text);
}

void gepruefte_datei_schreiben(Dateisystem& fs, const std::filesystem::path& datei, std::string_view text) {
  if (!fs.ordner_anlegen(datei.parent_path())) return;
  // The temporary name holds the stem and a hash of the thread id, so threads of one process
  // writing the same file use different temporaries. A failed write is ignored, and a failed
  // folder creation returns before anything is written.
  auto temp = datei.parent_path() / fmt::format(".{}.{:x}.tmp", datei.stem().native(),
                                                std::hash<std::thread::id>{}(std::this_thread::get_id()));
  (void)durch_temp_ersetzen(fs, datei, temp, mit_pruefsumme(text));
}

}  // namespace ovrel
