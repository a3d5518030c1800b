#include "sync/abgleich_zyklus.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/anzahl_text.h"
#include "base/groesse_text.h"
#include "base/xml_zeichen.h"
#include "offload/kartenlauf.h"

namespace ovrel {

std::string sicherung_bezeichnung(const std::filesystem::path& sicherungsordner) {
  return utf8_ersetzt(eigener_name(sicherungsordner.parent_path()).native());
}

nlohmann::json abgleich_zyklus(const std::filesystem::path& quelle,
                               const std::vector<std::filesystem::path>& sicherungen,
                               const AbgleichMelder& melder, const Umgebung& umgebung,
                               const AbgleichAbbrechen& abbrechen) {
  melder.ereignisse.senden("sync", {{"state", "running"}});
  melder.abgleich_melden("running", 0);

  std::uint64_t kopiert = 0, bytes = 0, wartend = 0;
  std::vector<std::string> konflikte;
  bool abgebrochen = false;
  nlohmann::json daten;
  for (const auto& sicherung : sicherungen) {
    auto pass = sicherung_abgleichen(quelle, sicherung, umgebung, abbrechen);
    if (!pass) {
      daten = {{"state", "error"}, {"message", pass.error()}};
      break;
    }
    kopiert += pass->kopiert;
    bytes += pass->bytes;
    wartend = std::max(wartend, pass->wartend);
    const std::string bezeichnung = sicherung_bezeichnung(sicherung);
    for (const auto& k : pass->konflikte) konflikte.push_back(fmt::format("{}: {}", bezeichnung, k));
    if (pass->abgebrochen) {
      abgebrochen = true;
      break;
    }
  }

  if (daten.is_null()) {
    if (kopiert > 0 && !abgebrochen)
      melder.ereignisse.senden(
          "notice", {{"message", fmt::format("Backup sync: {} · {} copied and verified",
                                             anzahl_text(kopiert, "file"), groesse_text(bytes))}});
    if (!konflikte.empty() && !abgebrochen)
      melder.mitteilen("Backup sync conflict",
                       fmt::format("{} on a backup and {} not overwritten",
                                   anzahl_text(konflikte.size(), "file differs", "files differ"),
                                   konflikte.size() == 1 ? "was" : "were"));
    daten = {{"state", konflikte.empty() ? "ok" : "conflict"},
             {"copied", kopiert},
             {"waiting", wartend},
             {"conflicts", konflikte}};
  }
  melder.abgleich_melden(daten["state"].get<std::string>(),
                         daten.contains("conflicts") ? daten["conflicts"].size() : 0);
  melder.ereignisse.senden("sync", daten);
  return daten;
}

}  // namespace ovrel
