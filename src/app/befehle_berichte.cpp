/*
 * Registers the report commands: opening the card-log page, the PDF report and the file export.
 * Each hands its action's outcome to null_oder_fehler.
 */
#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/bericht_befehle.h"

namespace ovrel {

void befehle_berichte(Befehlstabelle& t) {
  t.eintragen("open_report", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(open_report(*u.app));
  });
  t.eintragen("pdf_bericht", [](const Befehlsumfeld&, const Argumente& a) -> BefehlsErgebnis {
    auto target = a.text("target");
    if (!target) return std::unexpected(target.error());
    return null_oder_fehler(pdf_bericht(*target));
  });
  t.eintragen("export", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto kind = a.text("kind");
    // Both arguments are read before export_befehl runs, and the first one that fails gives the
    // command's error.
    if (!kind) return std::unexpected(kind.error());
    auto target = a.text("target");
    if (!target) return std::unexpected(target.error());
    return null_oder_fehler(export_befehl(*u.app, *kind, *target));
  });
}

}  // namespace ovrel
