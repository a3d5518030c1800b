// The table of the page's thirty-eight commands: name, whether it runs on the
// asynchronous runtime, and its handler. Each area puts in its handlers from
// its own file app/befehle/<area>.cpp (see bereiche.h).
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
  std::string_view name;
  bool asynchron = false;
  Handler handler;
};

class Befehlstabelle {
 public:
  Befehlstabelle();  // every command of the table, none with a handler yet

  // Wires the handler of `name`; a name that is not in the table is a
  // programming fault and aborts.
  void eintragen(std::string_view name, Handler handler);

  // The command of exactly this name that has a handler, or nullptr.
  const Befehl* finden(std::string_view name) const;

  const std::vector<Befehl>& befehle() const { return befehle_; }

 private:
  std::vector<Befehl> befehle_;
};

// The program's table with every area's handlers, built on first use; a
// command that no area wires in is a programming fault and aborts.
const Befehlstabelle& befehlstabelle();

}  // namespace ovrel
