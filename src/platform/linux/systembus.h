// A private connection to the system D-Bus for one task.
//
// Not the process-wide shared connection: that one ends the whole process
// when the bus goes away (a restarted D-Bus must not end a running copy),
// and it would keep an address that tests point elsewhere.
#pragma once

#include <gio/gio.h>

#include <string>

namespace ovrel {

class Systembus {
 public:
  Systembus();   // connects; `fehler()` says why when it couldn't
  ~Systembus();  // closes the connection
  Systembus(const Systembus&) = delete;
  Systembus& operator=(const Systembus&) = delete;

  GDBusConnection* verbindung() const { return verbindung_; }
  const std::string& fehler() const { return fehler_; }

 private:
  GDBusConnection* verbindung_ = nullptr;
  std::string fehler_;
};

}  // namespace ovrel
