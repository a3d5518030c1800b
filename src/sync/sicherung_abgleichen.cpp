#include "sync/sicherung_abgleichen.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "mhl/mhl_generation.h"
#include "offload/kartenlauf.h"
#include "sync/datei_verifiziert_kopieren.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool ist_historie(const fs::path& eintrag, bool ist_ordner) { return ist_ordner && eintrag.filename() == "ascmhl"; }

bool wird_ausgelassen(const fs::path& eintrag, bool ist_ordner) {
  const std::string name = eintrag.filename().native();
  if (name.empty() || !utf8_gueltig(name)) return false;
  if (name.starts_with('.') || ist_systemeintrag(name)) return true;
  return ist_historie(eintrag, ist_ordner);
}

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

// The regular files below `quelle` that pass the filter, relative to it. A
// card folder's history is taken along only to a backup whose card folder
// has none of its own.
std::expected<std::vector<fs::path>, std::string> dateien_auflisten(const fs::path& quelle, const fs::path& sicherung,
                                                                   Dateisystem& dfs) {
  std::vector<fs::path> dateien;
  std::error_code ec;
  fs::recursive_directory_iterator it(quelle, ec);
  if (ec) return std::unexpected(lesefehler(quelle, ec));
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    auto status = it->symlink_status(ec);
    if (ec) return std::unexpected(lesefehler(it->path(), ec));
    bool ordner = fs::is_directory(status);
    const fs::path relativ = it->path().lexically_relative(quelle);
    if (ist_historie(it->path(), ordner) && !eigene_historie(dfs, it->path().parent_path(), (sicherung / relativ).parent_path()))
      continue;
    if (wird_ausgelassen(it->path(), ordner)) {
      if (ordner) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(status)) dateien.push_back(relativ);
  }
  if (ec) return std::unexpected(lesefehler(quelle, ec));
  std::sort(dateien.begin(), dateien.end(), pfad_kleiner);
  return dateien;
}

// A target that exists: in sync when the sizes agree, else a conflict.
void vergleichen(const fs::path& relativ, std::uint64_t quellgroesse, std::uint64_t zielgroesse,
                 Abgleichergebnis& e) {
  if (zielgroesse != quellgroesse) e.konflikte.push_back(mhl_pfad(relativ));
}

}  // namespace

std::expected<Abgleichergebnis, std::string> sicherung_abgleichen(const fs::path& quelle,
                                                                  const fs::path& sicherung,
                                                                  const AbgleichUmgebung& u) {
  Abgleichergebnis e;
  std::error_code ec;
  if (!fs::is_directory(quelle, ec) || wird_ausgelassen(quelle, true)) return e;
  const auto jetzt = u.uhr();

  auto dateien = dateien_auflisten(quelle, sicherung, *u.fs);
  if (!dateien) return std::unexpected(dateien.error());

  for (const fs::path& relativ : *dateien) {
    const fs::path datei = quelle / relativ;
    const fs::path ziel = sicherung / relativ;
    auto quellstatus = fs::status(datei, ec);
    if (ec || !fs::is_regular_file(quellstatus)) continue;
    std::uint64_t groesse = fs::file_size(datei, ec);
    if (ec) continue;
    auto geaendert = fs::last_write_time(datei, ec);
    if (ec) continue;

    std::error_code ziel_ec;
    auto zielgroesse = fs::file_size(ziel, ziel_ec);
    if (!ziel_ec) {
      vergleichen(relativ, groesse, zielgroesse, e);
      continue;
    }
    if (fs::exists(fs::symlink_status(ziel, ziel_ec))) {
      // Something that isn't a readable file (a folder, a link) holds the name.
      e.konflikte.push_back(mhl_pfad(relativ));
      continue;
    }
    auto alter = jetzt - std::chrono::file_clock::to_sys(geaendert);
    if (alter >= decltype(alter)::zero() && alter < abgleich_wartezeit) {
      ++e.wartend;
      continue;
    }
    if (u.abbrechen()) {
      e.abgebrochen = true;
      return e;
    }
    auto ausgang = datei_verifiziert_kopieren(datei, ziel, *u.fs);
    if (!ausgang) return std::unexpected(ausgang.error());
    if (*ausgang == Kopierausgang::ZielErschienen) {
      auto neu = fs::file_size(ziel, ziel_ec);
      if (ziel_ec || neu != groesse) e.konflikte.push_back(mhl_pfad(relativ));
      continue;
    }
    ++e.kopiert;
    e.bytes += groesse;
  }
  return e;
}

}  // namespace ovrel
