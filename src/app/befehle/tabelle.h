// The table of the page's commands: name, whether it runs on the asynchronous
// runtime, and its handler. The table is what the areas' registrations put
// in, each from its own file app/befehle/<area>.cpp (see bereiche.h): a
// command is named in exactly one place, its registration.
// Built once; read-only afterwards and then safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/befehle/argumente.h"
#include "app/befehle/befehl.h"

namespace ovrel {

using Handler = std::function<BefehlsErgebnis(const Befehlsumfeld&, const Argumente&)>;

struct Befehl {
  std::string name;
  bool asynchron = false;
  Handler handler;
};

class Befehlstabelle {
 public:
  // Adds the command `name`, run on the calling thread. A name given twice is
  // a programming fault and aborts.
  void eintragen(std::string_view name, Handler handler);
  // The same for a command that waits on a peer or the disk: it runs as a
  // task of the asynchronous runtime.
  void eintragen_asynchron(std::string_view name, Handler handler);

  // The command of exactly this name, or nullptr.
  const Befehl* finden(std::string_view name) const;

  const std::vector<Befehl>& befehle() const { return befehle_; }

 private:
  void hinzufuegen(std::string_view name, bool asynchron, Handler handler);

  std::vector<Befehl> befehle_;
};

// The program's table with every area's commands, built on first use.
const Befehlstabelle& befehlstabelle();

}  // namespace ovrel
