#include "detect/medien_filter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "base/utf8.h"
#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"

namespace ovrel {
namespace {

bool enthaelt(std::initializer_list<std::string_view> liste, const std::optional<std::string>& endung) {
  return endung && std::find(liste.begin(), liste.end(), *endung) != liste.end();
}

bool ist_ausgelassen(const std::filesystem::path& eintrag, bool ascmhl_auslassen) {
  return (ascmhl_auslassen && eintrag.filename() == "ascmhl") || wird_uebersprungen(eintrag);
}

std::vector<std::filesystem::path> dateien_sammeln(const std::filesystem::path& ordner, bool ascmhl_auslassen,
                                                   const std::function<bool(const std::filesystem::path&)>& passt) {
  std::vector<std::filesystem::path> gefunden;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(ordner, std::filesystem::directory_options::skip_permission_denied,
                                                   ec);
  for (std::filesystem::recursive_directory_iterator ende; !ec && it != ende; it.increment(ec)) {
    const auto& eintrag = *it;
    if (ist_ausgelassen(eintrag.path(), ascmhl_auslassen)) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code art_fehler;
    if (eintrag.symlink_status(art_fehler).type() == std::filesystem::file_type::regular && passt(eintrag.path()))
      gefunden.push_back(eintrag.path());
  }
  return gefunden;
}

}  // namespace

bool wird_uebersprungen(const std::filesystem::path& eintrag) {
  std::string name = eintrag.filename().string();
  return utf8_gueltig(name) && (name.starts_with('.') || ist_systemeintrag(name));
}

std::optional<std::string> medien_endung(const std::filesystem::path& pfad) {
  return erweiterung(pfad.filename().string());
}

bool ist_tondatei(const std::filesystem::path& pfad) {
  return enthaelt({"wav", "bwf", "w64", "aif", "mp3", "rf64", "aiff", "flac"}, medien_endung(pfad));
}

bool ist_aufnahmedatei(const std::filesystem::path& pfad) { return ist_clip_datei(pfad) || ist_tondatei(pfad); }

std::vector<std::filesystem::path> clip_dateien(const std::filesystem::path& ordner) {
  return dateien_sammeln(ordner, true, ist_aufnahmedatei);
}

std::vector<std::filesystem::path> bild_dateien(const std::filesystem::path& ordner) {
  return dateien_sammeln(ordner, false, [](const std::filesystem::path& p) {
    return enthaelt({"mov", "mp4", "mxf", "r3d", "crm", "braw"}, medien_endung(p));
  });
}

}  // namespace ovrel
