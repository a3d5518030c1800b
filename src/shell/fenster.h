// The one window "main": a GTK window holding the web view that shows the
// built-in page from the "ovrel:" scheme, with the bridge that hands the
// page's calls to the dispatcher and the shell's granted commands, and the
// close request that asks first while anything runs that quitting would cut
// off. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/befehle/befehl.h"
#include "shell/gtk_anwendung.h"
#include "shell/shell_befehle.h"

namespace ovrel {

struct FensterOptionen {
  bool automation = false;  // WebDriver may drive this window's page
};

// Builds and shows the window for the running application. `umfeld` and
// `anwendung` must outlive the window.
GtkWidget* fenster_oeffnen(GtkApplication* gapp, GtkAnwendung& anwendung, const Befehlsumfeld& umfeld,
                           const FensterOptionen& optionen);

// Whether a card holds the copy lock: tries it without waiting.
bool kopie_laeuft(AppState* app);
// Whether a card past its copy still writes its documents, clips or editing XML.
bool abschluss_laeuft(AppState* app);
// What closing the window would cut off now (shell/shell_befehle.h).
Laufstand laufstand(AppState* app);

}  // namespace ovrel
