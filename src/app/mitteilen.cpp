/*
 * The companion link always gets the notice, and the system notification only when settings allow
 * it; that call's failure is ignored here, while the test notice returns it.
 */
#include "app/mitteilen.h"

#include "app/companion_anbindung.h"

namespace ovrel {

void mitteilen(AppState& app, Anwendung& anwendung, const std::string& titel, const std::string& text,
               const CompanionWeg& companion) {
  companion(titel, text);
  bool an = app.config.sperren()->notifications;
  if (an) (void)anwendung.benachrichtigen(titel, text);
}

void mitteilen(AppState& app, Anwendung& anwendung, const std::string& titel, const std::string& text) {
  mitteilen(app, anwendung, titel, text, companion_mitteilung);
}

std::expected<void, std::string> mitteilung_test(Anwendung& anwendung) {
  return anwendung.benachrichtigen(test_mitteilung_titel, test_mitteilung_text);
}

}  // namespace ovrel
