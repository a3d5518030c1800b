// A private D-Bus daemon that stands in for the system bus, and a fake login
// manager on it that hands out inhibitor descriptors (the read end stays here,
// so the test sees when the guard lets go).
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace ovrel::test {

class FalscherBus {
 public:
  FalscherBus();  // starts dbus-daemon; `adresse()` is empty when that failed
  ~FalscherBus();
  const std::string& adresse() const { return adresse_; }

 private:
  std::string ordner_, adresse_, pid_;
};

class FalscherLoginManager {
 public:
  explicit FalscherLoginManager(const std::string& adresse);
  ~FalscherLoginManager();
  bool bereit() const { return bereit_; }
  // The arguments of every Inhibit call, joined by '|'.
  std::vector<std::string> aufrufe() const;
  // True when every inhibitor handed out has been closed by its holder,
  // waiting up to `warten_ms` for each (the bus may close its own copy late).
  bool alle_freigegeben(int warten_ms = 0) const;

  struct Zustand;

 private:
  Zustand* zustand_;
  std::thread schleife_;
  bool bereit_ = false;
};

}  // namespace ovrel::test
