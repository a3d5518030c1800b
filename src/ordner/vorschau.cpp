/*
 * Builds the preview line and the example paths shown while a folder template is edited. Both
 * functions first run vorlage_pruefen and hand back its text as the unexpected value. Otherwise
 * they fill OrdnerWerte with made-up values and render through vorlage_fuellen_ebenen, so
 * shortening and cleaning match real card folders. The naming mode chooses between camera-style
 * names and person names.
 */
#include "ordner/vorschau.h"

#include "base/utf8.h"
#include "ordner/dateiname.h"
#include "ordner/kartendatum.h"
#include "ordner/text.h"
#include "ordner/vorlage.h"

namespace ovrel {
namespace {

// A blank or whitespace-only project becomes "Project", so {project} never renders empty in the
// preview.
std::string projekt_wert(std::string_view projekt) {
  std::string_view p = leerraum_trimmen(projekt);
  return p.empty() ? std::string("Project") : std::string(p);
}

// One example card: which of the two names it belongs to, its device values, its day offset from
// `heute` and its card number.
struct Beispielkarte {
  bool zweiter_name;
  std::string_view model;
  std::string_view serial;
  int tag;
  std::uint32_t card;
};

// Card numbers count per name: the first name gets 1 and 2 on day 0 and 3 on day 1; the second
// name gets 1 on day 0 and 2 on day 1.
constexpr Beispielkarte beispielkarten[] = {
    {false, "Sony FX6", "4012345", 0, 1},
    {false, "Sony FX6", "4012345", 0, 2},
    {true, "Canon EOS C70", "0123456", 0, 1},
    {false, "Sony FX6", "4012345", 1, 3},
    {true, "Canon EOS C70", "0123456", 1, 2},
};

}  // namespace

std::expected<std::string, std::string> ordner_vorschau(std::string_view vorlage, std::string_view projekt,
                                                        Benennung benennung, std::chrono::sys_days heute) {
  if (auto fehler = vorlage_pruefen(vorlage)) return std::unexpected(*fehler);
  const bool nach_kamera = benennung == Benennung::Camera;
  OrdnerWerte werte{
      .name = nach_kamera ? "Cam02" : "Ilvy",
      .project = projekt_wert(projekt),
      .date = datum_text(heute),
      .model = "Sony FX6",
      .serial = "4012345",
      .card = 1,
  };
  std::string zeile;
  for (const auto& ebene : vorlage_fuellen_ebenen(vorlage, werte)) {
    // The separator goes only between levels, so a single level shows alone.
    if (!zeile.empty()) zeile += " / ";
    zeile += ebene;
  }
  return zeile;
}

std::expected<std::vector<std::string>, std::string> ordner_beispiele(std::string_view vorlage,
                                                                      std::string_view projekt,
                                                                      Benennung benennung,
                                                                      std::chrono::sys_days heute) {
  if (auto fehler = vorlage_pruefen(vorlage)) return std::unexpected(*fehler);
  const bool nach_kamera = benennung == Benennung::Camera;
  std::string projekt_text = projekt_wert(projekt);
  // The top folder is shown as the production folder will be named on disk.
  std::string projekt_ordner = produktionsname_als_ordner(projekt_text);
  std::vector<std::string> pfade;
  for (const auto& karte : beispielkarten) {
    // The first-name and second-name cards pick camera-style or person names by the naming mode.
    std::string_view name = karte.zweiter_name ? (nach_kamera ? "Cam02" : "Orvik") : (nach_kamera ? "Cam01" : "Ilvy");
    OrdnerWerte werte{
        .name = std::string(name),
        .project = projekt_text,
        .date = datum_text(heute + std::chrono::days(karte.tag)),
        .model = std::string(karte.model),
        .serial = std::string(karte.serial),
        .card = karte.card,
    };
    // Each path starts with the production folder's on-disk name. A "/" is added before every
    // rendered level, because this is display text.
    std::string pfad = projekt_ordner;
    for (const auto& ebene : vorlage_fuellen_ebenen(vorlage, werte)) pfad += "/" + ebene;
    pfade.push_back(std::move(pfad));
  }
  return pfade;
}

}  // namespace ovrel
