/*
 * Builds and sends the service's API requests and keeps the stored account's access token current.
 * `frameio_anfrage` joins the base address and path and adds the bearer header; `frameio_senden`
 * turns a transport failure or a non-2xx status into a message, cut to 200 characters, and
 * otherwise parses the body. `konto_bereit` reads the account under `konto_sperre`, then
 * `token_erneuern` renews it once the clock reaches `laeuft_ab`, one renewal at a time, after
 * reading the file again, and saves the new tokens only while the file still holds the refresh
 * token it spent.
 */
#include "frameio/frameio_anfrage.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <limits>
#include <mutex>
#include <optional>

namespace ovrel {
namespace {

constexpr std::chrono::seconds api_zeitlimit{60};
constexpr std::chrono::seconds token_zeitlimit{20};
// Characters, not bytes, of a response body kept in an error message.
constexpr std::size_t text_laenge = 200;

// application/x-www-form-urlencoded bytes.
std::string formular_kodieren(const std::string& text) {
  std::string aus;
  // Letters, digits and "*-._" pass, a space becomes '+', any other byte becomes '%' and two
  // upper-case hex digits: "a b/c" gives "a+b%2Fc".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      aus += static_cast<char>(c);
    } else if (c == ' ') {
      aus += '+';
    } else {
      // Room for '%', two hex digits and the terminating NUL.
      char puffer[4];
      std::snprintf(puffer, sizeof puffer, "%%%02X", c);
      aus += puffer;
    }
  }
  return aus;
}

std::expected<JsonWert, std::string> json_der_antwort(const std::string& koerper) {
  auto wert = json_parsen(koerper);
  if (!wert) return std::unexpected("Failed to read JSON: " + wert.error());
  return std::move(*wert);
}

// Linear search; with a duplicate key the first one wins; a non-object gives null.
const JsonWert* member(const JsonWert& objekt, std::string_view name) {
  if (objekt.art != JsonWert::Art::Objekt) return nullptr;
  for (std::size_t i = 0; i < objekt.schluessel.size(); ++i)
    if (objekt.schluessel[i] == name) return &objekt.kinder[i];
  return nullptr;
}

// A negative expires_in is taken as it is; a missing one, one of another type or one above the
// int64 range gives 3600 seconds.
std::int64_t lebensdauer(const JsonWert& antwort) {
  const JsonWert* e = member(antwort, "expires_in");
  if (e && e->art == JsonWert::Art::Negativ) return e->negativ;
  if (e && e->art == JsonWert::Art::Natuerlich &&
      e->natuerlich <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(e->natuerlich);
  return 3600;
}

}  // namespace

std::int64_t ablauf(std::int64_t jetzt, std::int64_t lebensdauer) {
  constexpr __int128 klein = std::numeric_limits<std::int64_t>::min();
  constexpr __int128 gross = std::numeric_limits<std::int64_t>::max();
  // Computed in 128 bits so the sum can't overflow, then clamped; 60 seconds are taken off so a
  // token is renewed early: now 1000 and lifetime 3600 give 4540.
  return static_cast<std::int64_t>(std::clamp(__int128{jetzt} + lebensdauer - 60, klein, gross));
}

const FrameioDienste& frameio_dienste_standard() {
  static const FrameioDienste dienste{"https://api.frame.io/v4", "https://ims-na1.adobelogin.com/ims/token/v3",
                                      "7b2f0c9e4d1a4e6f8a3b5c7d9e1f2a4b"};
  return dienste;
}

FrameioZugang frameio_basis(const std::string& access_token, const FrameioDienste& dienste) {
  return {dienste.api_basis, access_token};
}

HttpAnfrage frameio_anfrage(const FrameioZugang& zugang, const std::string& methode, const std::string& pfad) {
  HttpAnfrage a;
  a.methode = methode;
  a.adresse = zugang.basis + pfad;
  a.zeitlimit = api_zeitlimit;
  a.kopfzeilen.emplace_back("Authorization", "Bearer " + zugang.token);
  return a;
}

// Counts code points by skipping UTF-8 continuation bytes after each lead byte: "äb" capped at 1
// gives the two bytes of "ä"; 0 gives an empty string.
std::string zeichen_kappen(const std::string& text, std::size_t zeichen) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < zeichen; ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

bool frameio_erfolg(long status) { return status >= 200 && status <= 299; }

std::string frameio_fehler(const std::expected<HttpAntwort, HttpFehler>& antwort) {
  // A transport failure gives its own text; an HTTP failure gives the status and the start of the
  // body.
  if (!antwort) return "Frame.io: " + antwort.error().text;
  return "Frame.io " + std::to_string(antwort->status) + ": " + zeichen_kappen(antwort->koerper, text_laenge);
}

std::expected<JsonWert, std::string> frameio_senden(const HttpAnfrage& anfrage) {
  auto antwort = http_senden(anfrage);
  // Only a success carries the answer asked for: a redirection is not followed here.
  if (!antwort || !frameio_erfolg(antwort->status)) return std::unexpected(frameio_fehler(antwort));
  return json_der_antwort(antwort->koerper);
}

