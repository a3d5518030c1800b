/*
 * Walks a volume with bounded directory listings to decide whether it is a camera or recorder card
 * and to find its clips and sound files. karte_durchlaufen is the shared walker: it lists a
 * folder, sorts it when asked, resolves unknown entry types through status, hands each entry to
 * the visitor and recurses into folders. The first true from a visitor ends the whole walk.
 * karte_erkennen chains four tests from cheapest to dearest and stops at the first that holds.
 * Each visitor counts entries itself to stay within the caps below.
 */
#include "detect/karte_erkennen.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "base/utf8.h"
#include "detect/laufwerke.h"
#include "detect/medien_filter.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

// Depth of the card-trace walk; the root's entries are depth 1.
constexpr int karten_tiefe = 3;
// Entries a walk examines before it gives up on the volume.
constexpr int max_eintraege = 2000;
constexpr int ton_tiefe = 4;
// Sound files whose headers are read before the sound test gives up.
constexpr int max_tonversuche = 5;

bool ist_eine_von(std::string_view wert, std::initializer_list<std::string_view> liste) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

bool nur_ziffern(std::string_view s) {
  return std::all_of(s.begin(), s.end(), ascii_ziffer);
}

bool ist_alnum(char c) { return ascii_buchstabe(c) || ascii_ziffer(c); }

// The third test of `karte_erkennen`: card files and card folders near the root.
bool karten_spur(Dateisystem& fs, const fsys::path& pfad) {
  int untersucht = 0;
  return karte_durchlaufen(fs, pfad, 1, karten_tiefe, false, [&](const fsys::path& p, fsys::file_type art, int) {
    // Past the cap the visitor stops the walk with true, and the check after the walk turns that
    // into false, so only a match within the cap counts.
    if (++untersucht > max_eintraege) return true;
    auto ext = erweiterung(p.filename().string());
    // Entries without an extension never match, but a folder among them is still descended into.
    if (!ext) return false;
    // A folder counts only with an rdm or rdc extension; a file counts for a raw-format extension,
    // or for mxf or mov with an ARRI-style camera identifier.
    if (art == fsys::file_type::directory) return ist_eine_von(*ext, {"rdm", "rdc"});
    if (ist_eine_von(*ext, {"cine", "braw", "r3d", "ari", "arx", "crm", "rmf", "nev"})) return true;
    return ist_eine_von(*ext, {"mxf", "mov"}) && clipname_kamera_id(p).has_value();
  }) && untersucht <= max_eintraege;
}

bool clip_im_ordner(Dateisystem& fs, const fsys::path& pfad) {
  // Looks only at the folder's own entries, without descending.
  auto eintraege = fs.eintraege(pfad);
  return eintraege && std::any_of(eintraege->begin(), eintraege->end(),
                                  [](const Ordnereintrag& e) { return ist_clip_datei(e.name); });
}

}  // namespace

bool karte_durchlaufen(Dateisystem& fs, const fsys::path& ordner, int tiefe, int max_tiefe, bool sortiert,
                       const Besuch& besuch, const std::function<bool(const fsys::path&)>& auslassen) {
  auto eintraege = fs.eintraege(ordner);
  if (!eintraege) return false;
  // Byte order of the names, so a sorted walk does not depend on the file system's listing order.
  if (sortiert) {
    std::sort(eintraege->begin(), eintraege->end(),
              [](const Ordnereintrag& a, const Ordnereintrag& b) { return a.name < b.name; });
  }
  for (const Ordnereintrag& e : *eintraege) {
    fsys::path pfad = ordner / e.name;
    if (wird_uebersprungen(pfad) || (auslassen && auslassen(pfad))) continue;
    fsys::file_type art = e.art;
    // When the listing didn't say what the entry is, status decides; an entry it can't read is
    // passed over.
    if (art == fsys::file_type::unknown || art == fsys::file_type::none) {
      auto st = fs.status(pfad);
      if (!st) continue;
      art = st->art;
    }
    // The visitor sees a folder before its contents; a true from it or from any deeper call ends
    // the walk on every level.
    if (besuch(pfad, art, tiefe)) return true;
    if (tiefe < max_tiefe && art == fsys::file_type::directory &&
        karte_durchlaufen(fs, pfad, tiefe + 1, max_tiefe, sortiert, besuch, auslassen))
      return true;
  }
  return false;
}

std::optional<std::string> erweiterung(std::string_view name) {
  // Without this check ".." would yield the empty text after its second dot.
  if (name == "..") return std::nullopt;
  std::size_t punkt = name.rfind('.');
  // No dot, or only a leading dot as in ".profile", means no extension.
  if (punkt == std::string_view::npos || punkt == 0) return std::nullopt;
  // Only the extension must be text: a clip whose name holds other bytes is a clip all the same.
  std::string_view endung = name.substr(punkt + 1);
  if (!utf8_gueltig(endung)) return std::nullopt;
  return ascii_klein(endung);
}

