/*
 * Sends one HTTP request through libcurl and follows redirections of a GET by hand, only to https
 * addresses or to plain http on 127.0.0.1. http_senden checks the address with url_lesen and the
 * header lines, then loops over austauschen, each a single exchange on a fresh easy handle with
 * curl's own following turned off. During an exchange kopf_lesen and koerper_anhaengen share one
 * Empfang: the head is judged line by line and the body is limited, kept, handed to the request's
 * ziel or dropped, while koerper_lesen feeds a PUT body from the request's quelle. A redirection
 * seen in the head ends the exchange; the loop checks the target with weiterleitung_pruefen,
 * removes Authorization when the origin changes, and sends again within the same overall deadline.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace ovrel {
namespace {

// curl_global_init runs at most once per process, in whichever thread sends first; http_senden
// calls this before any other libcurl use.
void curl_vorbereiten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlLoeschen {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlLoeschen>;

// Gives a copy of one part of a parsed address, or nullopt when the part is absent or can't be
// had, so an absent user name or port compares as nullopt; curl's string is freed here.
std::optional<std::string> url_teil(CURLU* url, CURLUPart teil) {
  char* text = nullptr;
  if (curl_url_get(url, teil, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string aus(text);
  curl_free(text);
  return aus;
}

// The address as libcurl parses it, once it passed every rule; the request
// then reaches exactly this parsed address.
std::expected<Url, std::string> url_lesen(const std::string& adresse) {
  if (hat_steuerzeichen(adresse)) return std::unexpected("the address holds a control character");
  Url url(curl_url());
  if (!url) return std::unexpected("out of memory");
  if (curl_url_set(url.get(), CURLUPART_URL, adresse.c_str(), 0) != CURLUE_OK)
    return std::unexpected("the address can't be read");
  // Any user, password or login-options part refuses the address, so credentials can travel only
  // in header lines, which the redirect loop can strip.
  if (url_teil(url.get(), CURLUPART_USER) || url_teil(url.get(), CURLUPART_PASSWORD) ||
      url_teil(url.get(), CURLUPART_OPTIONS))
    return std::unexpected("the address holds a user name or password");
  const auto schema = url_teil(url.get(), CURLUPART_SCHEME);
  const auto host = url_teil(url.get(), CURLUPART_HOST);
  if (schema == "https" && host && !host->empty()) return url;
  if (schema == "http" && host == "127.0.0.1") return url;
  return std::unexpected("the address is not https");
}

// 262144 bytes, summed over every line of one reply's head, trailers included.
constexpr std::size_t kopf_grenze = 256u << 10;

bool ist_weiterleitung(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool gleich_ohne_gross(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Trims blanks at the front and blanks or the line ending at the back, because curl hands each
// header line with its CR/LF.
std::string_view ohne_leerraum(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// What one exchange does with the reply: its head is judged as it arrives,
// its body kept up to `grenze`, handed to `ziel`, or dropped as it arrives.
struct Empfang {
  // Asked for the status and Content-Length once a head is complete.
  CURL* curl = nullptr;
  std::string* koerper = nullptr;
  // Largest body accepted, in bytes, checked against Content-Length and against the bytes
  // received.
  std::uint64_t grenze = 0;
  bool verwerfen = false;
  const HttpZiel* ziel = nullptr;  // set: a 2xx body goes there
  bool folgen = false;             // a redirection ends the exchange after its head

  long status = 0;                 // of the current reply, once its head is complete
  std::uint64_t kopf_bytes = 0;    // of the current reply's head
  std::uint64_t empfangen = 0;     // body bytes of the current reply
  std::optional<std::string> location;
  bool kopf_fertig = false;        // the current reply's head is complete
  bool weiter = false;             // a redirection to follow ended the exchange
  bool zu_gross = false;
  bool kopf_zu_lang = false;
  std::string ziel_fehler;

  // The body is neither kept nor handed on: the request drops it, or it is
  // not the 2xx body a `ziel` takes.
  bool nur_anfang() const { return verwerfen || (ziel && *ziel && (status < 200 || status > 299)); }
  // True only for a kept 2xx body when a nonempty ziel exists; such a body never goes into
  // koerper.
  bool an_ziel() const { return ziel && *ziel && !nur_anfang(); }
};

// Called by curl for each head line of every reply, 1xx and trailers included; returning anything
// but n aborts the transfer, which is how the limits and redirections end an exchange.
std::size_t kopf_lesen(char* daten, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* e = static_cast<Empfang*>(p);
  const std::size_t n = groesse * anzahl;
  std::string_view zeile(daten, n);
  if (zeile.starts_with("HTTP/")) {  // a new reply (after a 1xx)
    e->koerper->clear();
    e->empfangen = 0;
    e->kopf_bytes = 0;
    e->status = 0;
    e->location.reset();
    e->kopf_fertig = false;
  }
  // Counted before the trailer check, so trailer lines count against the limit too.
  e->kopf_bytes += n;
  if (e->kopf_bytes > kopf_grenze) {
    e->kopf_zu_lang = true;
    return 0;
  }
  if (e->kopf_fertig) return n;  // a trailer after a chunked body
  // Only the first Location line of a reply is kept; later ones are ignored.
  if (auto doppelpunkt = zeile.find(':'); doppelpunkt != std::string_view::npos &&
                                          gleich_ohne_gross(zeile.substr(0, doppelpunkt), "location") &&
                                          !e->location) {
    e->location = std::string(ohne_leerraum(zeile.substr(doppelpunkt + 1)));
  } else if (zeile == "\r\n" || zeile == "\n") {  // the head is complete
    e->kopf_fertig = true;
    curl_easy_getinfo(e->curl, CURLINFO_RESPONSE_CODE, &e->status);
    // Only 301, 302, 303, 307 and 308 with a Location stop here; e.g. 302 with "Location: /neu"
    // sets weiter, while 304 is read as an answer.
    if (e->folgen && ist_weiterleitung(e->status) && e->location) {
      e->weiter = true;
      return 0;  // the body of a redirection is not read
    }
    curl_off_t laenge = -1;
    curl_easy_getinfo(e->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge);
    // curl reports -1 when Content-Length is unknown; with grenze 1000 and Content-Length 5000 the
    // exchange ends before any body arrives.
    if (!e->nur_anfang() && laenge > 0) {
      if (static_cast<std::uint64_t>(laenge) > e->grenze) {
        e->zu_gross = true;
        return 0;  // ends the exchange before any of the body is read
      }
      if (!e->an_ziel()) e->koerper->reserve(static_cast<std::size_t>(laenge));
    }
  }
  return n;
}

// Write callback for body bytes; returning 0 aborts the transfer and austauschen turns the flags
// set here into an error.
std::size_t koerper_anhaengen(char* daten, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* e = static_cast<Empfang*>(p);
  const std::size_t n = groesse * anzahl;
  e->empfangen += n;
  if (e->nur_anfang()) {
    // A dropped body keeps at most verworfen_behalten bytes of its start; the rest is counted and
    // discarded.
    if (e->koerper->size() < verworfen_behalten)
      e->koerper->append(daten, std::min(n, verworfen_behalten - e->koerper->size()));
    return n;
  }
  // The running total is checked too, since Content-Length may be missing or wrong.
  if (e->empfangen > e->grenze) {
    e->zu_gross = true;
    return 0;
  }
  if (e->an_ziel()) {
    std::expected<void, std::string> ok;
    // Exceptions from ziel are caught here so none crosses libcurl; an empty message gets a
    // default text.
    try {
      ok = (*e->ziel)(std::span<const char>(daten, n));
    } catch (const std::exception& x) {
      ok = std::unexpected(std::string(x.what()));
    }
    if (!ok) {
      e->ziel_fehler = ok.error().empty() ? "the answer could not be stored" : ok.error();
      return 0;
    }
    return n;
  }
  e->koerper->append(daten, n);
  return n;
}

struct Lesen {
  const HttpQuelle* quelle;
  // Bytes of quelle_laenge still owed to the server.
  std::uint64_t rest;
  std::string fehler;
};

// Read callback for a PUT body; e.g. with rest 10 and a buffer of 16384 the source is asked for at
// most 10 bytes.
std::size_t koerper_lesen(char* ziel, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* l = static_cast<Lesen*>(p);
  std::size_t platz = groesse * anzahl;
  if (l->rest < platz) platz = static_cast<std::size_t>(l->rest);
  // Returning 0 tells curl the body is complete.
  if (platz == 0) return 0;
  std::expected<std::size_t, std::string> n;
  try {
    n = (*l->quelle)(std::span<char>(ziel, platz));
  } catch (const std::exception& e) {
    n = std::unexpected(std::string(e.what()));
  }
  if (!n) {
    l->fehler = n.error().empty() ? "the request body could not be read" : n.error();
    return CURL_READFUNC_ABORT;
  }
  // A source that gives nothing before rest reaches 0, or more than asked, aborts rather than
  // sending a body of another size than declared.
  if (*n == 0 || *n > platz) {
    l->fehler = "the request body ended early";
    return CURL_READFUNC_ABORT;
  }
  l->rest -= *n;
  return *n;
}

struct CurlLoeschen {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListeLoeschen {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Applies the same rules http_senden applies to its address, without sending anything.
std::expected<void, std::string> adresse_pruefen(const std::string& adresse) {
  auto url = url_lesen(adresse);
  if (!url) return std::unexpected(url.error());
  return {};
}

// Gives the absolute target of a Location header, resolved against `von` and checked by every
// url_lesen rule.
std::expected<std::string, std::string> weiterleitung_pruefen(const std::string& von, const std::string& location) {
  constexpr std::string_view abgelehnt = "the redirect is refused: ";
  auto basis = url_lesen(von);
  if (!basis) return std::unexpected(std::string(abgelehnt) + basis.error());
  if (hat_steuerzeichen(location))
    return std::unexpected(std::string(abgelehnt) + "the address holds a control character");
  // Resolved against the address that answered, as a relative Location means.
  if (curl_url_set(basis->get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return std::unexpected(std::string(abgelehnt) + "the address can't be read");
  auto neu = url_teil(basis->get(), CURLUPART_URL);
  if (!neu) return std::unexpected(std::string(abgelehnt) + "the address can't be read");
  // The resolved address is parsed afresh, so it must pass the user, scheme and host rules itself.
  auto geprueft = url_lesen(*neu);
  if (!geprueft) return std::unexpected(std::string(abgelehnt) + geprueft.error());
  // From an https address not even the local http target is allowed.
  if (von.starts_with("https:") && url_teil(geprueft->get(), CURLUPART_SCHEME) != "https")
    return std::unexpected(std::string(abgelehnt) + "the address is not https");
  return *neu;
}

namespace {

using Kopf = std::vector<std::pair<std::string, std::string>>;

struct Schritt {
  HttpAntwort antwort;
  std::optional<std::string> location;  // a redirection to follow
};

// One request to `url`, nothing followed.
std::expected<Schritt, HttpFehler> austauschen(const HttpAnfrage& anfrage, CURLU* url, const Kopf& kopfzeilen,
                                               std::chrono::milliseconds zeitlimit, bool folgen) {
  // A fresh handle for each exchange, so no option or connection state of an earlier step carries
  // over.
  std::unique_ptr<CURL, CurlLoeschen> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "the HTTP client could not start"});
  CURL* c = curl.get();
  const bool lokal = url_teil(url, CURLUPART_SCHEME) == "http";

  std::unique_ptr<curl_slist, ListeLoeschen> kopf;
  // On failure curl_slist_append leaves the list as it was and kopf still owns it; release before
  // reset keeps the same list from being freed when curl returns the old head.
  auto anhaengen = [&](const std::string& zeile) {
    curl_slist* neu = curl_slist_append(kopf.get(), zeile.c_str());
    if (!neu) return false;
    (void)kopf.release();
    kopf.reset(neu);
    return true;
  };
  for (const auto& [name, wert] : kopfzeilen)
    if (!anhaengen(name + ": " + wert)) return std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "out of memory"});
  // Without this, curl adds "Expect: 100-continue" to larger bodies and waits for it.
  (void)anhaengen("Expect:");

  Schritt schritt;
  HttpAntwort& antwort = schritt.antwort;
  // Fields in declaration order: handle, body, limit, drop flag, ziel, folgen.
  Empfang empfang{c, &antwort.koerper, anfrage.antwort_grenze, anfrage.antwort_verwerfen, &anfrage.ziel, folgen};
  curl_easy_setopt(c, CURLOPT_CURLU, url);
  // Restricts curl to the one scheme url_lesen accepted for this address.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, lokal ? "http" : "https");
  // Redirections are followed only by http_senden, after its own checks.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // curl reads a timeout of 0 as no limit, so a spent deadline becomes 1 ms instead.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(zeitlimit.count(), 1)));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, kopf.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, koerper_anhaengen);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &empfang);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, kopf_lesen);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &empfang);
  Lesen lesen{&anfrage.quelle, anfrage.quelle_laenge, {}};
  // POST and PATCH send anfrage.koerper from memory; PUT streams from quelle with a declared
  // length; every other method is sent as GET.
  if (anfrage.methode == "POST" || anfrage.methode == "PATCH") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, anfrage.koerper.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(anfrage.koerper.size()));
    if (anfrage.methode == "PATCH") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PATCH");
  } else if (anfrage.methode == "PUT") {
    if (!anfrage.quelle && anfrage.quelle_laenge > 0)
      return std::unexpected(HttpFehler{HttpFehler::Art::Quelle, "the request body has no source"});
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, koerper_lesen);
    curl_easy_setopt(c, CURLOPT_READDATA, &lesen);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(anfrage.quelle_laenge));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode ergebnis = curl_easy_perform(c);
  // Read even after a failure, so a timeout once the status arrived becomes ZeitBeimLesen.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &antwort.status);
  // Checked first: the redirection aborted the transfer on purpose, so ergebnis holds an error.
  if (empfang.weiter) {
    schritt.location = std::move(empfang.location);
    antwort.koerper.clear();
    return schritt;
  }
  if (ergebnis == CURLE_OK) return schritt;
  // A status is reported only when its head was complete.
  const long status = empfang.kopf_fertig ? empfang.status : 0;
  if (empfang.zu_gross)
    return std::unexpected(HttpFehler{HttpFehler::Art::ZuGross,
                                      "the answer is larger than " + grenze_text(anfrage.antwort_grenze), status});
  // curl refuses a head line above its own limit as if memory had run out.
  if (empfang.kopf_zu_lang || (ergebnis == CURLE_OUT_OF_MEMORY && !empfang.kopf_fertig))
    return std::unexpected(HttpFehler{HttpFehler::Art::ZuGross, "the server's header is too long"});
  if (!empfang.ziel_fehler.empty())
    return std::unexpected(HttpFehler{HttpFehler::Art::Ziel, empfang.ziel_fehler, status});
  if (!lesen.fehler.empty()) return std::unexpected(HttpFehler{HttpFehler::Art::Quelle, lesen.fehler, status});
  HttpFehler fehler{HttpFehler::Art::KeineAntwort, curl_easy_strerror(ergebnis), status};
  fehler.zeit_um = ergebnis == CURLE_OPERATION_TIMEDOUT;
  if (fehler.zeit_um && antwort.status > 0) fehler.art = HttpFehler::Art::ZeitBeimLesen;
  return std::unexpected(fehler);
}

// Whether `a` and `b` are the same origin: scheme, host and port.
bool gleicher_ort(CURLU* a, CURLU* b) {
  for (CURLUPart teil : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
    if (url_teil(a, teil) != url_teil(b, teil)) return false;
  return true;
}

}  // namespace

std::expected<HttpAntwort, HttpFehler> http_senden(const HttpAnfrage& anfrage) {
  curl_vorbereiten();
  auto url = url_lesen(anfrage.adresse);
  if (!url) return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, url.error()});

  Kopf kopf;
  for (const auto& [name, wert] : anfrage.kopfzeilen) {
    // A name must be nonempty and hold no colon or control character, so it can't end early or add
    // a line.
    if (name.empty() || name.find(':') != std::string::npos || hat_steuerzeichen(name))
      return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, "a request header has no valid name"});
    if (hat_steuerzeichen(wert))
      return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig,
                                        "the request header " + name + " holds a line break or control character"});
    kopf.emplace_back(name, wert);
  }

  // Otherwise a 3xx is returned as the answer itself.
  const bool folgen = anfrage.weiterleitungen > 0 && anfrage.methode == "GET";
  // One deadline for all steps; each exchange gets only what is left of it.
  const auto frist = std::chrono::steady_clock::now() + anfrage.zeitlimit;
  for (long schritte = 0;; ++schritte) {
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now());
    auto schritt = austauschen(anfrage, url->get(), kopf, rest, folgen);
    if (!schritt) return std::unexpected(std::move(schritt.error()));
    if (!schritt->location) return std::move(schritt->antwort);
    // With weiterleitungen 2, the redirections at schritte 0 and 1 are followed and a third, at
    // schritte 2, is refused.
    if (schritte == anfrage.weiterleitungen)
      return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, "the server redirected more than " +
                                                                          std::to_string(anfrage.weiterleitungen) +
                                                                          " times"});
    auto von = url_teil(url->get(), CURLUPART_URL);
    // An empty base fails url_lesen, so a missing URL refuses the redirection.
    auto nach = weiterleitung_pruefen(von.value_or(""), *schritt->location);
    if (!nach) return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, nach.error()});
    auto neu = url_lesen(*nach);
    if (!neu) return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, neu.error()});
    // Credentials meant for one host never go to another.
    if (!gleicher_ort(url->get(), neu->get()))
      std::erase_if(kopf, [](const auto& k) { return gleich_ohne_gross(k.first, "authorization"); });
    url = std::move(neu);
  }
}

}  // namespace ovrel
