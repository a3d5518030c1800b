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

namespace fs = std::filesystem;

constexpr int karten_tiefe = 3;
constexpr int max_eintraege = 2000;
constexpr int ton_tiefe = 4;
constexpr int max_tonversuche = 5;

bool ist_eine_von(std::string_view wert, std::initializer_list<std::string_view> liste) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

bool nur_ziffern(std::string_view s) {
  return std::all_of(s.begin(), s.end(), ascii_ziffer);
}

bool ist_alnum(char c) { return ascii_buchstabe(c) || ascii_ziffer(c); }

// The third test of `karte_erkennen`: card files and card folders near the root.
bool karten_spur(const fs::path& pfad) {
  int untersucht = 0;
  return karte_durchlaufen(pfad, 1, karten_tiefe, false, [&](const fs::directory_entry& e, int) {
    if (++untersucht > max_eintraege) return true;
    std::error_code ec;
    auto ext = erweiterung(e.path().filename().string());
    if (!ext) return false;
    if (e.is_directory(ec) && !e.is_symlink(ec)) return ist_eine_von(*ext, {"rdm", "rdc"});
    if (ist_eine_von(*ext, {"cine", "braw", "r3d", "ari", "arx", "crm", "rmf", "nev"})) return true;
    return ist_eine_von(*ext, {"mxf", "mov"}) && clipname_kamera_id(e.path()).has_value();
  }) && untersucht <= max_eintraege;
}

bool clip_im_ordner(const fs::path& pfad) {
  std::error_code ec;
  for (fs::directory_iterator it(pfad, ec), ende; !ec && it != ende; it.increment(ec))
    if (ist_clip_datei(it->path().filename())) return true;
  return false;
}

}  // namespace

bool karte_durchlaufen(const fs::path& ordner, int tiefe, int max_tiefe, bool sortiert, const Besuch& besuch) {
  std::error_code ec;
  fs::directory_iterator it(ordner, ec), ende;
  if (ec) return false;
  auto eintrag = [&](const fs::directory_entry& e) {
    if (wird_uebersprungen(e.path())) return false;
    std::error_code sec;
    fs::file_status st = e.symlink_status(sec);
    if (sec) return false;
    if (besuch(e, tiefe)) return true;
    return tiefe < max_tiefe && fs::is_directory(st) &&
           karte_durchlaufen(e.path(), tiefe + 1, max_tiefe, sortiert, besuch);
  };
  if (!sortiert) {
    for (; it != ende; it.increment(ec)) {
      if (ec) return false;
      if (eintrag(*it)) return true;
    }
    return false;
  }
  std::vector<fs::directory_entry> liste;
  for (; it != ende; it.increment(ec)) {
    if (ec) break;
    liste.push_back(*it);
  }
  std::sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  return std::any_of(liste.begin(), liste.end(), eintrag);
}

std::optional<std::string> erweiterung(std::string_view name) {
  if (name == ".." || !utf8_gueltig(name)) return std::nullopt;
  std::size_t punkt = name.rfind('.');
  if (punkt == std::string_view::npos || punkt == 0) return std::nullopt;
  return ascii_klein(name.substr(punkt + 1));
}

bool karte_erkennen(const fs::path& pfad) {
  return hat_kamera_ordner(pfad) || clip_im_ordner(pfad) || karten_spur(pfad) || tonkarte_finden(pfad).has_value();
}

bool hat_kamera_ordner(const fs::path& pfad) {
  static constexpr std::array<std::string_view, 5> namen = {"DCIM", "PRIVATE", "CONTENTS", "XDROOT", "M4ROOT"};
  std::error_code ec;
  for (fs::directory_iterator it(pfad, ec), ende; !ec && it != ende; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (std::none_of(namen.begin(), namen.end(), [&](auto n) { return gleich_ohne_ascii_gross(name, n); })) continue;
    std::error_code dec;
    if (fs::is_directory(it->path(), dec)) return true;
  }
  return false;
}

bool ist_clip_datei(const fs::path& name) {
  auto ext = erweiterung(name.filename().string());
  return ext && ist_eine_von(*ext, {"mp4", "mov", "mxf", "crm", "cr3", "lrv", "r3d", "ari", "arx", "rmf", "nev",
                                    "dng", "insv", "braw", "cine"});
}

std::optional<std::string> clipname_kamera_id(const fs::path& pfad) {
  std::string name = pfad.filename().string();
  if (name.empty() || !utf8_gueltig(name)) return std::nullopt;
  std::string_view stamm(name);
  stamm = stamm.substr(0, stamm.find('.'));
  if (stamm.empty()) return std::nullopt;

  std::size_t vorn = 0;
  while (vorn < stamm.size() && !(stamm[vorn] >= '0' && stamm[vorn] <= '9')) ++vorn;
  if (vorn != 1 && vorn != 2) return std::nullopt;

  std::vector<std::string_view> teile;
  for (std::string_view rest = stamm.substr(vorn);;) {
    std::size_t u = rest.find('_');
    teile.push_back(rest.substr(0, u));
    if (u == std::string_view::npos) break;
    rest.remove_prefix(u + 1);
  }
  if (teile.size() < 3) return std::nullopt;

  std::string_view erster = teile.front();
  std::size_t c = erster.find('C');
  if (c != 3 && c != 4) return std::nullopt;
  if (!nur_ziffern(erster.substr(0, c)) || erster.size() != c + 4 || !nur_ziffern(erster.substr(c + 1)))
    return std::nullopt;

  if (std::none_of(teile.begin(), teile.end(), [](auto t) { return t.size() == 6 && nur_ziffern(t); }))
    return std::nullopt;

  std::string_view letzter = teile.back();
  if (letzter.size() < 4 || letzter.size() > 5 || !std::all_of(letzter.begin(), letzter.end(), ist_alnum))
    return std::nullopt;
  std::string id(letzter);
  for (char& ch : id)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return id;
}

std::optional<std::pair<fs::path, WaveInfo>> tonkarte_finden(const fs::path& pfad) {
  std::optional<std::pair<fs::path, WaveInfo>> fund;
  int versuche = 0;
  karte_durchlaufen(pfad, 1, ton_tiefe, true, [&](const fs::directory_entry& e, int) {
    std::error_code ec;
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) return false;
    auto ext = erweiterung(e.path().filename().string());
    if (!ext || !ist_eine_von(*ext, {"wav", "bwf", "rf64"})) return false;
    ++versuche;
    if (auto info = wave_lesen(e.path()); info && (info->has_bext || !info->ixml.empty())) {
      fund.emplace(e.path(), std::move(*info));
      return true;
    }
    return versuche >= max_tonversuche;
  });
  return fund;
}

}  // namespace ovrel
