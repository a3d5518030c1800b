// A private D-Bus daemon that stands in for the system bus, and fake system
// services on it (a login manager, UDisks2) that record every call.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "temp_ordner.h"

namespace ovrel::test {

class FalscherBus {
 public:
  FalscherBus();  // starts dbus-daemon; `adresse()` is empty when that failed
  ~FalscherBus();
  const std::string& adresse() const { return adresse_; }

 private:
  TempOrdner ordner_;
  std::string adresse_, pid_;
};

// A service that owns `name` on the bus. Its methods answer with an empty
// reply, or with a fresh descriptor when their only output is of type "h"
// (the read end stays here, so the test sees when the caller lets go).
// Objects, properties and failures are set up before `starten`.
class FalscherDienst {
 public:
  FalscherDienst(const std::string& adresse, const std::string& name);
  ~FalscherDienst();

  // An object with the interfaces of its introspection XML ("<node>…</node>").
  void objekt(const std::string& pfad, const std::string& xml);
  // A property value in GVariant text form, e.g. "true" or "objectpath '/x'".
  void eigenschaft(const std::string& pfad, const std::string& schnittstelle, const std::string& name,
                   const std::string& wert);
  // The next `anzahl` calls of `methode` fail with the D-Bus error `fehlername` and `text`.
  void scheitern(const std::string& methode, int anzahl, const std::string& fehlername, const std::string& text);
  // Calls of `methode` answer with this value in GVariant text form, e.g. "(uint32 1,)".
  void antwort(const std::string& methode, const std::string& wert);
  // Takes the name and starts answering; false when the bus refused.
  bool starten();

  // Every method call as "{object} {interface}.{method}".
  std::vector<std::string> aufrufe() const;
  // Every call's arguments in GVariant text form, in call order.
  std::vector<std::string> argumente() const;
  // True when every descriptor handed out has been closed by its holder,
  // waiting up to `warten_ms` for each (the bus may close its own copy late).
  bool alle_freigegeben(int warten_ms = 0) const;

  struct Zustand;

 private:
  Zustand* zustand_;
  std::thread schleife_;
};

}  // namespace ovrel::test
