/*
 * Reads, writes and read-modify-writes the stored account record. A read accepts either a JSON
 * object keyed by the eight names below or a JSON array of eight values in the same order. A key
 * named twice, a value of the wrong kind or any missing key gives no record. A write always
 * produces the object form through konto_text and hands it to geheim_speichern. konto_aendern
 * joins the two under the process-wide lock from konto_sperre.
 */
#include "frameio/konto.h"

#include <array>
#include <limits>
#include <string_view>

#include "base/json_schreiben.h"
#include "base/json_wert.h"
#include "platform/dateien.h"
#include "platform/geheime_datei.h"

namespace ovrel {
namespace {

// A name's index is its field's position everywhere: textfeld maps it to a member, aus_feld reads
// array element i as field i, and konto_text writes in this order. Index 2 (laeuft_ab) is the only
// number.
constexpr std::array<std::string_view, 8> schluessel_namen = {
    "access_token", "refresh_token", "laeuft_ab",    "name",
    "account_id",   "projekt_id",    "projekt_name", "root_folder_id"};

// Gives nullptr for index 2, which feld_setzen then treats as the expiry.
std::string* textfeld(Konto& k, std::size_t i) {
  switch (i) {
    case 0: return &k.access_token;
    case 1: return &k.refresh_token;
    case 3: return &k.name;
    case 4: return &k.account_id;
    case 5: return &k.projekt_id;
    case 6: return &k.projekt_name;
    case 7: return &k.root_folder_id;
    default: return nullptr;
  }
}

// Text fields take only JSON text. The expiry takes a negative integer or a natural number up to
// INT64_MAX; 9223372036854775808 does not fit and fails the whole read. Any other kind returns
// false.
bool feld_setzen(Konto& k, std::size_t i, const JsonWert& wert) {
  if (std::string* ziel = textfeld(k, i)) {
    if (wert.art != JsonWert::Art::Text) return false;
    *ziel = wert.text;
    return true;
  }
  if (wert.art == JsonWert::Art::Negativ) {
    k.laeuft_ab = wert.negativ;
    return true;
  }
  if (wert.art == JsonWert::Art::Natuerlich &&
      wert.natuerlich <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    k.laeuft_ab = static_cast<std::int64_t>(wert.natuerlich);
    return true;
  }
  return false;
}

// Keys that are not among the eight are skipped. kinder[m] is the value of schluessel[m].
std::optional<Konto> aus_objekt(const JsonWert& wert) {
  Konto k;
  std::array<bool, 8> gesehen{};
  for (std::size_t m = 0; m < wert.schluessel.size(); ++m) {
    for (std::size_t i = 0; i < schluessel_namen.size(); ++i) {
      if (wert.schluessel[m] != schluessel_namen[i]) continue;
      if (gesehen[i] || !feld_setzen(k, i, wert.kinder[m])) return std::nullopt;
      gesehen[i] = true;
    }
  }
  for (bool g : gesehen)
    if (!g) return std::nullopt;
  return k;
}

// Taken by position, so a nine-element array fails even when its first eight elements are valid.
std::optional<Konto> aus_feld(const JsonWert& wert) {
  if (wert.kinder.size() != schluessel_namen.size()) return std::nullopt;
  Konto k;
  for (std::size_t i = 0; i < wert.kinder.size(); ++i)
    if (!feld_setzen(k, i, wert.kinder[i])) return std::nullopt;
  return k;
}

}  // namespace

std::optional<Konto> konto_lesen(const std::filesystem::path& datei) {
  auto text = system_dateisystem().lesen(datei);
  if (!text) return std::nullopt;
  auto wert = json_parsen(*text);  // refuses invalid UTF-8 and trailing content
  if (!wert) return std::nullopt;
  if (wert->art == JsonWert::Art::Objekt) return aus_objekt(*wert);
  if (wert->art == JsonWert::Art::Feld) return aus_feld(*wert);
  return std::nullopt;
}

// The expiry is written unquoted, as a decimal number. Every other value and every key goes
// through json_textform.
std::string konto_text(const Konto& k) {
  const std::string zeit = std::to_string(k.laeuft_ab);
  const std::array<std::string, 8> werte = {
      json_textform(k.access_token), json_textform(k.refresh_token), zeit,
      json_textform(k.name),         json_textform(k.account_id),    json_textform(k.projekt_id),
      json_textform(k.projekt_name), json_textform(k.root_folder_id)};
  std::string aus = "{\n";
  for (std::size_t i = 0; i < werte.size(); ++i) {
    aus += "  " + json_textform(schluessel_namen[i]) + ": " + werte[i];
    // Only the eighth member lacks a comma; the closing brace follows with no line break after it.
    aus += i + 1 < werte.size() ? ",\n" : "\n";
  }
  aus += "}";
  return aus;
}

std::expected<void, std::string> konto_schreiben(const Konto& konto, const std::filesystem::path& datei) {
  return geheim_speichern(datei, konto_text(konto));
}

// A function-local static, so the whole process shares one mutex, built on the first call.
std::mutex& konto_sperre() {
  static std::mutex sperre;
  return sperre;
}

std::expected<Konto, std::string> konto_aendern(const std::filesystem::path& datei,
                                                const std::function<bool(Konto&)>& aendern) {
  // The lock covers the read, the callback and the write. `aendern` must not call konto_aendern,
  // which would lock this non-recursive mutex a second time.
  std::lock_guard sperre(konto_sperre());
  auto konto = konto_lesen(datei);
  if (!konto) return std::unexpected(std::string(nicht_verbunden));
  // Nothing is written, and the record goes back as `aendern` left it.
  if (!aendern(*konto)) return std::move(*konto);
  // The write's error text is passed on unchanged.
  if (auto geschrieben = konto_schreiben(*konto, datei); !geschrieben) return std::unexpected(geschrieben.error());
  return std::move(*konto);
}

}  // namespace ovrel
