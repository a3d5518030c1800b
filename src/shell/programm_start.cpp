#include "shell/programm_start.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/befehle/aufgaben.h"
#include "app/datenordner.h"
#include "app/einrichten.h"
#include "app/hintergrund.h"
#include "app/programm_ende.h"
#include "base/pfad_text.h"
#include "platform/ordner_sperre.h"
#include "app/kartenfluss/karten_thread.h"
#include "base/meldung.h"
#include "companion/companion_kanal.h"
#include "frameio/anmeldung.h"
#include "log/log_datei.h"
#include "platform/prozess.h"
#include "platform/seitenspeicher.h"
#include "platform/umgebung.h"
#include "shell/fenster.h"
#include "shell/gtk_anwendung.h"
#include "shell/hauptschleife.h"
#include "update/installieren.h"

namespace ovrel {
namespace {

struct Start {
  std::filesystem::path datenordner;
  std::optional<OrdnerSperre> sperre;  // held for the life of the process
  FensterOptionen optionen;
  std::unique_ptr<GtkAnwendung> anwendung;
  std::unique_ptr<Aufgaben> aufgaben;
  Befehlsumfeld umfeld;
  std::string fehler;
  bool gestartet = false;
  GtkWidget* fenster = nullptr;  // the window "main", once it is open
};

void aktivieren(GtkApplication* gapp, gpointer p) {
  auto* s = static_cast<Start*>(p);
  if (s->gestartet) {  // one window; a second activation (a second start) shows the first
    if (s->fenster) gtk_window_present(GTK_WINDOW(s->fenster));
    return;
  }
  s->gestartet = true;
  // A second process that couldn't reach this one through the session bus
  // stops at the data folder's lock, before it reads or writes a store.
  std::expected<std::shared_ptr<AppState>, std::string> app = std::unexpected(std::string());
  if (auto angelegt = datenordner_anlegen(s->datenordner, system_umgebung().fs()); !angelegt) {
    app = std::unexpected(angelegt.error());
  } else if (auto gesperrt = ordner_sperren(s->datenordner); !gesperrt) {
    app = std::unexpected(gesperrt.error());
  } else {
    s->sperre.emplace(std::move(*gesperrt));
    // The folder is there: created once, above. The card log loads while the window opens.
    app = stores_laden_log_spaeter(s->datenordner, system_umgebung());
  }
  if (!app) {
    s->fehler = app.error();
    g_application_quit(G_APPLICATION(gapp));
    return;
  }
  s->anwendung = std::make_unique<GtkAnwendung>(gapp);
  log_nachladen_starten(*app, *s->anwendung);
  s->aufgaben = std::make_unique<Aufgaben>();
  s->umfeld.app = *app;
  s->umfeld.anwendung = s->anwendung.get();
  s->umfeld.aufgaben = s->aufgaben.get();
  s->umfeld.karten_starten = karten_starter(*app, *s->anwendung);
  s->fenster = fenster_oeffnen(gapp, *s->anwendung, s->umfeld, s->optionen);
  hintergrund_starten(*app, *s->anwendung, standard_hintergrund());
  // Update downloads an ended run of the program cut off lie beside it.
  if (auto programm = eigene_programmdatei(); !programm.empty())
    update_reste_entfernen(system_umgebung().fs(), programm);
}

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C) end the program
// as closing the window does: the main loop ends, then the end runs.
gboolean signal_beenden(gpointer gapp) {
  g_application_quit(G_APPLICATION(gapp));
  return G_SOURCE_CONTINUE;
}

// The program opened with URLs (a sign-in redirect of the identity service):
// start as usual, then hand them to the sign-in callback.
void oeffnen(GtkApplication* gapp, gpointer dateien, gint anzahl, gchar*, gpointer p) {
  auto* s = static_cast<Start*>(p);
  aktivieren(gapp, p);
  nlohmann::json urls = nlohmann::json::array();
  for (gint i = 0; i < anzahl; ++i) {
    gchar* uri = g_file_get_uri(static_cast<GFile**>(dateien)[i]);
    urls.push_back(uri ? uri : "");
    g_free(uri);
  }
  deep_link_empfangen(urls.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), [s] {
    if (s->fenster) gtk_window_present(GTK_WINDOW(s->fenster));
  });
}

// The windows' icon "ovrel" from the icon theme, which also looks in the data
// folder installed beside the program (bin/../share/icons): a program
// installed under any prefix finds its own. Without it the window has none.
void symbol_einrichten() {
  std::filesystem::path programm = eigene_programmdatei();
  if (!programm.empty()) {
    std::filesystem::path symbole = (programm.parent_path() / OVREL_DATEN_RELATIV / "icons").lexically_normal();
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), symbole.c_str());
  }
  gtk_window_set_default_icon_name("ovrel");
}

// The application's name on the session bus: one per data folder, so that
// programs with folders of their own (tests, a second user setup) run side
// by side while a second start on one folder reaches the first.
std::string anwendungs_kennung(const std::filesystem::path& datenordner) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a of the folder's bytes
  for (unsigned char c : datenordner.native()) h = (h ^ c) * 1099511628211ull;
  return fmt::format("{}.d{:016x}", app_kennung, h);
}

}  // namespace

int programm_start(int argc, char** argv) {
  grosse_bloecke_direkt();
  meldungen_nach_stderr();
  auto* s = new Start{};  // lives as long as the process: threads keep using it
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      const char* erlaubt = std::getenv("OVREL_AUTOMATION");
      s->optionen.automation = erlaubt && std::strcmp(erlaubt, "1") == 0;
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  char** v = args.data();
  if (!gtk_init_check(&n, &v)) {
    std::fprintf(stderr, "ovrel could not start: no display to open the window on\n");
    return 1;
  }
  symbol_einrichten();
  auto ordner = datenordner_aus_umgebung();
  if (!ordner) {
    std::fprintf(stderr, "ovrel could not start: %s\n", ordner.error().c_str());
    return 1;
  }
  s->datenordner = *ordner;
  // One running program per data folder: a second start hands its
  // activation (and any URLs) to the first through the session bus.
  const std::string kennung = anwendungs_kennung(s->datenordner);
  GtkApplication* gapp =
      gtk_application_new(kennung.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(gapp, "activate", G_CALLBACK(aktivieren), s);
  g_signal_connect(gapp, "open", G_CALLBACK(oeffnen), s);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, signal_beenden, gapp);
  int code = g_application_run(G_APPLICATION(gapp), n, v);
  hauptschleife_beendet();
  // Neither activated nor opened here: the running program was.
  if (!s->gestartet && code == 0) {
    std::fprintf(stderr, "ovrel is already running with the data folder %s; its window was brought to the front\n",
                 pfad_text(s->datenordner).c_str());
    return code;
  }
  if (!s->fehler.empty()) {
    std::fprintf(stderr, "ovrel could not start: %s\n", s->fehler.c_str());
    return 1;
  }
  if (s->anwendung) code = s->anwendung->exit_code();
  // The workers stop and are waited for, the card log's saves are written;
  // a card still copying stops where it is and resumes on its next insert. A paired
  // phone learns that the program is gone. The process ends without tearing
  // down what a thread past its time still uses.
  programm_beenden(s->aufgaben.get());
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace ovrel
