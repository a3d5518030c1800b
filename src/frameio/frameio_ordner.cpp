/*
 * Turns a job's folder names into levels and walks them down from the project's root folder. At
 * each level it lists the current folder's children and either descends into the first child
 * folder with exactly that name or creates one. The id reached after the last level is where the
 * files go.
 */
#include "frameio/frameio_ordner.h"

#include "base/json_schreiben.h"
#include "base/pfad_segment.h"
#include "base/pfad_text.h"
#include "base/utf8.h"
#include "frameio/frameio_antwort.h"
#include "frameio/frameio_projekte.h"

namespace ovrel {
namespace {

std::vector<std::string> teile(const std::filesystem::path& pfad) {
  std::vector<std::string> aus;
  for (const auto& teil : pfad) {
    // For example, "a/./b/" gives "a" and "b"; the "." part and the empty part after the trailing
    // slash are dropped.
    if (teil.empty() || teil == ".") continue;
    aus.push_back(pfad_text(teil));
  }
  return aus;
}

std::optional<std::string> kind_ordner(const JsonWert& antwort, const std::string& name) {
  for (const JsonWert& kind : daten_liste(antwort)) {
    // Only children of type "folder" with the exact name match; a match without a text id is
    // passed over for a later one.
    if (json_text(kind, "type") != "folder" || json_text(kind, "name") != name) continue;
    if (auto id = json_text(kind, "id")) return id;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> ordner_ebenen(const std::string& oberordner, const std::filesystem::path& ordnerpfad) {
  // The top folder always comes first, even when trimming leaves it empty.
  std::vector<std::string> ebenen{std::string(leerraum_trimmen(oberordner))};
  for (std::string& teil : teile(ordnerpfad)) ebenen.push_back(std::move(teil));
  return ebenen;
}

std::string letzte_ebene(const std::filesystem::path& ordnerpfad) {
  auto t = teile(ordnerpfad);
  return t.empty() ? std::string() : t.back();
}

std::expected<std::string, std::string> ordner_spiegeln(const FrameioZugang& zugang, const std::string& account_id,
                                                        const std::string& root_folder_id,
                                                        const std::vector<std::string>& ebenen) {
  std::string ordner = root_folder_id;
  const std::string konto_pfad = "/accounts/" + pfad_segment(account_id) + "/folders/";
  for (const std::string& ebene : ebenen) {
    // Each level costs one listing request, plus one create request when the level is missing.
    auto kinder = frameio_get(zugang, konto_pfad + pfad_segment(ordner) + "/children");
    if (!kinder) return std::unexpected(kinder.error());
    if (auto id = kind_ordner(*kinder, ebene)) {
      ordner = *id;
      continue;
    }
    JsonSchreiber koerper(false);
    koerper.objekt_anfang();
    koerper.schluessel("data");
    koerper.objekt_anfang();
    koerper.feld("name", ebene);
    koerper.objekt_ende();
    koerper.objekt_ende();
    auto neu = frameio_post(zugang, konto_pfad + pfad_segment(ordner) + "/folders", koerper.nehmen());
    if (!neu) return std::unexpected(neu.error());
    auto id = daten_id(*neu);
    if (!id) return std::unexpected("Frame.io: folder not created");
    // The new folder becomes the parent of the next level.
    ordner = *id;
  }
  return ordner;
}

}  // namespace ovrel