bool karte_erkennen(const fsys::path& pfad, Dateisystem& fs) {
  // The first test that holds ends the check, so sound headers are read only when nothing cheaper
  // matched.
  return hat_kamera_ordner(pfad, fs) || clip_im_ordner(fs, pfad) || karten_spur(fs, pfad) ||
         tonkarte_finden(pfad, fs).has_value();
}

bool hat_kamera_ordner(const fsys::path& pfad, Dateisystem& fs) {
  static constexpr std::array<std::string_view, 5> namen = {"DCIM", "PRIVATE", "CONTENTS", "XDROOT", "M4ROOT"};
  auto eintraege = fs.eintraege(pfad);
  if (!eintraege) return false;
  for (const Ordnereintrag& e : *eintraege) {
    // Names match ignoring ASCII case; a file with such a name does not count, only a folder.
    if (std::none_of(namen.begin(), namen.end(), [&](auto n) { return gleich_ohne_ascii_gross(e.name, n); })) continue;
    if (ist_ordner(fs, pfad / e.name)) return true;
  }
  return false;
}

bool ist_clip_datei(const fsys::path& name) {
  auto ext = erweiterung(name.filename().string());
  return ext && ist_eine_von(*ext, {"mp4", "mov", "mxf", "crm", "cr3", "lrv", "r3d", "ari", "arx", "rmf", "nev",
                                    "dng", "insv", "braw", "cine"});
}

std::optional<std::string> clipname_kamera_id(const fsys::path& pfad) {
  std::string name = pfad.filename().string();
  if (name.empty() || !utf8_gueltig(name)) return std::nullopt;
  std::string_view stamm(name);
  // The stem ends at the first dot.
  stamm = stamm.substr(0, stamm.find('.'));
  if (stamm.empty()) return std::nullopt;

  // One or two leading non-digits, the camera letters, must come before the first digit.
  std::size_t vorn = 0;
  while (vorn < stamm.size() && !(stamm[vorn] >= '0' && stamm[vorn] <= '9')) ++vorn;
  if (vorn != 1 && vorn != 2) return std::nullopt;

  // For A001C003_220101_R1AB.mxf the stem after "A" splits at '_' into "001C003", "220101" and
  // "R1AB"; at least three parts are needed.
  std::vector<std::string_view> teile;
  for (std::string_view rest = stamm.substr(vorn);;) {
    std::size_t u = rest.find('_');
    teile.push_back(rest.substr(0, u));
    if (u == std::string_view::npos) break;
    rest.remove_prefix(u + 1);
  }
  if (teile.size() < 3) return std::nullopt;

  std::string_view erster = teile.front();
  // The first part is 3 or 4 digits, an upper-case 'C' and exactly 3 digits: "001C003" has 'C' at
  // 3 and length 7.
  std::size_t c = erster.find('C');
  if (c != 3 && c != 4) return std::nullopt;
  if (!nur_ziffern(erster.substr(0, c)) || erster.size() != c + 4 || !nur_ziffern(erster.substr(c + 1)))
    return std::nullopt;

  // Some part must be six digits, as "220101" in the example.
  if (std::none_of(teile.begin(), teile.end(), [](auto t) { return t.size() == 6 && nur_ziffern(t); }))
    return std::nullopt;

  // The last part, 4 or 5 ASCII letters or digits, is the identifier, returned in upper case.
  std::string_view letzter = teile.back();
  if (letzter.size() < 4 || letzter.size() > 5 || !std::all_of(letzter.begin(), letzter.end(), ist_alnum))
    return std::nullopt;
  std::string id(letzter);
  for (char& ch : id)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return id;
}

std::optional<std::pair<fsys::path, WaveInfo>> tonkarte_finden(const fsys::path& pfad, Dateisystem& fs) {
  std::optional<std::pair<fsys::path, WaveInfo>> fund;
  int versuche = 0;
  int untersucht = 0;
  karte_durchlaufen(fs, pfad, 1, ton_tiefe, true, [&](const fsys::path& p, fsys::file_type art, int) {
    // A recorder writes its takes near the top; past that many entries the
    // drive is a data drive, however much more it holds.
    if (++untersucht > max_eintraege) return true;
    // Only regular files with a sound extension count as attempts; other entries only use up the
    // entry cap.
    if (art != fsys::file_type::regular) return false;
    auto ext = erweiterung(p.filename().string());
    if (!ext || !ist_eine_von(*ext, {"wav", "bwf", "rf64"})) return false;
    ++versuche;
    // A header with a bext chunk or non-empty iXML marks a recorder and stops the walk; otherwise
    // the walk stops after the fifth sound file tried, with no result.
    if (auto info = wave_lesen(p, fs); info && (info->has_bext || !info->ixml.empty())) {
      fund.emplace(p, std::move(*info));
      return true;
    }
    return versuche >= max_tonversuche;
  });
  return fund;
}

}  // namespace ovrel
