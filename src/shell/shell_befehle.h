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

// Runs the granted shell command `name` for the window; "Command {} not
// found" for a granted command this shell doesn't offer.
void shell_befehl(GtkWindow* fenster, const std::string& name, const nlohmann::json& args,
                  std::function<void(Antwort)> antwort);

// The folder a save dialog starts in for the proposed path `vorschlag`: its own
// folder when that is absolute and exists, else the user's documents folder
// (XDG), else the home folder; never the program's working folder. Reads the
// environment once per process (GLib keeps the folders).
std::string speicher_start(std::string_view vorschlag);

}  // namespace ovrel
