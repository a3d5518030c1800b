/*
 * Under the card log's lock, drops every entry of `alt`'s or `neu`'s run, appends one copy of
 * `neu` and saves the whole log.
 */
#include "app/log_eintragen.h"

#include <algorithm>

#include "log/log_datei.h"

namespace ovrel {

void log_eintragen(AppState& app, const Entry* alt, const Entry& neu) {
  auto entries = app.entries.sperren();
  std::erase_if(*entries, [&](const Entry& e) { return (alt && gleicher_lauf(e, *alt)) || gleicher_lauf(e, neu); });
  entries->push_back(eintrag_kopieren(neu));
  log_speichern(*entries, app.log_pfad(), app.umgebung.fs());
}

}  // namespace ovrel
