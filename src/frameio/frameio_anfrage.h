// Requests to the Frame.io API: the access record of one command or job, the
// prepared bearer request, GET/POST with the reply read as JSON, the one-line
// error text of a failed request, and the token refresh at the identity
// service. Error texts never hold a token or a header.
//
// All calls block their caller; they are thread-safe. Token renewals run one
// at a time in the process; each writes only the token fields of
// frameio.json through konto_aendern, and no lock on the file is held while
// its request runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "base/json_wert.h"
#include "frameio/konto.h"
#include "platform/http.h"

namespace ovrel {

// The two services and the program's OAuth client. Tests point them at 127.0.0.1.
struct FrameioDienste {
  std::string api_basis;       // e.g. "https://api.frame.io/v4"
  std::string token_adresse;   // e.g. "https://ims-na1.adobelogin.com/ims/token/v3"
  std::string client_id;
};

const FrameioDienste& frameio_dienste_standard();

struct FrameioZugang {
  std::string basis;
  std::string token;
};

FrameioZugang frameio_basis(const std::string& access_token,
                            const FrameioDienste& dienste = frameio_dienste_standard());

// `pfad` starts with "/" and is appended to the base unchanged.
HttpAnfrage frameio_anfrage(const FrameioZugang& zugang, const std::string& methode, const std::string& pfad);

// "Frame.io: {}" for a transport failure; "Frame.io {status}: {first 200 characters of the body}".
std::string frameio_fehler(const std::expected<HttpAntwort, HttpFehler>& antwort);
// Whether an API status is a success (2xx); every other answer is an error.
bool frameio_erfolg(long status);

// Sends a prepared request and reads the reply as JSON under the API's rules.
std::expected<JsonWert, std::string> frameio_senden(const HttpAnfrage& anfrage);

std::expected<JsonWert, std::string> frameio_get(const FrameioZugang& zugang, const std::string& pfad);
std::expected<JsonWert, std::string> frameio_post(const FrameioZugang& zugang, const std::string& pfad,
                                                  const std::string& koerper_json);

// The first `zeichen` Unicode characters of `text` (whole characters only).
std::string zeichen_kappen(const std::string& text, std::size_t zeichen);

// Unix seconds now; tests replace it.
using Uhr = std::function<std::int64_t()>;
std::int64_t unix_jetzt();

// When a token renewed at `jetzt` with `lebensdauer` seconds counts as
// expired: a minute early, saturated at the ends of the 64-bit range.
std::int64_t ablauf(std::int64_t jetzt, std::int64_t lebensdauer);

// Renews the access token when it is due and writes the renewed tokens. Due
// or not is judged again on the file's tokens once earlier renewals are done
// (they may have renewed it, spending the refresh token `konto` holds); the
// request then goes out with the file's refresh token. Afterwards `konto` is
// the record the file holds, with any project chosen meanwhile. A file
// without an account gives "Not connected to Frame.io" and is not made
// again. A token holding a line break or control character is refused, and
// a record that can't be saved fails the renewal; either way the file stays
// as it was.
std::expected<void, std::string> token_erneuern(Konto& konto, const std::filesystem::path& datei,
                                                const FrameioDienste& dienste = frameio_dienste_standard(),
                                                const Uhr& uhr = unix_jetzt);

// Under konto_sperre(): reads the account, refuses one that is not connected
// ("Not connected to Frame.io"), renews its token when due.
std::expected<Konto, std::string> konto_bereit(const std::filesystem::path& datei,
                                               const FrameioDienste& dienste = frameio_dienste_standard(),
                                               const Uhr& uhr = unix_jetzt);

}  // namespace ovrel
