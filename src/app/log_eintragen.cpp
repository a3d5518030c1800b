#include "app/log_eintragen.h"

#include <algorithm>

#include "log/log_datei.h"

namespace ovrel {

void log_eintragen(AppState& app, const Entry* alt, const Entry& neu) {
  std::lock_guard lock(app.entries_mutex);
  std::erase_if(app.entries, [&](const Entry& e) { return (alt && gleicher_lauf(e, *alt)) || gleicher_lauf(e, neu); });
  app.entries.push_back(eintrag_kopieren(neu));
  log_speichern(app.entries, app.log_pfad());
}

}  // namespace ovrel
