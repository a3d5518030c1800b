#include "falscher_bus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/prozess.h"

namespace ovrel::test {

FalscherBus::FalscherBus() {
  char muster[] = "/tmp/ovrel-bus-XXXXXX";
  if (!mkdtemp(muster)) return;
  ordner_ = muster;
  std::ofstream(ordner_ + "/bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>custom</type><listen>unix:path="
      << ordner_ << "/bus</listen><auth>EXTERNAL</auth>"
      << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  auto r = prozess_ausfuehren({"/usr/bin/dbus-daemon", {"--fork", "--print-address=1", "--print-pid=1",
                                                        "--config-file=" + ordner_ + "/bus.conf"}});
  if (!r || r->exit_code != 0) return;
  auto zeilenende = r->ausgabe.find('\n');
  if (zeilenende == std::string::npos) return;
  adresse_ = r->ausgabe.substr(0, zeilenende);
  pid_ = r->ausgabe.substr(zeilenende + 1);
  while (!pid_.empty() && pid_.back() == '\n') pid_.pop_back();
}

FalscherBus::~FalscherBus() {
  if (!pid_.empty()) (void)prozess_ausfuehren({"/bin/kill", {pid_}});
  if (!ordner_.empty()) (void)prozess_ausfuehren({"/bin/rm", {"-rf", ordner_}});
}

struct FalscherLoginManager::Zustand {
  GMainContext* kontext = nullptr;
  GMainLoop* schleife = nullptr;
  GDBusConnection* verbindung = nullptr;
  mutable std::mutex sperre;
  std::vector<std::string> aufrufe;
  std::vector<int> lese_enden;
};

namespace {

const char* schnittstelle =
    "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>";

void rufen(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* argumente,
           GDBusMethodInvocation* aufruf, gpointer daten) {
  auto* z = static_cast<FalscherLoginManager::Zustand*>(daten);
  const gchar *was, *wer, *warum, *modus;
  g_variant_get(argumente, "(&s&s&s&s)", &was, &wer, &warum, &modus);
  int rohr[2];
  if (pipe(rohr) != 0) return g_dbus_method_invocation_return_dbus_error(aufruf, "x.Fail", "pipe");
  {
    std::lock_guard l(z->sperre);
    z->aufrufe.push_back(std::string(was) + "|" + wer + "|" + warum + "|" + modus);
    z->lese_enden.push_back(rohr[0]);
  }
  GUnixFDList* liste = g_unix_fd_list_new_from_array(&rohr[1], 1);  // takes the write end
  g_dbus_method_invocation_return_value_with_unix_fd_list(aufruf, g_variant_new("(h)", 0), liste);
  g_object_unref(liste);
}

}  // namespace

FalscherLoginManager::FalscherLoginManager(const std::string& adresse) : zustand_(new Zustand) {
  zustand_->kontext = g_main_context_new();
  zustand_->schleife = g_main_loop_new(zustand_->kontext, FALSE);
  g_main_context_push_thread_default(zustand_->kontext);
  GError* fehler = nullptr;
  zustand_->verbindung = g_dbus_connection_new_for_address_sync(
      adresse.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &fehler);
  if (zustand_->verbindung) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(schnittstelle, nullptr);
    static const GDBusInterfaceVTable tabelle = {rufen, nullptr, nullptr, {}};
    g_dbus_connection_register_object(zustand_->verbindung, "/org/freedesktop/login1", info->interfaces[0],
                                      &tabelle, zustand_, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* antwort = g_dbus_connection_call_sync(
        zustand_->verbindung, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &fehler);
    if (antwort) {
      bereit_ = true;
      g_variant_unref(antwort);
    }
  }
  g_clear_error(&fehler);
  g_main_context_pop_thread_default(zustand_->kontext);
  schleife_ = std::thread([z = zustand_] {
    g_main_context_push_thread_default(z->kontext);
    g_main_loop_run(z->schleife);
    g_main_context_pop_thread_default(z->kontext);
  });
}

FalscherLoginManager::~FalscherLoginManager() {
  g_main_loop_quit(zustand_->schleife);
  schleife_.join();
  if (zustand_->verbindung) {
    g_dbus_connection_close_sync(zustand_->verbindung, nullptr, nullptr);
    g_object_unref(zustand_->verbindung);
  }
  g_main_loop_unref(zustand_->schleife);
  g_main_context_unref(zustand_->kontext);
  for (int fd : zustand_->lese_enden) close(fd);
  delete zustand_;
}

std::vector<std::string> FalscherLoginManager::aufrufe() const {
  std::lock_guard l(zustand_->sperre);
  return zustand_->aufrufe;
}

bool FalscherLoginManager::alle_freigegeben(int warten_ms) const {
  std::lock_guard l(zustand_->sperre);
  for (int fd : zustand_->lese_enden) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, warten_ms) != 1 || !(p.revents & POLLHUP)) return false;  // a writer still holds it
  }
  return true;
}

}  // namespace ovrel::test
