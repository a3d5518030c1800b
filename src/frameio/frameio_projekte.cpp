/*
 * Lists the account's projects across its workspaces, renders them as a JSON array, saves a chosen
 * project into frameio.json, and disconnects by deleting that file. Loading first makes the
 * account ready, which may renew its token. It then asks for the workspaces and one project list
 * per workspace. Any failed request aborts the whole list, so no partial list is returned.
 */
#include "frameio/frameio_projekte.h"

#include "base/json_schreiben.h"
#include "base/pfad_segment.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

const JsonWert* member(const JsonWert& objekt, std::string_view name) {
  if (objekt.art != JsonWert::Art::Objekt) return nullptr;
  for (std::size_t i = 0; i < objekt.schluessel.size(); ++i)
    if (objekt.schluessel[i] == name) return &objekt.kinder[i];
  return nullptr;
}

std::string text_oder_leer(const JsonWert& objekt, std::string_view name) {
  const JsonWert* w = member(objekt, name);
  // Missing or non-text members become the empty text, so every project record holds four strings.
  return w && w->art == JsonWert::Art::Text ? w->text : std::string();
}

const std::vector<JsonWert>& daten(const JsonWert& antwort) {
  static const std::vector<JsonWert> keine;
  const JsonWert* d = member(antwort, "data");
  return d && d->art == JsonWert::Art::Feld ? d->kinder : keine;
}

}  // namespace

std::expected<std::vector<FrameioProjekt>, std::string> frameio_projekte_laden(const std::filesystem::path& datei,
                                                                               const FrameioDienste& dienste,
                                                                               const Uhr& uhr) {
  // Reads the account and renews its token when due before the first API call; a refusal such as
  // "Not connected to Frame.io" ends the load.
  auto konto = konto_bereit(datei, dienste, uhr);
  if (!konto) return std::unexpected(konto.error());
  FrameioZugang zugang = frameio_basis(konto->access_token, dienste);
  const std::string konto_pfad = "/accounts/" + pfad_segment(konto->account_id);
  auto workspaces = frameio_get(zugang, konto_pfad + "/workspaces");
  if (!workspaces) return std::unexpected(workspaces.error());
  std::vector<FrameioProjekt> projekte;
  for (const JsonWert& ws : daten(*workspaces)) {
    auto liste = frameio_get(zugang, konto_pfad + "/workspaces/" + pfad_segment(text_oder_leer(ws, "id")) +
                                         "/projects");
    if (!liste) return std::unexpected(liste.error());
    // Each project carries its workspace's name; order follows the workspaces, then each reply's
    // list.
    for (const JsonWert& p : daten(*liste))
      projekte.push_back({text_oder_leer(p, "id"), text_oder_leer(p, "name"), text_oder_leer(ws, "name"),
                          text_oder_leer(p, "root_folder_id")});
  }
  return projekte;
}

std::string frameio_projekte_json(const std::vector<FrameioProjekt>& projekte) {
  // Compact array of objects with id, name, workspace and root_folder_id, in the list's order.
  JsonSchreiber aus(false);
  aus.feld_anfang();
  for (const FrameioProjekt& p : projekte) {
    aus.objekt_anfang();
    aus.feld("id", p.id);
    aus.feld("name", p.name);
    aus.feld("workspace", p.workspace);
    aus.feld("root_folder_id", p.root_folder_id);
    aus.objekt_ende();
  }
  aus.feld_ende();
  return aus.nehmen();
}

std::expected<void, std::string> frameio_projekt_sichern(const std::filesystem::path& datenordner,
                                                         const std::string& id, const std::string& name,
                                                         const std::string& root_folder_id) {
  // Only the three project fields change; tokens and account id stay as the file holds them.
  auto gesichert = konto_aendern(datenordner / "frameio.json", [&](Konto& konto) {
    konto.projekt_id = id;
    konto.projekt_name = name;
    konto.root_folder_id = root_folder_id;
    return true;
  });
  // The not-connected text passes through unchanged; any other save error is prefixed.
  if (!gesichert && gesichert.error() == nicht_verbunden) return std::unexpected(gesichert.error());
  if (!gesichert) return std::unexpected("The project choice could not be saved: " + gesichert.error());
  return {};
}

void frameio_trennen(const std::filesystem::path& datenordner) {
  // Takes the same account lock as konto_bereit, so the removal can't interleave with its read.
  // The removal's result is ignored, so a missing file also counts as disconnected.
  std::lock_guard sperre(konto_sperre());
  (void)system_dateisystem().entfernen(datenordner / "frameio.json");
}

}  // namespace ovrel
