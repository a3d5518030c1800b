#include "platform/dateien.h"

#include <string>

namespace ovrel {

std::expected<void, std::error_code> Dateisystem::neu_schreiben_stueckweise(const std::filesystem::path& pfad,
                                                                           std::span<const std::string_view> stuecke) {
  if (stuecke.size() == 1) return neu_schreiben(pfad, stuecke[0]);
  std::size_t groesse = 0;
  for (std::string_view s : stuecke) groesse += s.size();
  std::string ganz;
  ganz.reserve(groesse);
  for (std::string_view s : stuecke) ganz += s;
  return neu_schreiben(pfad, ganz);
}

bool ist_ordner(Dateisystem& fs, const std::filesystem::path& pfad) {
  auto st = fs.ziel_status(pfad);
  return st && st->art == std::filesystem::file_type::directory;
}

std::expected<void, std::error_code> durch_temp_ersetzen(Dateisystem& fs, const std::filesystem::path& ziel,
                                                         const std::filesystem::path& temp, std::string_view bytes) {
  auto ok = fs.schreiben(temp, bytes);
  if (ok) ok = fs.ersetzen(temp, ziel);
  if (!ok) {
    (void)fs.entfernen(temp);
    return ok;
  }
  return fs.ordner_sichern(ordner_von(ziel));
}

std::filesystem::path schwach_kanonisch(Dateisystem& fs, const std::filesystem::path& pfad) {
  std::error_code ec;
  std::filesystem::path absolut = std::filesystem::absolute(pfad, ec);
  if (ec) absolut = pfad;
  std::filesystem::path kopf = absolut, rest;
  for (;;) {
    if (auto k = fs.kanonisch(kopf)) return (rest.empty() ? *k : *k / rest).lexically_normal();
    if (!kopf.has_relative_path()) return absolut.lexically_normal();
    rest = rest.empty() ? kopf.filename() : kopf.filename() / rest;
    kopf = kopf.parent_path();
  }
}

std::expected<void, std::error_code> baum_entfernen(Dateisystem& fs, const std::filesystem::path& pfad) {
  auto st = fs.status(pfad);
  if (!st) {
    if (st.error() == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(st.error());
  }
  if (st->art != std::filesystem::file_type::directory) return fs.entfernen(pfad);
  auto eintraege = fs.eintraege(pfad);
  if (!eintraege) return std::unexpected(eintraege.error());
  std::expected<void, std::error_code> erstes;
  for (const Ordnereintrag& e : *eintraege) {
    const std::filesystem::path kind = pfad / e.name;
    auto ok = e.art == std::filesystem::file_type::directory ? baum_entfernen(fs, kind) : fs.entfernen(kind);
    if (!ok && erstes) erstes = ok;
  }
  if (!erstes) return erstes;
  return fs.ordner_entfernen(pfad);
}

std::filesystem::path ordner_von(const std::filesystem::path& datei) {
  auto ordner = datei.parent_path();
  return ordner.empty() ? std::filesystem::path(".") : ordner;
}

}  // namespace ovrel
