#include "platform/http.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

namespace ovrel {
namespace {

void curl_vorbereiten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ist_lokal_unverschluesselt(const std::string& adresse) {
  for (const char* anfang : {"http://127.0.0.1:", "http://127.0.0.1/"})
    if (adresse.starts_with(anfang)) return true;
  return adresse == "http://127.0.0.1";
}

std::size_t koerper_anhaengen(char* daten, std::size_t groesse, std::size_t anzahl, void* ziel) {
  static_cast<std::string*>(ziel)->append(daten, groesse * anzahl);
  return groesse * anzahl;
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

std::expected<HttpAntwort, HttpFehler> http_senden(const HttpAnfrage& anfrage) {
  curl_vorbereiten();
  std::unique_ptr<CURL, CurlLoeschen> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpFehler{HttpFehler::Art::KeineAntwort, "the HTTP client could not start"});
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, ListeLoeschen> kopf;
  for (const auto& [name, wert] : anfrage.kopfzeilen) {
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
  curl_easy_setopt(c, CURLOPT_URL, anfrage.adresse.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, ist_lokal_unverschluesselt(anfrage.adresse) ? "http" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, anfrage.weiterleitungen > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, anfrage.weiterleitungen);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(anfrage.zeitlimit.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, kopf.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, koerper_anhaengen);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &antwort.koerper);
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
  if (!lesen.fehler.empty()) return std::unexpected(HttpFehler{HttpFehler::Art::Quelle, lesen.fehler});
  HttpFehler fehler{HttpFehler::Art::KeineAntwort, curl_easy_strerror(ergebnis)};
  if (ergebnis == CURLE_OPERATION_TIMEDOUT && antwort.status > 0) fehler.art = HttpFehler::Art::ZeitBeimLesen;
  return std::unexpected(fehler);
}

}  // namespace ovrel
