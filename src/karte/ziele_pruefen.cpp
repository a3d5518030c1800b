/*
 * Decides whether a Config's destinations can take a copy, and how each one stands now.
 * ziel_staende reads every destination's state once through ziel_stand. ziele_pruefen runs its
 * checks in a fixed order on those states and returns the first failure's text, and
 * fehlendes_laufwerk, fremde_ziele and nicht_schreibbar read the same states. The current drives
 * are compared with the Config's records, which are keyed by a destination's path text.
 */
#include "karte/ziele_pruefen.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/pfad_text.h"
#include "base/utf8.h"
#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"
#include "ordner/vorlage.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// dest_a comes first even when it is empty; ziele_pruefen reports that case before using these
// paths, and the other callers skip empty paths or see them as missing.
std::vector<fs::path> ziele(const Config& c) {
  std::vector<fs::path> aus{c.dest_a};
  aus.insert(aus.end(), c.backups.begin(), c.backups.end());
  return aus;
}

std::string text(const fs::path& p) { return pfad_text(p); }

// Decided from the whole disks first; then two paths on one mounted file
// system (also under two mount points) are on one disk; then the volume
// identities decide; without them, the drive letters or, on systems without
// letters, the file systems' device numbers.
bool gleiche_platte(const fs::path& a, const fs::path& b, const Laufwerke& lw) {
  auto da = lw.datentraeger(a), db = lw.datentraeger(b);
  if (da && db && *da == *db) return true;
  auto va = lw.volume_nummer(a), vb = lw.volume_nummer(b);
  if (va && vb && *va == *vb) return true;
  auto ka = laufwerk_kennung(a, lw), kb = laufwerk_kennung(b, lw);
  // Once both drive identities are known, their comparison decides even when they differ; drive
  // letters are tried only when one of them is missing.
  if (ka && kb) return *ka == *kb;
  // A path without a letter gives false, and a letter compared with none is unequal.
  if (auto la = laufwerksbuchstabe(text(a))) return la == laufwerksbuchstabe(text(b));
  return false;
}

// Whether a drive's identity was recorded for the destination `z`.
bool aufgezeichnet(const Config& c, const fs::path& z) {
  // Keys are the destination's path text, so the same folder spelled differently has no record.
  return c.kennungen.contains(text(z)) || c.dateisysteme.contains(text(z));
}

