#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace ovrel {
namespace {

void curl_vorbereiten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlLoeschen {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlLoeschen>;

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
  if (url_teil(url.get(), CURLUPART_USER) || url_teil(url.get(), CURLUPART_PASSWORD) ||
      url_teil(url.get(), CURLUPART_OPTIONS))
    return std::unexpected("the address holds a user name or password");
  const auto schema = url_teil(url.get(), CURLUPART_SCHEME);
  const auto host = url_teil(url.get(), CURLUPART_HOST);
  if (schema == "https" && host && !host->empty()) return url;
  if (schema == "http" && host == "127.0.0.1") return url;
  return std::unexpected("the address is not https");
}

// Where the reply body goes: kept up to `grenze`, or dropped as it arrives.
struct Empfang {
  CURL* curl = nullptr;
  std::string* koerper = nullptr;
  std::uint64_t grenze = 0;
  bool verwerfen = false;
  std::uint64_t empfangen = 0;  // body bytes of the current reply
  bool zu_gross = false;
};

std::size_t kopf_lesen(char* daten, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* e = static_cast<Empfang*>(p);
  const std::size_t n = groesse * anzahl;
  std::string_view zeile(daten, n);
  if (zeile.starts_with("HTTP/")) {  // a new reply (after a 1xx or a followed redirection)
    e->koerper->clear();
    e->empfangen = 0;
  } else if (zeile == "\r\n" || zeile == "\n") {  // the head is complete: judge the announced length
    curl_off_t laenge = -1;
    curl_easy_getinfo(e->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge);
    if (!e->verwerfen && laenge > 0) {
      if (static_cast<std::uint64_t>(laenge) > e->grenze) {
        e->zu_gross = true;
        return 0;  // ends the exchange before any of the body is read
      }
      e->koerper->reserve(static_cast<std::size_t>(laenge));
    }
  }
  return n;
}

std::size_t koerper_anhaengen(char* daten, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* e = static_cast<Empfang*>(p);
  const std::size_t n = groesse * anzahl;
  e->empfangen += n;
  if (e->verwerfen) {
    if (e->koerper->size() < verworfen_behalten)
      e->koerper->append(daten, std::min(n, verworfen_behalten - e->koerper->size()));
    return n;
  }
  if (e->empfangen > e->grenze) {
    e->zu_gross = true;
    return 0;
  }
  e->koerper->append(daten, n);
  return n;
}

struct Lesen {
  const HttpQuelle* quelle;
  std::uint64_t rest;
  std::string fehler;
};

std::size_t koerper_lesen(char* ziel, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* l = static_cast<Lesen*>(p);
  std::size_t platz = groesse * anzahl;
  if (l->rest < platz) platz = static_cast<std::size_t>(l->rest);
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

std::expected<void, std::string> adresse_pruefen(const std::string& adresse) {
  auto url = url_lesen(adresse);
  if (!url) return std::unexpected(url.error());
  return {};
}

std::expected<HttpAntwort, HttpFehler> http_senden(const HttpAnfrage& anfrage) {
  curl_vorbereiten();
  std::unique_ptr<CURL, CurlLoeschen> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "the HTTP client could not start"});
  CURL* c = curl.get();

  auto url = url_lesen(anfrage.adresse);
  if (!url) return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, url.error()});
  const bool lokal = url_teil(url->get(), CURLUPART_SCHEME) == "http";

  std::unique_ptr<curl_slist, ListeLoeschen> kopf;
  for (const auto& [name, wert] : anfrage.kopfzeilen) {
    if (name.empty() || name.find(':') != std::string::npos || hat_steuerzeichen(name))
      return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig, "a request header has no valid name"});
    if (hat_steuerzeichen(wert))
      return std::unexpected(HttpFehler{HttpFehler::Art::Unzulaessig,
                                        "the request header " + name + " holds a line break or control character"});
    std::string zeile = name + ": " + wert;
    curl_slist* neu = curl_slist_append(kopf.get(), zeile.c_str());
    if (!neu) return std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "out of memory"});
    (void)kopf.release();
    kopf.reset(neu);
  }
  // Without this, curl adds "Expect: 100-continue" to larger bodies and waits for it.
  if (curl_slist* neu = curl_slist_append(kopf.get(), "Expect:")) {
    (void)kopf.release();
    kopf.reset(neu);
  }

  HttpAntwort antwort;
  Empfang empfang{c, &antwort.koerper, anfrage.antwort_grenze, anfrage.antwort_verwerfen};
  curl_easy_setopt(c, CURLOPT_CURLU, url->get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, lokal ? "http" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, anfrage.weiterleitungen > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, anfrage.weiterleitungen);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(anfrage.zeitlimit.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, kopf.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, koerper_anhaengen);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &empfang);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, kopf_lesen);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &empfang);
  Lesen lesen{&anfrage.quelle, anfrage.quelle_laenge, {}};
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
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &antwort.status);
  if (ergebnis == CURLE_OK) return antwort;
  if (empfang.zu_gross)
    return std::unexpected(
        HttpFehler{HttpFehler::Art::ZuGross, "the answer is larger than " + grenze_text(anfrage.antwort_grenze)});
  if (!lesen.fehler.empty()) return std::unexpected(HttpFehler{HttpFehler::Art::Quelle, lesen.fehler});
  HttpFehler fehler{HttpFehler::Art::KeineAntwort, curl_easy_strerror(ergebnis)};
  if (ergebnis == CURLE_OPERATION_TIMEDOUT && antwort.status > 0) fehler.art = HttpFehler::Art::ZeitBeimLesen;
  return std::unexpected(fehler);
}

}  // namespace ovrel
