/*
 * Drains the Frame.io job channel one job at a time: each job gets a fresh progress record tied to
 * the application, the account is made ready, and the upload runs. Its outcome becomes a `frameio`
 * event plus a notification through mitteilen. A returned error and a thrown exception both take
 * the same error path, so each job ends in exactly one of the two events.
 */
#include "app/dienste/frameio_worker.h"

#include <exception>

#include "app/dienste/mitteilen.h"
#include "base/anzahl_text.h"
#include "base/meldung.h"
#include "frameio/frameio_hochladen.h"
#include "frameio/frameio_ordner.h"

namespace ovrel {
namespace {

// Fills `projekt_name` before uploading so the caller can name the project in its "done" message;
// an account that can't be made ready returns its error text unchanged.
std::expected<FrameioErgebnis, std::string> hochladen(AppState& app, FrameioFortschritt& fortschritt,
                                                      const FrameioAuftrag& auftrag, const FrameioDienste& dienste,
                                                      std::string& projekt_name) {
  auto konto = konto_bereit(app.datenordner / "frameio.json", dienste);
  if (!konto) return std::unexpected(konto.error());
  projekt_name = konto->projekt_name;
  FrameioZugang zugang = frameio_basis(konto->access_token, dienste);
  fortschritt.letzte_meldung = fortschritt.jetzt() - std::chrono::seconds(1);
  return frameio_hochladen(zugang, *konto, auftrag.oberordner, auftrag.ordnerpfad, auftrag.dateien,
                           auftrag.metadaten, fortschritt, app.umgebung.fs());
}

}  // namespace

// Example: titel "A001" with an ordnerpfad whose last level is "Day 2" gives "A001 · Day 2".
std::string kartenname(const FrameioAuftrag& auftrag) {
  return auftrag.titel + " · " + letzte_ebene(auftrag.ordnerpfad);
}

void frameio_auftrag_ausfuehren(AppState& app, Anwendung& anwendung, const FrameioAuftrag& auftrag,
                                const FrameioDienste& dienste) {
  FrameioFortschritt fortschritt;
  fortschritt.ereignisse = &anwendung;
  fortschritt.kartenname = kartenname(auftrag);
  const std::string& karte = fortschritt.kartenname;
  std::string projekt_name;
  std::expected<FrameioErgebnis, std::string> ergebnis;
  try {
    ergebnis = hochladen(app, fortschritt, auftrag, dienste, projekt_name);
  } catch (const std::exception& e) {
    ergebnis = std::unexpected(std::string("Frame.io: ") + e.what());
  }
  if (!ergebnis) {
    anwendung.senden("frameio", {{"card", karte}, {"message", ergebnis.error()}, {"state", "error"}});
    mitteilen(app, anwendung, "Frame.io upload failed", karte + ": " + ergebnis.error());
    return;
  }
  // A metadata failure doesn't fail the job, because the clips are already uploaded: a notice goes
  // out and the job still reports "done".
  if (ergebnis->metadaten_fehler)
    anwendung.senden("notice", {{"message", karte + ": clips are on Frame.io, but the ovrel metadata couldn't be set (" +
                                                *ergebnis->metadaten_fehler + ")"}});
  anwendung.senden("frameio",
                   {{"card", karte}, {"files", ergebnis->dateien}, {"project", projekt_name}, {"state", "done"}});
  mitteilen(app, anwendung, karte + " on Frame.io",
            anzahl_text(ergebnis->dateien, "clip") + " uploaded to " + projekt_name);
}

void frameio_worker(std::shared_ptr<AppState> app, Anwendung& anwendung, std::shared_ptr<FrameioKanal> kanal,
                    const FrameioDienste& dienste) {
  // empfangen yields nothing once the channel is closed and empty, which ends the loop; a throw
  // while reporting is logged, and the next job is taken.
  while (auto auftrag = kanal->empfangen()) {
    try {
      frameio_auftrag_ausfuehren(*app, anwendung, *auftrag, dienste);
    } catch (const std::exception& e) {
      melden(std::string("a Frame.io upload job could not report: ") + e.what());
    }
  }
}

}  // namespace ovrel
