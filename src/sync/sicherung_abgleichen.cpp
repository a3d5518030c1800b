#include "sync/sicherung_abgleichen.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "base/pfad_text.h"
#include "mhl/mhl_generation.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "sync/datei_verifiziert_kopieren.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Whether the backup's card folder has an ASC MHL history of its own. One
// without its chain whose generations all lie on the main drive, alike in
// name and size, is a copy this sync began (it copies the chain last).
bool eigene_historie(Dateisystem& fs, const fs::path& haupt_karte, const fs::path& sicherung_karte) {
  auto generationen = mhl_generationen(fs, sicherung_karte);
  if (generationen.empty()) return false;
  if (fs.status(sicherung_karte / "ascmhl" / mhl_kettenname)) return true;
  return !std::ranges::all_of(generationen, [&](const fs::path& g) {
    auto hier = fs.status(g);
    auto dort = fs.status(haupt_karte / "ascmhl" / g.filename());
    return hier && dort && dort->art == fs::file_type::regular && hier->groesse == dort->groesse;
  });
}

std::string lesefehler(const fs::path& pfad, const std::error_code& ec) {
  return fmt::format("Couldn't read {} ({})", pfad_text(pfad), ec.message());
}

// The regular files below `quelle` that the card walk passes, relative to
// it. A card folder's history is taken along only to a backup whose card
// folder has none of its own.
std::expected<std::vector<fs::path>, std::string> dateien_auflisten(const fs::path& quelle, const fs::path& sicherung,
                                                                   Dateisystem& dfs) {
  std::vector<fs::path> dateien;
  DateiLauf lauf(dfs, quelle, false, [&](const fs::path& historie) {
    const fs::path karte = historie.parent_path();
    return !eigene_historie(dfs, karte, sicherung / karte.lexically_relative(quelle));
  });
  for (;;) {
    auto schritt = lauf.dateien_laufen();
    if (std::holds_alternative<Laufende>(schritt)) break;
    if (auto* f = std::get_if<Lauffehler>(&schritt)) return std::unexpected(lesefehler(f->pfad, f->fehler));
    const auto& e = std::get<Laufeintrag>(schritt);
    if (ist_kartendatei(e.art)) dateien.push_back(e.pfad.lexically_relative(quelle));
  }
  std::sort(dateien.begin(), dateien.end(), pfad_kleiner);
  return dateien;
}

// A target that exists: in sync when the sizes agree, else a conflict.
void vergleichen(const fs::path& relativ, std::uint64_t quellgroesse, std::uint64_t zielgroesse,
                 Abgleichergebnis& e) {
  if (zielgroesse != quellgroesse) e.konflikte.push_back(mhl_pfad(relativ));
}

}  // namespace

std::expected<Abgleichergebnis, std::string> sicherung_abgleichen(const fs::path& quelle, const fs::path& sicherung,
                                                                  const Umgebung& u,
                                                                  const AbgleichAbbrechen& abbrechen) {
  Abgleichergebnis e;
  Dateisystem& dfs = u.fs();
  if (!ist_ordner(dfs, quelle) || eigener_name(quelle) == "ascmhl") return e;
  const auto jetzt = u.jetzt();

  auto dateien = dateien_auflisten(quelle, sicherung, dfs);
  if (!dateien) return std::unexpected(dateien.error());

  // The size of the regular file `ziel` leads to, if it is one.
  auto zielgroesse = [&dfs](const fs::path& ziel) -> std::optional<std::uint64_t> {
    auto st = dfs.ziel_status(ziel);
    if (!st || st->art != fs::file_type::regular) return std::nullopt;
    return st->groesse;
  };

  for (const fs::path& relativ : *dateien) {
    const fs::path datei = quelle / relativ;
    const fs::path ziel = sicherung / relativ;
    auto quellstatus = dfs.status(datei);
    if (!quellstatus || quellstatus->art != fs::file_type::regular) continue;
    const std::uint64_t groesse = quellstatus->groesse;

    if (auto da = zielgroesse(ziel)) {
      vergleichen(relativ, groesse, *da, e);
      continue;
    }
    if (dfs.existiert(ziel)) {
      // Something that isn't a readable file (a folder, a link) holds the name.
      e.konflikte.push_back(mhl_pfad(relativ));
      continue;
    }
    auto alter = jetzt - std::chrono::file_clock::to_sys(quellstatus->geaendert);
    if (alter >= decltype(alter)::zero() && alter < abgleich_wartezeit) {
      ++e.wartend;
      continue;
    }
    if (abbrechen && abbrechen()) {
      e.abgebrochen = true;
      return e;
    }
    auto ausgang = datei_verifiziert_kopieren(datei, ziel, dfs);
    if (!ausgang) return std::unexpected(ausgang.error());
    if (*ausgang == Kopierausgang::ZielErschienen) {
      auto neu = zielgroesse(ziel);
      if (!neu || *neu != groesse) e.konflikte.push_back(mhl_pfad(relativ));
      continue;
    }
    ++e.kopiert;
    e.bytes += groesse;
  }
  return e;
}

}  // namespace ovrel
