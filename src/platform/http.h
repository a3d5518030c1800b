// One HTTP exchange, blocking, for the app's web peers (the companion relay,
// update checks, Frame.io). Every call opens its own connection and closes
// it: no cookies, no reuse, no retries, TLS peers verified. Redirections are
// followed only where a GET request allows them, one step at a time by this
// layer itself: each new address passes the same check as a given one (and
// never steps down from https to plain http), the hop limit counts every
// step, and an Authorization header never goes to another host.
//
// Web peers are not trusted:
// - An address is parsed first (libcurl's URL parser) and reached only when
//   it is https, or plain http to 127.0.0.1 (so tests can talk to a local
//   server while nothing leaves the machine unencrypted), and carries no
//   user name or password; what is parsed is what is reached.
// - A header name or value holding CR, LF or another control character is
//   refused before anything is sent.
// - A reply body is kept only up to the request's limit: a Content-Length
//   above it is refused before the body is read, and a body that grows past
//   it ends the exchange. A body nothing reads is dropped as it arrives. A
//   reply head is taken only up to 256 KiB (a longer one: "the server's
//   header is too long").
//
// Thread-safe: calls may overlap, each on its own connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrel {

// A body read piece by piece while it is sent: fills the front of `puffer`
// and returns how many bytes it wrote; an error text aborts the request.
using HttpQuelle = std::function<std::expected<std::size_t, std::string>(std::span<char> puffer)>;

// Where a reply body goes piece by piece as it arrives, in order, instead of
// into memory; an error text ends the exchange.
using HttpZiel = std::function<std::expected<void, std::string>(std::span<const char> stueck)>;

// Reply limits by kind: a web service's JSON, and the update feed's manifest.
inline constexpr std::uint64_t json_antwort_grenze = 4ull << 20;
inline constexpr std::uint64_t manifest_antwort_grenze = 256ull << 10;
inline constexpr std::size_t verworfen_behalten = 4096;

struct HttpAnfrage {
  std::string methode = "POST";  // "GET", "POST", "PATCH" or "PUT"
  std::string adresse;
  std::vector<std::pair<std::string, std::string>> kopfzeilen;  // sent in this order
  std::string koerper;  // sent as given with POST and PATCH
  std::chrono::milliseconds zeitlimit{15000};  // the whole exchange: connect, send, receive
  long weiterleitungen = 0;  // GET only: redirections followed at most (see above); more fail
  // PUT: the body, streamed from `quelle`, exactly `quelle_laenge` bytes
  // (never held whole in memory).
  HttpQuelle quelle;
  std::uint64_t quelle_laenge = 0;
  // The most reply-body bytes kept; a larger reply fails with Art::ZuGross.
  std::uint64_t antwort_grenze = json_antwort_grenze;
  // Nothing reads the reply body: it is dropped as it arrives, whatever its
  // size, except its first bytes (up to verworfen_behalten), which an error
  // text may quote.
  bool antwort_verwerfen = false;
  // The body of a 2xx reply goes to `ziel` as it arrives (bounded by
  // `antwort_grenze` all the same) and `koerper` stays empty; of another
  // status only the first bytes are kept, as with `antwort_verwerfen`.
  HttpZiel ziel;
};

struct HttpAntwort {
  long status = 0;  // the final status
  std::string koerper;
};

struct HttpFehler {
  enum class Art {
    KeineAntwort,     // no status arrived: name, connection, TLS, time limit before the head, a bad head
    ZeitBeimLesen,    // the status arrived, the time limit ran out while the body was read
    Quelle,           // the body's source failed; `text` is its error
    Ziel,             // the reply's `ziel` failed; `text` is its error
    ZuGross,          // the reply is larger than the request's limit, or its head longer than the client takes
    Unzulaessig,      // refused before sending: the address (given or redirected to), a header value, one hop too many
  };
  Art art = Art::KeineAntwort;
  std::string text;  // the client's own one-line description, never the request's content
  long status = 0;   // the reply's status when its head arrived before the failure, else 0
  bool zeit_um = false;  // the time limit ran out (before the head with KeineAntwort, in the body with ZeitBeimLesen)
};

std::expected<HttpAntwort, HttpFehler> http_senden(const HttpAnfrage& anfrage);

// Whether `adresse` may be reached (see above); the error is a one-line text
// such as "the address is not https" or "the address holds a user name".
std::expected<void, std::string> adresse_pruefen(const std::string& adresse);

// Where a redirection from `von` to `location` (its Location header, absolute
// or relative) leads: the resolved address when it passes the check of a
// given one and does not step down from https to plain http; otherwise
// "the redirect is refused: " and the reason.
std::expected<std::string, std::string> weiterleitung_pruefen(const std::string& von, const std::string& location);

// True when `wert` holds CR, LF or another control character (below 0x20, or 0x7F).
bool hat_steuerzeichen(std::string_view wert);

// "4 MiB", "256 KiB", "12345 bytes": a limit as the user reads it.
std::string grenze_text(std::uint64_t bytes);

// The host part of an http(s) address ("relay.example" of "https://relay.example:8443/x").
std::string http_host(const std::string& adresse);

}  // namespace ovrel
