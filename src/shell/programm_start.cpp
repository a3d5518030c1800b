#include "shell/programm_start.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/aufgaben.h"
#include "app/datenordner.h"
#include "app/einrichten.h"
#include "app/hintergrund.h"
#include "app/karten_thread.h"
#include "base/meldung.h"
#include "frameio/anmeldung.h"
#include "platform/prozess.h"
#include "platform/umgebung.h"
#include "shell/fenster.h"
#include "shell/gtk_anwendung.h"

namespace ovrel {
namespace {

struct Start {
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
  if (s->gestartet) return;  // one window; a second activation shows the first
  s->gestartet = true;
  auto ordner = datenordner_aus_umgebung();
  auto app = ordner ? einrichten(*ordner, system_umgebung()) : std::unexpected(ordner.error());
  if (!app) {
    s->fehler = app.error();
    g_application_quit(G_APPLICATION(gapp));
    return;
  }
  s->anwendung = std::make_unique<GtkAnwendung>(gapp);
  s->aufgaben = std::make_unique<Aufgaben>();
  s->umfeld.app = *app;
  s->umfeld.anwendung = s->anwendung.get();
  s->umfeld.aufgaben = s->aufgaben.get();
  s->umfeld.karten_starten = karten_starter(*app, *s->anwendung);
  s->fenster = fenster_oeffnen(gapp, *s->anwendung, s->umfeld, s->optionen);
  hintergrund_starten(*app, *s->anwendung, standard_hintergrund());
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

}  // namespace

int programm_start(int argc, char** argv) {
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
  GtkApplication* gapp = gtk_application_new(
      "de.halvenstrom.ovrel", static_cast<GApplicationFlags>(G_APPLICATION_NON_UNIQUE | G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(gapp, "activate", G_CALLBACK(aktivieren), s);
  g_signal_connect(gapp, "open", G_CALLBACK(oeffnen), s);
  int code = g_application_run(G_APPLICATION(gapp), n, v);
  if (!s->fehler.empty()) {
    std::fprintf(stderr, "ovrel could not start: %s\n", s->fehler.c_str());
    return 1;
  }
  if (s->anwendung) code = s->anwendung->exit_code();
  // Card threads and workers may still run; the process ends without tearing
  // down what they use.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace ovrel
