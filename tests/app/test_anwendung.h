// An application handle for tests: keeps every event, every desktop
// notification and every exit request, and answers notifications with
// `mitteilung_fehler` when that is set. Safe from any thread; read the
// records once the senders are done.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/anwendung.h"
#include "aufzeichnung.h"

namespace ovrel::test {

class TestAnwendung : public Anwendung {
 public:
  void senden(std::string_view name, const nlohmann::json& daten) override { aufzeichnung.senden(name, daten); }
  std::string version() const override { return "0.57.0"; }
  std::expected<void, std::string> benachrichtigen(const std::string& titel, const std::string& text) override {
    std::lock_guard lock(mutex_);
    mitteilungen.emplace_back(titel, text);
    if (mitteilung_fehler) return std::unexpected(*mitteilung_fehler);
    return {};
  }
  void beenden(int code) override {
    std::lock_guard lock(mutex_);
    beendet = code;
  }

  Aufzeichnung aufzeichnung;
  std::vector<std::pair<std::string, std::string>> mitteilungen;
  std::optional<std::string> mitteilung_fehler;
  std::optional<int> beendet;

 private:
  std::mutex mutex_;
};

}  // namespace ovrel::test
