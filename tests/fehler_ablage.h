// File access for tests: does the real work through system_ablage() but can
// fail any step on demand, and records the steps it was asked to do.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ablage.h"

namespace ovrel::test {

class FehlerAblage final : public Ablage {
 public:
  bool schreiben_scheitert = false;
  bool ersetzen_scheitert = false;
  bool ordner_sichern_scheitert = false;
  bool beiseite_scheitert = false;

  // "schreiben <name>", "ersetzen <von> <nach>", "ordner_sichern", "beiseite <von> <nach>" (file names only).
  std::vector<std::string> schritte() {
    std::lock_guard lock(m_);
    return schritte_;
  }

  std::expected<std::optional<std::string>, std::string> lesen(const std::filesystem::path& p) override {
    return system_ablage().lesen(p);
  }
  bool existiert(const std::filesystem::path& p) override { return system_ablage().existiert(p); }
  std::expected<void, std::string> schreiben(const std::filesystem::path& p, std::string_view inhalt) override {
    merken("schreiben " + p.filename().string());
    if (schreiben_scheitert) {
      // Like a full disk: part of the text lands, then the write fails.
      (void)system_ablage().schreiben(p, inhalt.substr(0, inhalt.size() / 2));
      return std::unexpected(p.string() + ": No space left on device");
    }
    return system_ablage().schreiben(p, inhalt);
  }
  std::expected<void, std::string> ersetzen(const std::filesystem::path& von,
                                            const std::filesystem::path& nach) override {
    merken("ersetzen " + von.filename().string() + " " + nach.filename().string());
    if (ersetzen_scheitert) return std::unexpected(nach.string() + ": Permission denied");
    return system_ablage().ersetzen(von, nach);
  }
  std::expected<bool, std::string> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                           const std::filesystem::path& nach) override {
    merken("beiseite " + von.filename().string() + " " + nach.filename().string());
    if (beiseite_scheitert) return std::unexpected(von.string() + ": Permission denied");
    return system_ablage().umbenennen_ohne_ersetzen(von, nach);
  }
  std::expected<void, std::string> ordner_sichern(const std::filesystem::path& ordner) override {
    merken("ordner_sichern");
    if (ordner_sichern_scheitert) return std::unexpected(ordner.string() + ": Input/output error");
    return system_ablage().ordner_sichern(ordner);
  }
  std::expected<void, std::string> privaten_ordner_anlegen(const std::filesystem::path& ordner) override {
    return system_ablage().privaten_ordner_anlegen(ordner);
  }

 private:
  void merken(std::string s) {
    std::lock_guard lock(m_);
    schritte_.push_back(std::move(s));
  }
  std::mutex m_;
  std::vector<std::string> schritte_;
};

}  // namespace ovrel::test
