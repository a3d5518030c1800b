/*
 * Routes each notification to the companion path first and then, while the notifications setting
 * is on, to the desktop, whose result is discarded.
 */
#include "app/dienste/mitteilen.h"

#include "app/dienste/companion_anbindung.h"

namespace ovrel {

void mitteilen(AppState& app, Anwendung& anwendung, const std::string& titel, const std::string& text,
               const CompanionWeg& companion) {
  companion(titel, text);
  // The setting is read on every call, so a toggle takes effect with the next notification.
  bool an = app.config.sperren()->notifications;
  if (an) (void)anwendung.benachrichtigen(titel, text);
}

void mitteilen(AppState& app, Anwendung& anwendung, const std::string& titel, const std::string& text) {
  mitteilen(app, anwendung, titel, text, companion_mitteilung);
}

std::function<void(std::string_view, std::string_view)> mitteilen_mit(std::shared_ptr<AppState> app,
                                                                      Anwendung& anwendung) {
  // The state is shared, but `anwendung` is held by reference, so it must outlive the returned
  // function.
  return [app = std::move(app), &anwendung](std::string_view titel, std::string_view text) {
    mitteilen(*app, anwendung, std::string(titel), std::string(text));
  };
}

std::expected<void, std::string> mitteilung_test(Anwendung& anwendung) {
  return anwendung.benachrichtigen(test_mitteilung_titel, test_mitteilung_text);
}

}  // namespace ovrel