// The name of the drive chosen for the destination `z`: its label as
// recorded, else the name of the folder it was mounted at; none when neither
// was recorded.
std::optional<std::string> gewaehltes_laufwerk(const Config& c, const fs::path& z) {
  // A recorded label that ist_leer rejects falls through to the mount folder's name.
  if (auto etikett = c.etiketten.find(text(z)); etikett != c.etiketten.end() && !ist_leer(etikett->second))
    return etikett->second;
  if (auto eintrag = c.dateisysteme.find(text(z)); eintrag != c.dateisysteme.end()) {
    // The recorded file system entry names the root it was mounted at; the drive's name is the one
    // eigener_name takes from that root.
    std::string name = pfad_text(eigener_name(dateisystem_teile(eintrag->second).wurzel));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

// Another drive at a destination's place. "The same name" when its label is
// the name of the chosen drive's mount folder (where drives are mounted by
// their labels, the chosen drive's label) or the chosen drive's recorded label.
std::string fremd_text(const Config& c, const fs::path& z, const Laufwerke& lw) {
  std::string label;
  fs::path wurzel;
  // The label is that of the drive now mounted at `z`; it stays empty when the volume or its
  // information can't be read.
  if (auto w = lw.volume_pfad(z)) {
    wurzel = *w;
    if (auto info = lw.volume_info(*w)) label = info->label;
  }
  // A recorded root replaces the current one, so the label is compared with the chosen drive's
  // mount folder name.
  if (auto eintrag = c.dateisysteme.find(text(z)); eintrag != c.dateisysteme.end())
    wurzel = dateisystem_teile(eintrag->second).wurzel;
  auto etikett = c.etiketten.find(text(z));
  if (!ist_leer(label) &&
      (label == eigener_name(wurzel).native() || (etikett != c.etiketten.end() && label == etikett->second)))
    return fmt::format(
        "{} is not the drive you chose for this project (another drive with the same name?) \u2013 connect the "
        "right drive{}",
        text(z), fremd_angebot);
  auto gewaehlt = gewaehltes_laufwerk(c, z);
  // Example: label "B2" and chosen drive "RAID" at /mnt/x give "Another drive (B2) is at /mnt/x –
  // connect RAID, the drive you chose for this project, or use this one".
  return fmt::format("Another drive{} is at {} \u2013 connect {}the drive you chose for this project{}",
                     ist_leer(label) ? std::string() : " (" + label + ")", text(z),
                     gewaehlt ? *gewaehlt + ", " : std::string(), fremd_angebot);
}

}  // namespace

std::optional<std::string> ziele_pruefen(const Config& c, const Laufwerke& lw, Dateisystem& ablage) {
  return ziele_pruefen(c, ziel_staende(c, lw, ablage), lw, ablage);
}

ZielStaende ziel_staende(const Config& c, const Laufwerke& lw, Dateisystem& ablage) {
  ZielStaende aus;
  for (const auto& z : ziele(c)) aus.emplace_back(z, ziel_stand(c, z, lw, ablage));
  return aus;
}

std::optional<std::string> fehlendes_laufwerk(const Config& c, const ZielStaende& staende, std::string_view fehler,
                                              Dateisystem& ablage) {
  for (const auto& [z, stand] : staende) {
    // Destinations that are there are passed over; only the first one that is not decides.
    if (ist_ordner(ablage, z) && stand != ZielStand::fehlt) continue;
    // A name is given only when that destination had a drive recorded and `fehler` is exactly this
    // check's unreachable text for it.
    if (!aufgezeichnet(c, z) || fehler != fmt::format("{} is not reachable", text(z))) return std::nullopt;
    return gewaehltes_laufwerk(c, z).value_or(text(z));
  }
  return std::nullopt;
}

std::vector<fs::path> fremde_ziele(const ZielStaende& staende) {
  std::vector<fs::path> aus;
  for (const auto& [z, stand] : staende)
    if (stand == ZielStand::fremd) aus.push_back(z);
  return aus;
}

std::optional<std::string> ziele_pruefen(const Config& c, const ZielStaende& staende, const Laufwerke& lw,
                                         Dateisystem& ablage) {
  if (ist_leer(c.production)) return "Please name the production";
  if (c.dest_a.empty()) return "Please choose a main drive";
  if (auto fehler = vorlage_pruefen(c.ordner)) return fehler;

  const auto alle = ziele(c);
  for (const auto& [z, stand] : staende) {
    // A wrong drive passes this loop and is reported by the next step.
    if (ist_ordner(ablage, z) && stand != ZielStand::fehlt) continue;
    // A folder of the system disk itself, not the mount folder a drive left behind.
    if (ist_ordner(ablage, z) && lw.auf_systemvolume(z) && !aufgezeichnet(c, z))
      return fmt::format("{} is on the system disk \u2013 choose a separate drive", text(z));
    return fmt::format("{} is not reachable", text(z));
  }

  if (auto fremd = fremde_ziele(staende); !fremd.empty()) return fremd_text(c, fremd.front(), lw);

  // Only a destination whose volume root is among lw.wurzeln() is checked for camera folders; one
  // whose root can't be read is skipped.
  const auto wurzeln = lw.wurzeln();
  for (const auto& z : alle) {
    auto wurzel = lw.volume_pfad(z);
    if (!wurzel || std::find(wurzeln.begin(), wurzeln.end(), *wurzel) == wurzeln.end()) continue;
    if (hat_kamera_ordner(*wurzel, ablage))
      return fmt::format("{} is on a camera card ({}) \u2013 choose a drive, not a card", text(z),
                         laufwerk_name(*wurzel, lw));
  }

  // Every pair is compared once, in destination order, and the first pair found on one disk is
  // named.
  for (std::size_t i = 0; i < alle.size(); ++i)
    for (std::size_t j = i + 1; j < alle.size(); ++j)
      if (gleiche_platte(alle[i], alle[j], lw))
        return fmt::format("{} and {} are on the same disk \u2013 every copy needs its own disk", text(alle[i]),
                           text(alle[j]));
  return std::nullopt;
}

std::optional<std::string> nicht_schreibbar(const ZielStaende& staende, Dateisystem& ablage) {
  for (const auto& [z, stand] : staende) {
    // Only destinations in state da are asked; missing or wrong drives are left to the other
    // checks.
    if (z.empty() || stand != ZielStand::da) continue;
    if (auto erlaubt = ablage.schreiben_erlaubt(z); !erlaubt)
      return fmt::format("ovrel can't write to {} ({})", text(z), erlaubt.error().message());
  }
  return std::nullopt;
}

std::optional<std::string> schreibschutz(const ZielStaende& staende, Dateisystem& ablage) {
  auto grund = nicht_schreibbar(staende, ablage);
  if (!grund) return std::nullopt;
  return fmt::format("{} \u2013 no card can be saved until it is writable", *grund);
}

std::vector<fs::path> schreibgeschuetzte_ziele(const Config& c, Dateisystem& ablage) {
  std::vector<fs::path> aus;
  for (const auto& z : ziele(c))
    if (!z.empty() && ist_ordner(ablage, z) && !ablage.schreiben_erlaubt(z)) aus.push_back(z);
  return aus;
}

std::optional<std::string> ziele_fehler(const Config& c, const Laufwerke& lw, Dateisystem& ablage) {
  const ZielStaende staende = ziel_staende(c, lw, ablage);
  if (auto fehler = ziele_pruefen(c, staende, lw, ablage)) return fehler;
  return schreibschutz(staende, ablage);
}

ZielStand ziel_stand(const Config& c, const fs::path& pfad, const Laufwerke& lw, Dateisystem& ablage) {
  // An empty path, a path that is not a folder, one on the system volume, or one whose file system
  // can't be read all count as missing.
  if (pfad.empty() || !ist_ordner(ablage, pfad) || lw.auf_systemvolume(pfad)) return ZielStand::fehlt;
  auto jetzt = lw.dateisystem(pfad);
  if (!jetzt) return ZielStand::fehlt;
  if (auto eintrag = c.dateisysteme.find(text(pfad)); eintrag != c.dateisysteme.end()) {
    auto gewaehlt = dateisystem_teile(eintrag->second);
    // Roots are compared after lexically_normal, so "/mnt/a/../x" matches "/mnt/x"; a different
    // root means the recorded drive is gone and `pfad` is a folder on another file system.
    if (gewaehlt.wurzel.lexically_normal() != jetzt->wurzel.lexically_normal()) return ZielStand::fehlt;
    // Same root but another file system id means another drive is mounted in its place.
    if (gewaehlt.id != jetzt->id) return ZielStand::fremd;
  }
  // Without a recorded file system, or when it matches, the recorded drive identity still decides.
  return laufwerk_fremd(c, pfad, lw, ablage) ? ZielStand::fremd : ZielStand::da;
}

std::vector<fs::path> fehlende_ziele(const Config& c, const Laufwerke& lw, Dateisystem& ablage) {
  std::vector<fs::path> aus;
  for (const auto& z : ziele(c))
    if (!z.empty() && ziel_stand(c, z, lw, ablage) == ZielStand::fehlt) aus.push_back(z);
  return aus;
}

std::vector<fs::path> fremde_ziele(const Config& c, const Laufwerke& lw, Dateisystem& ablage) {
  return fremde_ziele(ziel_staende(c, lw, ablage));
}

bool laufwerk_fremd(const Config& c, const fs::path& pfad, const Laufwerke& lw, Dateisystem& ablage) {
  auto eintrag = c.kennungen.find(text(pfad));
  auto jetzt = laufwerk_kennung_ordner(pfad, lw, ablage);
  // False when nothing was recorded or the current identity can't be read; only a real difference
  // counts.
  return eintrag != c.kennungen.end() && jetzt && eintrag->second != *jetzt;
}

}  // namespace ovrel
