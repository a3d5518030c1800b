/*
 * Holds the page's commands in a vector in the order they were registered and finds them by their
 * exact name. The program's single table is built once, on first use, by the registration
 * functions of the areas. After that it is only read, and it is never destroyed.
 */
#include "app/befehle/tabelle.h"

#include <cstdlib>
#include <string>

#include "base/meldung.h"
#include "app/befehle/bereiche.h"

namespace ovrel {

void Befehlstabelle::eintragen(std::string_view name, Handler handler) { hinzufuegen(name, false, std::move(handler)); }

void Befehlstabelle::eintragen_asynchron(std::string_view name, Handler handler) {
  hinzufuegen(name, true, std::move(handler));
}

void Befehlstabelle::hinzufuegen(std::string_view name, bool asynchron, Handler handler) {
  // A duplicate name or an empty handler stops the program during registration, so no lookup can
  // ever see two commands with the same name.
  if (finden(name) || !handler) {
    melden("the command " + std::string(name) + " is registered twice or without a handler");
    std::abort();
  }
  befehle_.push_back({std::string(name), asynchron, std::move(handler)});
}

const Befehl* Befehlstabelle::finden(std::string_view name) const {
  // A linear scan; the table holds one entry per name, so the first match is the only one.
  for (const Befehl& b : befehle_)
    if (b.name == name) return &b;
  return nullptr;
}

const Befehlstabelle& befehlstabelle() {
  // Never destroyed: tasks of the asynchronous commands may outlive main.
  static const Befehlstabelle* tabelle = [] {
    auto* t = new Befehlstabelle;
    Befehlstabelle& tab = *t;
    // The areas register in this order, and `befehle()` lists them the same way. A name registered
    // by two areas aborts the program the first time the table is used.
    befehle_zustand(tab);
    befehle_projekt(tab);
    befehle_einstellungen(tab);
    befehle_kameras(tab);
    befehle_karte(tab);
    befehle_pruefung(tab);
    befehle_berichte(tab);
    befehle_update(tab);
    befehle_companion(tab);
    befehle_frameio(tab);
    return t;
  }();
  return *tabelle;
}

}  // namespace ovrel
