/*
 * Registers the update and feedback commands. Each one builds its update environment from the
 * running version. Only installing also gets the environment's file access, through umfeld.ablage.
 */
#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/update_befehle.h"
#include "base/json_schreiben.h"

namespace ovrel {

void befehle_update(Befehlstabelle& t) {
  t.eintragen("update_pruefen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return update_pruefen(update_umfeld(u.anwendung->version()));
  });
  t.eintragen("update_installieren", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    UpdateUmfeld umfeld = update_umfeld(u.anwendung->version());
    umfeld.ablage = &u.app->umgebung.fs();
    return std::unexpected(update_installieren(*u.app, umfeld));
  });
  t.eintragen("feedback_info", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return json_textform(feedback_info(u.anwendung->version()));
  });
  t.eintragen("feedback_senden", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto art = a.text("art");
    if (!art) return std::unexpected(art.error());
    auto text = a.text("text");
    if (!text) return std::unexpected(text.error());
    auto email = a.text("email");
    if (!email) return std::unexpected(email.error());
    // Feedback needs all three text arguments. The first one that can't be read ends the command
    // with its error, and nothing is sent.
    return null_oder_fehler(feedback_senden(update_umfeld(u.anwendung->version()), *art, *text, *email));
  });
}

}  // namespace ovrel
