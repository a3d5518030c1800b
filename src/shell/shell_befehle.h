// The shell's own commands that the page uses: the native dialogs (open,
// save, the question) and the window drag and maximise. Main thread only;
// each answers through `antwort` once, a dialog when the user has chosen.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/befehle/befehl.h"

namespace ovrel {

// What still runs that closing the window would cut off, the first that
// runs of: a card's copy; a card past its copy that still writes its
// documents, clips or editing XML; a card being read before its copy (its
// files listed and identified, its name found, or waiting for the copy);
// a drive check, which writes its ASC MHL generations into the card
// folders; a sound sync, which writes its XML and the card log; or nothing.
enum class Laufstand { nichts, tonsync, pruefung, lesen, abschluss, kopie };

// The name of each in the quit question's texts and in `beenden_fragen`:
// "nichts", "tonsync", "pruefung", "lesen", "abschluss", "kopie".
std::string_view laufstand_name(Laufstand stand);

// Runs the granted shell command `name` for the window; "Command {} not
// found" for a granted command this shell doesn't offer. A question that
// brings its texts for each `Laufstand` under "beenden" is the quit
// question: while it is open it shows the texts of what `laufstand` says
// still runs.
void shell_befehl(GtkWindow* fenster, const std::string& name, const nlohmann::json& args,
                  std::function<void(Antwort)> antwort, std::function<Laufstand()> laufstand);

// The folder a save dialog starts in for the proposed path `vorschlag`: its own
// folder when that is absolute and exists, else the user's documents folder
// (XDG), else the home folder; never the program's working folder. Reads the
// environment once per process (GLib keeps the folders).
std::string speicher_start(std::string_view vorschlag);

}  // namespace ovrel
