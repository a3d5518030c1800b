// Files dropped on the window: the web view hears drags that carry a list of
// files (text/uri-list) itself, instead of the page, and hands them to the
// page as the events "ovrel://drag-enter", "ovrel://drag-leave" and
// "ovrel://drag-drop" ({"paths": [...]}) through the application handle, as
// data. Other drags (text, links) stay with the page. Main thread only;
// `pfade_aus_uri_liste` is pure and safe from any thread.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/anwendung.h"

namespace ovrel {

inline constexpr std::string_view ereignis_ziehen_rein = "ovrel://drag-enter";
inline constexpr std::string_view ereignis_ziehen_raus = "ovrel://drag-leave";
inline constexpr std::string_view ereignis_ablegen = "ovrel://drag-drop";

// The local paths of a text/uri-list, in order: "file:" URIs without a host
// (or "localhost"), decoded; comments, other schemes, remote hosts and names
// that are not UTF-8 are left out.
std::vector<std::string> pfade_aus_uri_liste(std::string_view liste);

// Makes `seite` deliver file drops to the page through `anwendung`, which
// must outlive the widget.
void ablegen_einrichten(GtkWidget* seite, Anwendung& anwendung);

}  // namespace ovrel
