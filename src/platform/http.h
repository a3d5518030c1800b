// One HTTP exchange, blocking, for the app's web peers (the companion relay,
// update checks). Every call opens its own connection and closes it: no
// cookies, no reuse, no retries, TLS peers verified; redirections are
// followed only where a request allows them, and only to https addresses. Only https addresses are reached; plain http is allowed to
// 127.0.0.1 alone, so tests can talk to a local server while nothing leaves
// the machine unencrypted.
//
// Thread-safe: calls may overlap, each on its own connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ovrel {

// A body read piece by piece while it is sent: fills the front of `puffer`
// and returns how many bytes it wrote; an error text aborts the request.
using HttpQuelle = std::function<std::expected<std::size_t, std::string>(std::span<char> puffer)>;

struct HttpAnfrage {
  std::string methode = "POST";  // "GET", "POST", "PATCH" or "PUT"
  std::string adresse;
  std::vector<std::pair<std::string, std::string>> kopfzeilen;  // sent in this order
  std::string koerper;  // sent as given with POST and PATCH
  std::chrono::milliseconds zeitlimit{15000};  // the whole exchange: connect, send, receive
  long weiterleitungen = 0;  // redirections followed at most, each to an https address
  // PUT: the body, streamed from `quelle`, exactly `quelle_laenge` bytes
  // (never held whole in memory).
  HttpQuelle quelle;
  std::uint64_t quelle_laenge = 0;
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
  };
  Art art = Art::KeineAntwort;
  std::string text;  // the client's own one-line description, never the request's content
};

std::expected<HttpAntwort, HttpFehler> http_senden(const HttpAnfrage& anfrage);

// The host part of an http(s) address ("relay.example" of "https://relay.example:8443/x").
std::string http_host(const std::string& adresse);

}  // namespace ovrel
