/*
 * Starts a private dbus-daemon from a generated configuration and provides FalscherDienst, a GDBus
 * fake service on that bus. The service records each method call and its printed arguments. It
 * answers with a counted failure, a configured reply, an empty reply, or, for methods whose first
 * out argument is a file descriptor, the write end of a new pipe. Properties are served from a
 * text map. Objects, properties, failures and replies are set before starten, which claims the bus
 * name and runs the service's main loop on its own thread; the state that both threads use is
 * guarded by sperre.
 */
#include "falscher_bus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>

#include "platform/prozess.h"

namespace ovrel::test {

FalscherBus::FalscherBus() {
  // A custom bus listening on a socket in ordner_, with EXTERNAL authentication and a policy that
  // lets any client send, eavesdrop and own any name.
  std::ofstream(ordner_ / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>custom</type><listen>unix:path="
      << (ordner_ / "bus").string() << "</listen><auth>EXTERNAL</auth>"
      << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  // The daemon runs in the foreground, left running: a daemon that forks
  // away from a program that is waited for would be ended with it. It says
  // it is ready by writing its process id once it listens.
  const auto pid_datei = ordner_ / "pid";
  {
    std::string conf;
    std::ifstream ein(ordner_ / "bus.conf");
    // Reading up to '\0' takes in the whole file, so the pidfile element can be inserted before
    // the closing tag.
    std::getline(ein, conf, '\0');
    conf.insert(conf.find("</busconfig>"), "<pidfile>" + pid_datei.string() + "</pidfile>");
    std::ofstream(ordner_ / "bus.conf", std::ios::trunc) << conf;
  }
  // If the daemon can't be started, pid_ and adresse_ stay empty, which is what callers test to
  // skip or fail.
  if (!prozess_starten({"/usr/bin/dbus-daemon", {"--nofork", "--config-file=" + (ordner_ / "bus.conf").string()}}))
    return;
  // Up to 200 tries 50 ms apart, about ten seconds.
  for (int i = 0; i < 200 && pid_.empty(); ++i) {
    std::ifstream ein(pid_datei);
    std::string zeile;
    // Demanding that eof is not yet reached means the id was followed by a newline, so a pid file
    // still being written is not taken.
    if (ein && std::getline(ein, zeile) && !zeile.empty() && ein.eof() == false) pid_ = zeile;
    if (pid_.empty()) ::usleep(50'000);
  }
  // The address is set only once the daemon has reported that it is ready.
  if (!pid_.empty()) adresse_ = "unix:path=" + (ordner_ / "bus").string();
}

FalscherBus::~FalscherBus() {
  // Stops the daemon through /bin/kill with its default signal.
  if (!pid_.empty()) (void)prozess_ausfuehren({"/bin/kill", {pid_}});
}

// Shared by the test thread and the service's loop thread.
struct FalscherDienst::Zustand {
  std::string name;
  GMainContext* kontext = nullptr;
  GMainLoop* schleife = nullptr;
  GDBusConnection* verbindung = nullptr;
  std::vector<GDBusNodeInfo*> knoten;
  std::map<std::string, std::string> eigenschaften;  // "{object} {interface}.{name}" → value text
  struct Fehler { int anzahl; std::string name, text; };
  std::map<std::string, Fehler> fehler;              // method name → failures left
  std::map<std::string, std::string> antworten;      // method name → reply value text
  mutable std::mutex sperre;
  std::vector<std::string> aufrufe, argumente;
  // Read ends of the pipes handed out. They are kept so alle_freigegeben can tell whether every
  // write end has been closed, and they are closed in the destructor.
  std::vector<int> lese_enden;
};

namespace {

using Zustand = FalscherDienst::Zustand;

// Handles every call on every registered object. It checks a pending failure first, then a
// configured reply, then a file-descriptor reply, and otherwise gives an empty reply.
void rufen(GDBusConnection*, const gchar*, const gchar* objekt, const gchar* schnittstelle, const gchar* methode,
           GVariant* argumente, GDBusMethodInvocation* aufruf, gpointer daten) {
  auto* z = static_cast<Zustand*>(daten);
  gchar* text = g_variant_print(argumente, FALSE);
  std::unique_lock l(z->sperre);
  z->aufrufe.push_back(std::string(objekt) + " " + schnittstelle + "." + methode);
  z->argumente.push_back(text);
  g_free(text);
  // When the count reaches zero the method falls through to the later branches. For example,
  // scheitern("Unmount", 1, ...) fails the first call, and the second one gets the configured
  // reply or an empty one.
  if (auto f = z->fehler.find(methode); f != z->fehler.end() && f->second.anzahl > 0) {
    --f->second.anzahl;
    // The name and text are copied out before unlocking, since the map may change once the lock is
    // released.
    auto [name, meldung] = std::pair(f->second.name, f->second.text);
    l.unlock();
    return g_dbus_method_invocation_return_dbus_error(aufruf, name.c_str(), meldung.c_str());
  }
  if (auto a = z->antworten.find(methode); a != z->antworten.end()) {
    GVariant* wert = g_variant_parse(nullptr, a->second.c_str(), nullptr, nullptr, nullptr);
    l.unlock();
    return g_dbus_method_invocation_return_value(aufruf, wert);
  }
  const GDBusMethodInfo* info = g_dbus_method_invocation_get_method_info(aufruf);
  // The file-descriptor branch is chosen only when the first out argument has signature "h".
  bool mit_fd = info->out_args && info->out_args[0] && std::string(info->out_args[0]->signature) == "h";
  if (!mit_fd) {
    l.unlock();
    // A null value gives an empty reply.
    return g_dbus_method_invocation_return_value(aufruf, nullptr);
  }
  int rohr[2];
  if (pipe(rohr) != 0) {
    l.unlock();
    return g_dbus_method_invocation_return_dbus_error(aufruf, "org.example.Fail", "pipe");
  }
  // The read end is kept here; the write end goes to the caller.
  z->lese_enden.push_back(rohr[0]);
  l.unlock();
  GUnixFDList* liste = g_unix_fd_list_new_from_array(&rohr[1], 1);  // takes the write end
  // Handle 0 refers to the first and only descriptor in the list.
  g_dbus_method_invocation_return_value_with_unix_fd_list(aufruf, g_variant_new("(h)", 0), liste);
  g_object_unref(liste);
}

// Looks properties up under the same "{object} {interface}.{name}" key that eigenschaft stores,
// and parses the stored text on each read.
GVariant* lesen(GDBusConnection*, const gchar*, const gchar* objekt, const gchar* schnittstelle, const gchar* name,
                GError** fehler, gpointer daten) {
  auto* z = static_cast<Zustand*>(daten);
  std::lock_guard l(z->sperre);
  auto it = z->eigenschaften.find(std::string(objekt) + " " + schnittstelle + "." + name);
  if (it == z->eigenschaften.end()) {
    g_set_error(fehler, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }
  return g_variant_parse(nullptr, it->second.c_str(), nullptr, nullptr, fehler);
}

// No setter, so the registered properties can only be read.
const GDBusInterfaceVTable tabelle = {rufen, lesen, nullptr, {}};

}  // namespace

FalscherDienst::FalscherDienst(const std::string& adresse, const std::string& name) : zustand_(new Zustand) {
  zustand_->name = name;
  zustand_->kontext = g_main_context_new();
  zustand_->schleife = g_main_loop_new(zustand_->kontext, FALSE);
  // On failure verbindung stays null, and objekt, starten and the destructor check for that.
  zustand_->verbindung = g_dbus_connection_new_for_address_sync(
      adresse.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Registers every interface of the XML at the path with the shared handlers and state. XML that
// fails to parse, or a missing connection, leaves the call without effect.
void FalscherDienst::objekt(const std::string& pfad, const std::string& xml) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
  if (!info || !zustand_->verbindung) return;
  zustand_->knoten.push_back(info);
  g_main_context_push_thread_default(zustand_->kontext);  // calls arrive on the service's loop
  for (GDBusInterfaceInfo** s = info->interfaces; s && *s; ++s)
    g_dbus_connection_register_object(zustand_->verbindung, pfad.c_str(), *s, &tabelle, zustand_, nullptr, nullptr);
  g_main_context_pop_thread_default(zustand_->kontext);
}

void FalscherDienst::eigenschaft(const std::string& pfad, const std::string& schnittstelle, const std::string& name,
                                 const std::string& wert) {
  std::lock_guard l(zustand_->sperre);
  zustand_->eigenschaften[pfad + " " + schnittstelle + "." + name] = wert;
}

void FalscherDienst::scheitern(const std::string& methode, int anzahl, const std::string& fehlername,
                               const std::string& text) {
  std::lock_guard l(zustand_->sperre);
  zustand_->fehler[methode] = {anzahl, fehlername, text};
}

void FalscherDienst::antwort(const std::string& methode, const std::string& wert) {
  std::lock_guard l(zustand_->sperre);
  zustand_->antworten[methode] = wert;
}

bool FalscherDienst::starten() {
  if (!zustand_->verbindung) return false;
  // The name is claimed synchronously before the loop thread exists; a failed call makes starten
  // return false and starts no thread.
  GVariant* antwort = g_dbus_connection_call_sync(
      zustand_->verbindung, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", zustand_->name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, nullptr);
  if (!antwort) return false;
  g_variant_unref(antwort);
  // The thread captures only the state pointer and runs the loop on the service's own context,
  // where registration put the calls.
  schleife_ = std::thread([z = zustand_] {
    g_main_context_push_thread_default(z->kontext);
    g_main_loop_run(z->schleife);
    g_main_context_pop_thread_default(z->kontext);
  });
  return true;
}

FalscherDienst::~FalscherDienst() {
  // The loop is stopped and joined first, so no handler runs while the state below is freed.
  if (schleife_.joinable()) {
    g_main_loop_quit(zustand_->schleife);
    schleife_.join();
  }
  if (zustand_->verbindung) {
    g_dbus_connection_close_sync(zustand_->verbindung, nullptr, nullptr);
    g_object_unref(zustand_->verbindung);
  }
  for (auto* k : zustand_->knoten) g_dbus_node_info_unref(k);
  g_main_loop_unref(zustand_->schleife);
  g_main_context_unref(zustand_->kontext);
  for (int fd : zustand_->lese_enden) close(fd);
  delete zustand_;
}

std::vector<std::string> FalscherDienst::aufrufe() const {
  std::lock_guard l(zustand_->sperre);
  return zustand_->aufrufe;
}

std::vector<std::string> FalscherDienst::argumente() const {
  std::lock_guard l(zustand_->sperre);
  return zustand_->argumente;
}

bool FalscherDienst::alle_freigegeben(int warten_ms) const {
  std::lock_guard l(zustand_->sperre);
  for (int fd : zustand_->lese_enden) {
    pollfd p{fd, POLLIN, 0};
    // POLLHUP appears only once every copy of the write end is closed. Each read end may wait up
    // to warten_ms, and the first one still held ends the check with false.
    if (poll(&p, 1, warten_ms) != 1 || !(p.revents & POLLHUP)) return false;  // a holder still has it
  }
  return true;
}

}  // namespace ovrel::test
