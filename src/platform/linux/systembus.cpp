/*
 * Connects to the system bus privately: its address is looked up, then a new authenticated
 * message-bus connection is made to it. On failure the connection stays null and fehler_ keeps the
 * reason; the destructor closes and releases only a made connection.
 */
#include "platform/linux/systembus.h"

namespace ovrel {

Systembus::Systembus() {
  GError* fehler = nullptr;
  gchar* adresse = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &fehler);
  if (adresse) {
    verbindung_ = g_dbus_connection_new_for_address_sync(
        adresse,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &fehler);
    g_free(adresse);
  }
  if (!verbindung_) fehler_ = fehler ? fehler->message : "no system bus";
  g_clear_error(&fehler);
}

Systembus::~Systembus() {
  if (!verbindung_) return;
  g_dbus_connection_close_sync(verbindung_, nullptr, nullptr);
  g_object_unref(verbindung_);
}

}  // namespace ovrel
