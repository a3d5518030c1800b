// Frame.io for tests, on 127.0.0.1: the API (folders, file creation, field
// definitions, metadata values), the identity service's token endpoint and a
// separate storage server for the part uploads. Written from the protocol,
// not from the client's code: it keeps a folder tree, records every request
// and every stored part (with its headers), and reassembles each file's bytes.
// Tests change the replies through the public members before a call and
// read the records after it.
#pragma once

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

struct GespeicherterTeil {
  std::string pfad;
  std::string content_length;
  std::string content_type;
  std::string acl;
  bool authorization = false;
  std::size_t bytes = 0;
};

class FakeFrameio {
 public:
  FakeFrameio() {
    kinder["root"] = nlohmann::json::array();
    auto& s = api.server();
    s.Post("/ims/token/v3", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      anfragen.push_back("POST /ims/token/v3");
      token_koerper = req.body;
      res.status = token_status;
      res.set_content(token_antwort, "application/json");
    });
    s.Get(R"(/v4/accounts/acc/folders/([^/]+)/children)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      anfragen.push_back("GET " + req.target);
      auto k = kinder.find(req.matches[1]);
      if (k == kinder.end()) return void(res.status = 404);
      res.set_content(nlohmann::json{{"data", k->second}}.dump(), "application/json");
    });
    s.Post(R"(/v4/accounts/acc/folders/([^/]+)/folders)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      anfragen.push_back("POST " + req.target + " " + req.body);
      std::string id = "f" + std::to_string(++ordner_zaehler);
      auto name = nlohmann::json::parse(req.body)["data"]["name"];
      kinder[req.matches[1]].push_back({{"type", "folder"}, {"name", name}, {"id", id}});
      kinder[id] = nlohmann::json::array();
      nlohmann::json antwort = ordner_ohne_id ? nlohmann::json{{"data", {{"name", name}}}}
                                              : nlohmann::json{{"data", {{"id", id}, {"name", name}}}};
      res.set_content(antwort.dump(), "application/json");
    });
    s.Post(R"(/v4/accounts/acc/folders/([^/]+)/files/local_upload)",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard l(m);
             anfragen.push_back("POST " + req.target + " " + req.body);
             auto koerper = nlohmann::json::parse(req.body);
             std::string id = "datei" + std::to_string(++datei_zaehler);
             nlohmann::json antwort =
                 upload_antwort ? upload_antwort(koerper, id) : standard_antwort(koerper["data"]["file_size"], id);
             res.set_content(antwort.dump(), "application/json");
           });
    s.Get("/v4/accounts/acc/metadata/field_definitions", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      anfragen.push_back("GET " + req.target);
      std::size_t seite = req.has_param("after") ? std::stoul(req.get_param_value("after")) : 0;
      if (seite >= feldseiten.size()) return void(res.set_content(R"({"data":[]})", "application/json"));
      res.set_content(feldseiten[seite].dump(), "application/json");
    });
    s.Post("/v4/accounts/acc/metadata/field_definitions", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      anfragen.push_back("POST " + req.target + " " + req.body);
      std::string id = "feld" + std::to_string(angelegte_felder.size() + 1);
      angelegte_felder.push_back(nlohmann::json::parse(req.body)["data"]["name"]);
      res.set_content(nlohmann::json{{"data", {{"id", id}}}}.dump(), "application/json");
    });
    s.Patch(R"(/v4/accounts/acc/projects/([^/]+)/metadata/values)",
            [this](const httplib::Request& req, httplib::Response& res) {
              std::lock_guard l(m);
              anfragen.push_back("PATCH " + req.target + " " + req.body);
              werte = req.body;
              res.status = patch_status;
              if (patch_status >= 400) res.set_content("patch refused", "text/plain");
            });
    api.starten();

    speicher.server().Put(R"(/teil/(\w+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::function<void()> danach;
      {
        std::lock_guard l(m);
        teile.push_back({req.path, req.get_header_value("Content-Length"), req.get_header_value("Content-Type"),
                         req.get_header_value("x-amz-acl"), req.has_header("Authorization"), req.body.size()});
        inhalte[req.matches[1]] += req.body;
        res.status = teil_status;
        if (teil_status >= 400) res.set_content(teil_fehlertext, "text/plain");
        danach = bei_teil;
      }
      if (danach) danach();
    });
    speicher.starten();
  }

  // Parts of `teil_groesse` bytes with their sizes, the last one without.
  nlohmann::json standard_antwort(std::uint64_t groesse, const std::string& id) {
    nlohmann::json urls = nlohmann::json::array();
    std::uint64_t rest = groesse;
    for (int n = 0; rest > 0; ++n) {
      nlohmann::json teil = {{"url", speicher.adresse("/teil/" + id + "/" + std::to_string(n))}};
      if (rest > teil_groesse) teil["size"] = teil_groesse;
      urls.push_back(teil);
      rest -= std::min(rest, teil_groesse);
    }
    return {{"data", {{"id", id}, {"media_type", "video/quicktime"}, {"upload_urls", urls}}}};
  }

  std::string teil_url(const std::string& id, int n) { return speicher.adresse("/teil/" + id + "/" + std::to_string(n)); }

  std::string basis() { return api.adresse("/v4"); }
  std::string token_adresse() { return api.adresse("/ims/token/v3"); }

  std::mutex m;
  std::vector<std::string> anfragen;                // "METHOD target [body]" of the API and token endpoint
  std::map<std::string, nlohmann::json> kinder;     // folder id → its children
  int ordner_zaehler = 0;
  int datei_zaehler = 0;
  bool ordner_ohne_id = false;
  std::uint64_t teil_groesse = 100;
  std::function<nlohmann::json(const nlohmann::json& koerper, const std::string& id)> upload_antwort;
  std::vector<GespeicherterTeil> teile;
  std::map<std::string, std::string> inhalte;       // file id → bytes stored
  int teil_status = 200;
  std::string teil_fehlertext;
  std::function<void()> bei_teil;                   // runs after each stored part
  std::vector<nlohmann::json> feldseiten;           // page n is asked for with "after=n"
  std::vector<std::string> angelegte_felder;
  std::optional<std::string> werte;                 // the PATCH body
  int patch_status = 204;
  int token_status = 200;
  std::string token_antwort = R"({"access_token":"neu","expires_in":3600})";
  std::string token_koerper;
  // Last, so they stop before the records go.
  LokalerServer api;
  LokalerServer speicher;
};

}  // namespace ovrel::test
