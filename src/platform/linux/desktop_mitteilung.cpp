/*
 * Shows one desktop notification through libnotify, which is set up on first use under a
 * process-wide lock, and on failure returns the library's message or a fixed text, flattened to a
 * single line.
 */
#include "platform/desktop_mitteilung.h"

#include <libnotify/notify.h>

#include <mutex>

namespace ovrel {

std::expected<void, std::string> desktop_mitteilung(const std::string& titel, const std::string& text) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (!notify_is_initted() && !notify_init("ovrel")) return std::unexpected("Notifications can't be set up");
  NotifyNotification* n = notify_notification_new(titel.c_str(), text.c_str(), nullptr);
  if (!n) return std::unexpected("Notifications can't be set up");
  GError* fehler = nullptr;
  gboolean gezeigt = notify_notification_show(n, &fehler);
  g_object_unref(n);
  if (gezeigt) return {};
  std::string meldung = fehler && fehler->message ? fehler->message : "The notification could not be shown";
  if (fehler) g_error_free(fehler);
  // Line breaks become spaces so the error reads as one line.
  for (char& c : meldung)
    if (c == '\n' || c == '\r') c = ' ';
  return std::unexpected(meldung);
}

}  // namespace ovrel