std::expected<JsonWert, std::string> frameio_get(const FrameioZugang& zugang, const std::string& pfad) {
  return frameio_senden(frameio_anfrage(zugang, "GET", pfad));
}

std::expected<JsonWert, std::string> frameio_post(const FrameioZugang& zugang, const std::string& pfad,
                                                  const std::string& koerper_json) {
  HttpAnfrage a = frameio_anfrage(zugang, "POST", pfad);
  a.kopfzeilen.emplace_back("Content-Type", "application/json");
  a.koerper = koerper_json;
  return frameio_senden(a);
}

std::int64_t unix_jetzt() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::expected<void, std::string> token_erneuern(Konto& konto, const std::filesystem::path& datei,
                                                const FrameioDienste& dienste, const Uhr& uhr) {
  // This check reads the caller's copy and takes no lock.
  if (uhr() < konto.laeuft_ab) return {};
  // Renewals run one at a time: a single-use refresh token is spent by the
  // first, and the next takes the tokens it saved.
  static std::mutex eine_zur_zeit;
  std::lock_guard erneuern(eine_zur_zeit);
  {
    std::lock_guard sperre(konto_sperre());
    // Reading again picks up tokens that another renewal saved while this one waited; a missing
    // file reports not connected.
    auto jetzt = konto_lesen(datei);
    if (!jetzt) return std::unexpected(std::string(nicht_verbunden));
    konto.access_token = jetzt->access_token;
    konto.refresh_token = jetzt->refresh_token;
    konto.laeuft_ab = jetzt->laeuft_ab;
  }
  // Another renewal may already have made the stored tokens current.
  if (uhr() < konto.laeuft_ab) return {};
  if (konto.refresh_token.empty()) return std::unexpected("Frame.io sign-in expired – please connect again");

  HttpAnfrage a;
  a.methode = "POST";
  a.adresse = dienste.token_adresse;
  a.zeitlimit = token_zeitlimit;
  a.kopfzeilen.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  a.koerper = "grant_type=refresh_token&client_id=" + formular_kodieren(dienste.client_id) +
              "&refresh_token=" + formular_kodieren(konto.refresh_token);
  auto antwort = http_senden(a);
  if (!antwort) return std::unexpected("Adobe sign-in: " + antwort.error().text);
  if (!frameio_erfolg(antwort->status))
    return std::unexpected("Adobe sign-in " + std::to_string(antwort->status) + ": " +
                           zeichen_kappen(antwort->koerper, text_laenge));
  auto wert = json_der_antwort(antwort->koerper);
  if (!wert) return std::unexpected(wert.error());
  Konto neu = konto;
  // A token absent from the answer, or not a text, keeps its old value, since `neu` starts as a
  // copy.
  for (auto [name, ziel] : {std::pair{"access_token", &neu.access_token}, {"refresh_token", &neu.refresh_token}}) {
    const JsonWert* t = member(*wert, name);
    if (!t || t->art != JsonWert::Art::Text) continue;
    // Tokens go into request headers; a line break there would add headers of the server's choosing.
    if (hat_steuerzeichen(t->text))
      return std::unexpected(std::string("Adobe sign-in: the new ") + name + " holds a line break or control character");
    *ziel = t->text;
  }
  // The clock is read again after the request has answered.
  neu.laeuft_ab = ablauf(uhr(), lebensdauer(*wert));

  // Only the tokens are replaced, in the file as it is now: a project chosen
  // meanwhile stays. A file whose refresh token is no longer the one spent
  // here holds a newer sign-in, which is kept.
  auto gespeichert = konto_aendern(datei, [&](Konto& k) {
    // The stored refresh token is compared with the one spent here; false leaves the file's tokens
    // as they are.
    if (k.refresh_token != konto.refresh_token) return false;
    k.access_token = neu.access_token;
    k.refresh_token = neu.refresh_token;
    k.laeuft_ab = neu.laeuft_ab;
    return true;
  });
  // The not-connected text is passed on unchanged so callers can recognise it.
  if (!gespeichert && gespeichert.error() == nicht_verbunden) return std::unexpected(gespeichert.error());
  if (!gespeichert)
    return std::unexpected("Frame.io: the renewed sign-in could not be saved: " + gespeichert.error());
  konto = std::move(*gespeichert);
  return {};
}

std::expected<Konto, std::string> konto_bereit(const std::filesystem::path& datei, const FrameioDienste& dienste,
                                               const Uhr& uhr) {
  std::optional<Konto> konto;
  {
    std::lock_guard sperre(konto_sperre());
    konto = konto_lesen(datei);
  }
  // An account without an access token counts as not connected.
  if (!konto || konto->access_token.empty()) return std::unexpected(std::string(nicht_verbunden));
  if (auto e = token_erneuern(*konto, datei, dienste, uhr); !e) return std::unexpected(e.error());
  return std::move(*konto);
}

}  // namespace ovrel
