#include "sync/sicherung_abgleichen.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "offload/kartenlauf.h"
#include "sync/datei_verifiziert_kopieren.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool wird_ausgelassen(const fs::path& eintrag, bool ist_ordner) {
  const std::string name = eintrag.filename().native();
  if (name.empty() || !utf8_gueltig(name)) return false;
  if (name.starts_with('.') || ist_systemeintrag(name)) return true;
  return ist_ordner && name == "ascmhl";
}

std::string lesefehler(const fs::path& pfad, const std::error_code& ec) {
  return fmt::format("Couldn't read {} ({})", pfad_text(pfad), ec.message());
}

// The regular files below `quelle` that pass the filter, relative to it.
std::expected<std::vector<fs::path>, std::string> dateien_auflisten(const fs::path& quelle) {
  std::vector<fs::path> dateien;
  std::error_code ec;
  fs::recursive_directory_iterator it(quelle, ec);
  if (ec) return std::unexpected(lesefehler(quelle, ec));
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    auto status = it->symlink_status(ec);
    if (ec) return std::unexpected(lesefehler(it->path(), ec));
    bool ordner = fs::is_directory(status);
    if (wird_ausgelassen(it->path(), ordner)) {
      if (ordner) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(status)) dateien.push_back(it->path().lexically_relative(quelle));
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

  auto dateien = dateien_auflisten(quelle);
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
