// A companion relay on 127.0.0.1 for tests, written independently of the
// link's code: it checks every request's HMAC against the secret the
// registration brought, opens the sealed payloads with the phone's key and
// records everything. Tests set the key (as the phone learns it from the
// pairing link), a failure answer per action, or stop and restart it.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lokaler_server.h"

namespace ovrel::test {

using TestBytes = std::vector<std::uint8_t>;

inline TestBytes test_base64(std::string_view text) {
  auto wert = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  TestBytes aus;
  std::uint32_t puffer = 0;
  int bits = 0;
  for (char c : text) {
    int w = wert(c);
    if (w < 0) break;
    puffer = puffer << 6 | static_cast<std::uint32_t>(w);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      aus.push_back(static_cast<std::uint8_t>(puffer >> bits));
    }
  }
  return aus;
}

inline TestBytes test_hex(std::string_view text) {
  TestBytes aus;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    aus.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return aus;
}

inline std::string test_hex_text(const unsigned char* d, std::size_t n) {
  static const char* z = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += z[d[i] >> 4];
    s += z[d[i] & 15];
  }
  return s;
}

// Opens a sealed text (Base64 of nonce, ciphertext, tag); none when it fails.
inline std::optional<std::string> test_oeffnen(const TestBytes& schluessel, std::string_view versiegelt) {
  TestBytes b = test_base64(versiegelt);
  if (b.size() < 28 || schluessel.size() != 32) return std::nullopt;
  std::size_t n = b.size() - 28;
  EVP_CIPHER_CTX* k = EVP_CIPHER_CTX_new();
  std::string klar(n, '\0');
  int laenge = 0;
  bool ok = EVP_DecryptInit_ex(k, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(k, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(k, nullptr, nullptr, schluessel.data(), b.data()) == 1 &&
            EVP_DecryptUpdate(k, reinterpret_cast<unsigned char*>(klar.data()), &laenge, b.data() + 12,
                              static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(k, EVP_CTRL_AEAD_SET_TAG, 16, b.data() + 12 + n) == 1 &&
            EVP_DecryptFinal_ex(k, reinterpret_cast<unsigned char*>(klar.data()) + laenge, &laenge) == 1;
  EVP_CIPHER_CTX_free(k);
  if (!ok) return std::nullopt;
  return klar;
}

struct RelayAufruf {
  std::string aktion;
  std::string roh;  // the body as sent
  nlohmann::json body;
  bool signatur_ok = false;
  std::string content_type;
  std::int64_t zeit_ms = 0;  // the test clock when the request arrived
  nlohmann::json zustand;    // the opened "state" of an event, else null
  std::optional<nlohmann::json> push;  // the opened "push" of an event when not empty
};

class FakeRelay {
 public:
  FakeRelay() {
    server_.server().Post("/api/relay.php", [this](const httplib::Request& req, httplib::Response& res) {
      antworten(req, res);
    });
    server_.starten();
  }

  std::string endpunkt() const { return server_.adresse("/api/relay.php"); }
  void stoppen() { server_.stoppen(); }
  void starten() { server_.starten(); }

  // The phone's key; without it payloads stay unopened.
  void schluessel(TestBytes k) {
    std::lock_guard l(m_);
    schluessel_ = std::move(k);
  }
  // Answers every request of `aktion` with this status and body from now on.
  void fehler(const std::string& aktion, int status, std::string body) {
    std::lock_guard l(m_);
    fehler_[aktion] = {status, std::move(body)};
  }
  void kein_fehler() {
    std::lock_guard l(m_);
    fehler_.clear();
  }
  // What a successful register answers.
  void anmelde_antwort(std::string body) {
    std::lock_guard l(m_);
    anmelde_antwort_ = std::move(body);
  }
  // The clock the records carry (a test's fake clock in milliseconds).
  std::atomic<std::int64_t>* uhr_ms = nullptr;

  std::vector<RelayAufruf> aufrufe() {
    std::lock_guard l(m_);
    return aufrufe_;
  }
  std::vector<RelayAufruf> aufrufe(const std::string& aktion) {
    std::vector<RelayAufruf> v;
    for (auto& a : aufrufe())
      if (a.aktion == aktion) v.push_back(a);
    return v;
  }

 private:
  void antworten(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard l(m_);
    RelayAufruf a;
    a.aktion = req.get_param_value("a");
    a.roh = req.body;
    a.body = nlohmann::json::parse(req.body, nullptr, false);
    a.content_type = req.get_header_value("Content-Type");
    a.zeit_ms = uhr_ms ? uhr_ms->load() : 0;
    std::string mac = a.body.is_object() ? a.body.value("mac", "") : "";
    std::string secret;
    if (a.aktion == "register" && a.body.is_object()) secret = a.body.value("secret", "");
    else if (auto it = secrets_.find(mac); it != secrets_.end()) secret = it->second;
    a.signatur_ok = signatur_stimmt(secret, req.get_header_value("X-Ovrel-Time"), req.body,
                                    req.get_header_value("X-Ovrel-Sig"));
    if (a.signatur_ok && a.aktion == "register") secrets_[mac] = secret;
    if (a.aktion == "event" && a.body.is_object()) {
      if (auto z = test_oeffnen(schluessel_, a.body.value("state", ""))) a.zustand = nlohmann::json::parse(*z);
      std::string push = a.body.value("push", "");
      if (!push.empty())
        if (auto p = test_oeffnen(schluessel_, push)) a.push = nlohmann::json::parse(*p);
    }
    aufrufe_.push_back(a);
    if (auto f = fehler_.find(a.aktion); f != fehler_.end()) {
      res.status = f->second.first;
      res.set_content(f->second.second, "application/json");
    } else if (!a.signatur_ok) {
      res.status = 403;
      res.set_content(R"({"error":"bad signature"})", "application/json");
    } else {
      res.set_content(a.aktion == "register" ? anmelde_antwort_ : R"({"ok":true})", "application/json");
    }
  }

  static bool signatur_stimmt(const std::string& secret, const std::string& zeit, const std::string& body,
                              const std::string& sig) {
    if (secret.empty() || zeit.empty()) return false;
    TestBytes k = test_hex(secret);
    std::string nachricht = zeit + "\n" + body;
    unsigned char mac[32];
    unsigned int n = 0;
    HMAC(EVP_sha256(), k.data(), static_cast<int>(k.size()), reinterpret_cast<const unsigned char*>(nachricht.data()),
         nachricht.size(), mac, &n);
    return test_hex_text(mac, n) == sig;
  }

  std::mutex m_;
  TestBytes schluessel_;
  std::map<std::string, std::pair<int, std::string>> fehler_;
  std::map<std::string, std::string> secrets_;
  std::string anmelde_antwort_ = R"({"active":true,"devices":["iPhone"]})";
  std::vector<RelayAufruf> aufrufe_;
  LokalerServer server_;  // last: stopped before the records go
};

}  // namespace ovrel::test
