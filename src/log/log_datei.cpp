#include "log/log_datei.h"

#include <algorithm>

#include "config/store_datei.h"

namespace ovrel {

void log_speichern(const std::vector<Entry>& entries, const std::filesystem::path& ziel, Dateisystem& ablage) {
  (void)store_speichern(ziel, log_text(entries), ablage);
}

bool gleicher_lauf(const Entry& a, const Entry& b) {
  return a.production == b.production && a.fingerprint == b.fingerprint && a.started == b.started;
}

Entry eintrag_kopieren(const Entry& e) { return e; }

std::vector<Entry> eintraege_der_produktion(const std::vector<Entry>& entries, std::string_view production) {
  std::vector<Entry> auswahl;
  for (const Entry& e : entries)
    if (e.production == production) auswahl.push_back(eintrag_kopieren(e));
  return auswahl;
}

std::vector<std::string> sicherungen_von(const Entry& e) {
  if (!e.backups.empty()) return e.backups;
  if (!e.dest_b.empty()) return {e.dest_b};
  return {};
}

std::string ergebnis_text(const Entry& e) {
  switch (e.status.art) {
    case Kartenstatus::Art::Laeuft: return "Running";
    case Kartenstatus::Art::Verifiziert:
      return sicherungen_von(e).empty() ? "Saved and verified \u2013 no backup" : "Saved and verified";
    case Kartenstatus::Art::Fehler: return "Error: " + e.status.meldung;
  }
  return {};
}

}  // namespace ovrel
