/*
 * Registers the Frame.io commands in the command table: loading the account's projects from the
 * data folder's frameio.json, storing the chosen project and disconnecting. The project list is
 * registered as asynchronous; the others run as ordinary commands.
 */
#include "app/befehle/verteilen.h"
#include "app/dienst_adressen.h"
#include "app/befehle/bereiche.h"
#include "frameio/frameio_projekte.h"

namespace ovrel {

void befehle_frameio(Befehlstabelle& t) {
  t.eintragen("frameio_verbinden", [](const Befehlsumfeld&, const Argumente&) -> BefehlsErgebnis {
    return std::unexpected("Frame.io upload is coming soon");
  });
  t.eintragen_asynchron("frameio_projekte", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    // Runs on the asynchronous runtime: its requests may take minutes, and the window must not wait.
    auto projekte = frameio_projekte_laden(u.app->datenordner / "frameio.json", frameio_dienste());
    if (!projekte) return std::unexpected(projekte.error());
    return frameio_projekte_json(*projekte);
  });
  t.eintragen("frameio_projekt", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    // All three texts are read before anything is stored, and the first one missing is the answer,
    // so a partial project is never saved.
    auto id = a.text("id");
    if (!id) return std::unexpected(id.error());
    auto name = a.text("name");
    if (!name) return std::unexpected(name.error());
    auto root = a.text("rootFolderId");
    if (!root) return std::unexpected(root.error());
    return null_oder_fehler(frameio_projekt_sichern(u.app->datenordner, *id, *name, *root));
  });
  t.eintragen("frameio_trennen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    frameio_trennen(u.app->datenordner);
    // The answer is JSON null in every case.
    return std::string(json_null);
  });
}

}  // namespace ovrel
