/*
 * Classifies files by extension and collects media files below a folder. Both collectors run
 * karte_durchlaufen through dateien_sammeln with a per-file test and keep the regular files that
 * pass. clip_dateien also prunes folders named "ascmhl".
 */
#include "detect/medien_filter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string_view>

#include "base/utf8.h"
#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"

namespace ovrel {
namespace {

bool enthaelt(std::initializer_list<std::string_view> liste, const std::optional<std::string>& endung) {
  // A missing extension never matches, and the comparison is exact, so the list must be in the
  // form erweiterung returns.
  return endung && std::find(liste.begin(), liste.end(), *endung) != liste.end();
}

std::vector<std::filesystem::path> dateien_sammeln(Dateisystem& fs, const std::filesystem::path& ordner,
                                                   bool ascmhl_auslassen,
                                                   const std::function<bool(const std::filesystem::path&)>& passt) {
  std::vector<std::filesystem::path> gefunden;
  karte_durchlaufen(
      fs, ordner, 1, std::numeric_limits<int>::max(), false,
      [&](const std::filesystem::path& p, std::filesystem::file_type art, int) {
        // Only regular files are tested; folders and other kinds are never collected.
        if (art == std::filesystem::file_type::regular && passt(p)) gefunden.push_back(p);
        return false;
      },
      [&](const std::filesystem::path& p) { return ascmhl_auslassen && p.filename() == "ascmhl"; });
  return gefunden;
}

}  // namespace

bool wird_uebersprungen(const std::filesystem::path& eintrag) {
  std::string name = eintrag.filename().string();
  // A name that is not valid UTF-8 is never skipped, even if it begins with '.'.
  return utf8_gueltig(name) && (name.starts_with('.') || ist_systemeintrag(name));
}

std::optional<std::string> medien_endung(const std::filesystem::path& pfad) {
  return erweiterung(pfad.filename().string());
}

bool ist_tondatei(const std::filesystem::path& pfad) {
  return enthaelt({"wav", "bwf", "w64", "aif", "mp3", "rf64", "aiff", "flac"}, medien_endung(pfad));
}

bool ist_aufnahmedatei(const std::filesystem::path& pfad) { return ist_clip_datei(pfad) || ist_tondatei(pfad); }

std::vector<std::filesystem::path> clip_dateien(const std::filesystem::path& ordner, Dateisystem& fs) {
  // Clips and sound files both count here, and ascmhl folders are left out.
  return dateien_sammeln(fs, ordner, true, ist_aufnahmedatei);
}

std::vector<std::filesystem::path> bild_dateien(const std::filesystem::path& ordner, Dateisystem& fs) {
  return dateien_sammeln(fs, ordner, false, [](const std::filesystem::path& p) {
    // The picture list is narrower than ist_clip_datei's, and ascmhl folders are walked.
    return enthaelt({"mov", "mp4", "mxf", "r3d", "crm", "braw"}, medien_endung(p));
  });
}

}  // namespace ovrel
