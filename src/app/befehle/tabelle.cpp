#include "app/befehle/tabelle.h"

#include <cstdlib>
#include <string>

#include "base/meldung.h"
#include "app/befehle/bereiche.h"

namespace ovrel {
namespace {

struct Name {
  std::string_view name;
  bool asynchron;
};

constexpr Name namen[] = {
    {"get_state", false},          {"eintrag_clips", false},
    {"platten", false},
    {"platten_uebernehmen", false}, {"projekte", false},
    {"projekt_oeffnen", false},    {"projekt_anlegen", false},
    {"projekt_loeschen", false},   {"projekt_bestaetigen", false},
    {"projekt_schliessen", false}, {"set_config", false},
    {"projektwahl_abbrechen", false}, {"fortsetzung_waehlen", false},
    {"ordner_sichern", false},     {"wiederholen", false},
    {"ordner_vorschau", false},    {"ordner_beispiele", false},
    {"cancel_assign", false},      {"reveal", false},
    {"list_cameras", false},       {"update_camera", false},
    {"assign_operator", false},    {"check_drive", false},
    {"open_report", true},         {"pdf_bericht", true},
    {"export", true},              {"mitteilung_test", false},
    {"update_pruefen", true},      {"update_installieren", true},
    {"feedback_info", false},      {"feedback_senden", true},
    {"companion_status", false},   {"companion_koppeln", true},
    {"companion_entkoppeln", true}, {"frameio_verbinden", false},
    {"frameio_projekte", true},   {"frameio_projekt", false},
    {"frameio_trennen", false},    {"beenden", false},
};

}  // namespace

Befehlstabelle::Befehlstabelle() {
  for (const Name& n : namen) befehle_.push_back({n.name, n.asynchron, nullptr});
}

void Befehlstabelle::eintragen(std::string_view name, Handler handler) {
  for (Befehl& b : befehle_)
    if (b.name == name) {
      b.handler = std::move(handler);
      return;
    }
  melden("no command " + std::string(name) + " in the table");
  std::abort();
}

const Befehl* Befehlstabelle::finden(std::string_view name) const {
  for (const Befehl& b : befehle_)
    if (b.name == name) return b.handler ? &b : nullptr;
  return nullptr;
}

const Befehlstabelle& befehlstabelle() {
  // Never destroyed: tasks of the asynchronous commands may outlive main.
  static const Befehlstabelle* tabelle = [] {
    auto* t = new Befehlstabelle;
    Befehlstabelle& tab = *t;
    befehle_zustand(tab);
    befehle_projekt(tab);
    befehle_einstellungen(tab);
    befehle_karte(tab);
    befehle_pruefung(tab);
    befehle_berichte(tab);
    befehle_update(tab);
    befehle_companion(tab);
    befehle_frameio(tab);
    for (const Befehl& b : tab.befehle()) {
      if (b.handler) continue;
      melden("no handler for the command " + std::string(b.name));
      std::abort();
    }
    return t;
  }();
  return *tabelle;
}

}  // namespace ovrel
