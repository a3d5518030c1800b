/*
 * Takes file drags on a GTK widget away from the page through four signal handlers that share one
 * Ablage state. Motion marks the drag as over the window and reports enter once. A leave is put
 * off to an idle callback, which a following motion or drop cancels. The drop asks for the
 * uri-list data, and when that data arrives it is turned into local paths and sent to the page.
 */
#include "shell/ablegen.h"

#include <nlohmann/json.hpp>

namespace ovrel {
namespace {

constexpr const char* uri_liste = "text/uri-list";

struct Ablage {
  Anwendung* anwendung;
  bool ueber = false;        // a file drag is over the window
  bool faellt = false;       // dropped; its data is on the way
  guint abschied = 0;        // the leave that waits to see whether a drop follows
};

// A one-entry target list asks whether the drag offers text/uri-list; any other drag yields
// another atom or none.
bool traegt_dateien(GtkWidget* seite, GdkDragContext* ziehen) {
  GtkTargetList* ziele = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(ziele, gdk_atom_intern_static_string(uri_liste), 0, 0);
  GdkAtom gefunden = gtk_drag_dest_find_target(seite, ziehen, ziele);
  gtk_target_list_unref(ziele);
  return gefunden == gdk_atom_intern_static_string(uri_liste);
}

void senden(Ablage* a, std::string_view name, nlohmann::json daten) { a->anwendung->senden(name, daten); }

gboolean zieht_ueber(GtkWidget* seite, GdkDragContext* ziehen, gint, gint, guint zeit, gpointer p) {
  auto* a = static_cast<Ablage*>(p);
  // Once a drag counts as over, later motions skip the target check.
  if (!a->ueber && !traegt_dateien(seite, ziehen)) return FALSE;  // the page's own drag
  // A motion that comes before the deferred leave has run cancels it; ueber stays set, so no
  // second enter is sent.
  if (a->abschied) {
    g_source_remove(a->abschied);
    a->abschied = 0;
  }
  if (!a->ueber) {
    a->ueber = true;
    senden(a, ereignis_ziehen_rein, nlohmann::json::object());
  }
  // Offers a copy for this motion; returning TRUE marks the point as a drop target.
  gdk_drag_status(ziehen, GDK_ACTION_COPY, zeit);
  return TRUE;
}

gboolean verlassen_melden(gpointer p) {
  auto* a = static_cast<Ablage*>(p);
  // The id is cleared first, because returning G_SOURCE_REMOVE destroys the source and no handler
  // may remove it again.
  a->abschied = 0;
  a->ueber = false;
  senden(a, ereignis_ziehen_raus, nlohmann::json::object());
  return G_SOURCE_REMOVE;
}

// GTK reports a leave just before every drop, so the leave waits for the
// main loop's next turn: a drop in between takes its place.
void zieht_raus(GtkWidget* seite, GdkDragContext*, guint, gpointer p) {
  auto* a = static_cast<Ablage*>(p);
  if (!a->ueber) return;
  // Keeps the web view's own handling of this leave from running.
  g_signal_stop_emission_by_name(seite, "drag-leave");
  if (!a->abschied) a->abschied = g_idle_add(verlassen_melden, a);
}

gboolean faellt(GtkWidget* seite, GdkDragContext* ziehen, gint, gint, guint zeit, gpointer p) {
  auto* a = static_cast<Ablage*>(p);
  // A drop that was never accepted during motion goes on to the web view.
  if (!a->ueber) return FALSE;
  if (a->abschied) {
    g_source_remove(a->abschied);
    a->abschied = 0;
  }
  a->ueber = false;
  // faellt lets daten_da tell this drop's data apart from data that arrives for other drags.
  a->faellt = true;
  gtk_drag_get_data(seite, ziehen, gdk_atom_intern_static_string(uri_liste), zeit);
  return TRUE;
}

void daten_da(GtkWidget* seite, GdkDragContext* ziehen, gint, gint, GtkSelectionData* daten, guint, guint zeit,
              gpointer p) {
  auto* a = static_cast<Ablage*>(p);
  if (!a->faellt) return;
  a->faellt = false;
  g_signal_stop_emission_by_name(seite, "drag-data-received");
  nlohmann::json pfade = nlohmann::json::array();
  const guchar* roh = gtk_selection_data_get_data(daten);
  gint laenge = gtk_selection_data_get_length(daten);
  // Missing or empty data still sends a drop, with an empty paths array.
  if (roh && laenge > 0)
    for (std::string& pfad : pfade_aus_uri_liste({reinterpret_cast<const char*>(roh), static_cast<size_t>(laenge)}))
      pfade.push_back(std::move(pfad));
  // Finished as a success without asking the source to delete anything.
  gtk_drag_finish(ziehen, TRUE, FALSE, zeit);
  senden(a, ereignis_ablegen, {{"paths", std::move(pfade)}});
}

}  // namespace

std::vector<std::string> pfade_aus_uri_liste(std::string_view liste) {
  std::vector<std::string> pfade;
  // Copied into a std::string so that the C call gets NUL-terminated text.
  gchar** uris = g_uri_list_extract_uris(std::string(liste).c_str());
  for (gchar** u = uris; u && *u; ++u) {
    gchar* host = nullptr;
    gchar* pfad = g_filename_from_uri(*u, &host, nullptr);
    // A null host means the URI named none; "localhost" is compared without regard to case.
    bool lokal = !host || g_ascii_strcasecmp(host, "localhost") == 0;
    // g_filename_from_uri gives null for URIs it can't turn into a file name; those entries, and
    // paths that aren't UTF-8, are skipped.
    if (pfad && lokal && g_utf8_validate(pfad, -1, nullptr)) pfade.emplace_back(pfad);
    g_free(pfad);
    g_free(host);
  }
  g_strfreev(uris);
  return pfade;
}

void ablegen_einrichten(GtkWidget* seite, Anwendung& anwendung) {
  auto* a = new Ablage{&anwendung};  // lives as long as the window, which lives as long as the process
  g_signal_connect(seite, "drag-motion", G_CALLBACK(zieht_ueber), a);
  g_signal_connect(seite, "drag-leave", G_CALLBACK(zieht_raus), a);
  g_signal_connect(seite, "drag-drop", G_CALLBACK(faellt), a);
  g_signal_connect(seite, "drag-data-received", G_CALLBACK(daten_da), a);
}

}  // namespace ovrel
