// Stand-ins until the record store's own definitions are built; weak, so the
// real ones replace them as soon as they link.
#include <fmt/format.h>

#include "config/registry.h"
#include "config/utf8.h"

namespace ovrel {

[[gnu::weak]] std::string_view leerraum_trimmen(std::string_view t) {
  // Only ASCII space and the bytes from tab through carriage return count as white space here.
  auto leer = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!t.empty() && leer(t.front())) t.remove_prefix(1);
  while (!t.empty() && leer(t.back())) t.remove_suffix(1);
  return t;
}

[[gnu::weak]] bool utf8_gueltig(std::string_view t) {
  for (unsigned char c : t) {
    if (c >= 0x80) return false;
  }
  return true;
}

[[gnu::weak]] std::string zaehler_schluessel(std::string_view production, std::string_view name) {
  // Only the production is trimmed: " P " and "Ann" give the key "P/Ann".
  return fmt::format("{}/{}", leerraum_trimmen(production), name);
}

}  // namespace ovrel

#include "log/log_datei.h"

namespace ovrel {

[[gnu::weak]] std::vector<std::string> sicherungen_von(const Entry& e) {
  // A backups list wins over the single dest_b, and an entry with neither has no backups.
  if (!e.backups.empty()) return e.backups;
  if (!e.dest_b.empty()) return {e.dest_b};
  return {};
}

[[gnu::weak]] std::string ergebnis_text(const Entry& e) {
  switch (e.status.art) {
    case Kartenstatus::Art::Laeuft: return "Running";
    case Kartenstatus::Art::Fehler: return "Error: " + e.status.meldung;
    case Kartenstatus::Art::Verifiziert: break;
  }
  // A verified card's text depends only on whether it has any backup.
  return sicherungen_von(e).empty() ? "Saved and verified – no backup" : "Saved and verified";
}

}  // namespace ovrel
