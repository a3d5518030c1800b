/*
 * Keeps the system from sleeping or going idle while a WachHalter lives: it asks the login
 * manager's Inhibit over a private system-bus connection for a blocking lock, holds the descriptor
 * it returns and closes it on destruction. A failure is reported once per process, whatever its
 * reason.
 */
#include "platform/wachhalten.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "base/meldung.h"
#include "platform/linux/systembus.h"

namespace ovrel {
namespace {

void einmal_melden(const std::string& grund) {
  static std::once_flag gemeldet;
  std::call_once(gemeldet, [&] {
    melden("Keep-awake unavailable, the system may sleep during a copy: " + grund);
  });
}

// The inhibitor's file descriptor, or -1 with the reason in `grund`.
int sperre_holen(std::string& grund) {
  Systembus bus;  // the inhibitor outlives the connection: it ends when its descriptor closes
  if (!bus.verbindung()) {
    grund = bus.fehler();
    return -1;
  }
  GError* fehler = nullptr;
  GUnixFDList* fds = nullptr;
  GVariant* antwort = g_dbus_connection_call_with_unix_fd_list_sync(
      bus.verbindung(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "sleep:idle", "ovrel", "A card is being copied", "block"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &fds, nullptr, &fehler);
  int fd = -1;
  if (antwort) {
    gint32 index = -1;
    g_variant_get(antwort, "(h)", &index);
    // The answer carries only an index into the descriptor list sent along with it; the descriptor
    // itself comes from that list.
    if (fds) fd = g_unix_fd_list_get(fds, index, &fehler);
    g_variant_unref(antwort);
  }
  if (fds) g_object_unref(fds);
  // A missing list or a bad index leaves fd at -1, with this reason when no GError was set.
  if (fd < 0) grund = fehler ? fehler->message : "the login manager gave no inhibitor";
  g_clear_error(&fehler);
  return fd;
}

}  // namespace

WachHalter::WachHalter() {
  std::string grund;
  fd_ = sperre_holen(grund);
  if (fd_ < 0) einmal_melden(grund);
}

WachHalter::~WachHalter() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ovrel
