// File access for tests: does the real work through system_ablage() but can
// fail any changing step on demand, and records the changing steps it was
// asked to do.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ablage.h"

namespace ovrel::test {

class FehlerAblage final : public Ablage {
  using Ergebnis = std::expected<void, std::error_code>;

 public:
  bool ordner_anlegen_scheitert = false;            // read-only file system
  bool schreiben_scheitert = false;                 // half the bytes land, then the disk is full
  bool neu_schreiben_scheitert = false;             // disk full before anything is created
  bool ersetzen_scheitert = false;                  // permission denied
  bool umbenennen_ohne_ersetzen_scheitert = false;  // permission denied
  bool ordner_sichern_scheitert = false;            // input/output error

  // "<operation> <file name> [<file name>]" per changing step, e.g.
  // "ersetzen config.json.tmp config.json"; "ordner_sichern" without a name.
  std::vector<std::string> schritte() {
    std::lock_guard lock(m_);
    return schritte_;
  }

  std::expected<std::string, std::error_code> lesen(const std::filesystem::path& p) override {
    return echt().lesen(p);
  }
  bool existiert(const std::filesystem::path& p) override { return echt().existiert(p); }
  std::expected<std::vector<std::string>, std::error_code> namen(const std::filesystem::path& o) override {
    return echt().namen(o);
  }
  Ergebnis ordner_anlegen(const std::filesystem::path& o) override {
    merken("ordner_anlegen " + o.filename().string());
    if (ordner_anlegen_scheitert) return fehler(std::errc::read_only_file_system);
    return echt().ordner_anlegen(o);
  }
  Ergebnis privaten_ordner_anlegen(const std::filesystem::path& o) override {
    merken("privaten_ordner_anlegen " + o.filename().string());
    return echt().privaten_ordner_anlegen(o);
  }
  Ergebnis schreiben(const std::filesystem::path& p, std::string_view bytes) override {
    merken("schreiben " + p.filename().string());
    if (schreiben_scheitert) {
      (void)echt().schreiben(p, bytes.substr(0, bytes.size() / 2));
      return fehler(std::errc::no_space_on_device);
    }
    return echt().schreiben(p, bytes);
  }
  Ergebnis neu_schreiben(const std::filesystem::path& p, std::string_view bytes) override {
    merken("neu_schreiben " + p.filename().string());
    if (neu_schreiben_scheitert) return fehler(std::errc::no_space_on_device);
    return echt().neu_schreiben(p, bytes);
  }
  Ergebnis ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    merken("ersetzen " + von.filename().string() + " " + nach.filename().string());
    if (ersetzen_scheitert) return fehler(std::errc::permission_denied);
    return echt().ersetzen(von, nach);
  }
  Ergebnis umbenennen_ohne_ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    merken("umbenennen_ohne_ersetzen " + von.filename().string() + " " + nach.filename().string());
    if (umbenennen_ohne_ersetzen_scheitert) return fehler(std::errc::permission_denied);
    return echt().umbenennen_ohne_ersetzen(von, nach);
  }
  Ergebnis ordner_sichern(const std::filesystem::path& o) override {
    merken("ordner_sichern");
    if (ordner_sichern_scheitert) return fehler(std::errc::io_error);
    return echt().ordner_sichern(o);
  }
  Ergebnis entfernen(const std::filesystem::path& p) override {
    merken("entfernen " + p.filename().string());
    return echt().entfernen(p);
  }

 private:
  static Ablage& echt() { return system_ablage(); }
  static std::unexpected<std::error_code> fehler(std::errc e) { return std::unexpected(std::make_error_code(e)); }
  void merken(std::string s) {
    std::lock_guard lock(m_);
    schritte_.push_back(std::move(s));
  }
  std::mutex m_;
  std::vector<std::string> schritte_;
};

}  // namespace ovrel::test
