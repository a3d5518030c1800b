#include "app/kartenfluss/log_eintragen.h"

#include <algorithm>

#include "log/log_datei.h"

namespace ovrel {

void log_eintragen(AppState& app, const Entry* alt, const Entry& neu) {
  LogAbzug abzug;
  {
    auto entries = app.entries.sperren();
    std::erase_if(*entries, [&](const Entry& e) { return (alt && gleicher_lauf(e, *alt)) || gleicher_lauf(e, neu); });
    entries->push_back(eintrag_kopieren(neu));
    abzug = log_abziehen(*entries, app.log_pfad());
  }
  // Written outside the lock: the page's snapshot doesn't wait for the disk.
  log_abzug_speichern(abzug, app.umgebung.fs());
}

}  // namespace ovrel
