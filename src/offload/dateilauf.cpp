#include "offload/dateilauf.h"

#include <algorithm>

#include "base/parallel.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool wird_ausgelassen(const std::string& text, bool direkt_im_ordner) {
  if (text.empty()) return false;
  if (text.front() == '.' || ist_systemeintrag(text)) return true;
  return direkt_im_ordner && text == "ascmhl";
}

}  // namespace

DateiLauf::DateiLauf(Dateisystem& fs, fs::path ordner, bool still, HistorieBetreten historie)
    : fs_(fs), ordner_(std::move(ordner)), still_(still), historie_(std::move(historie)) {}

std::optional<Lauffehler> DateiLauf::betreten(const fs::path& ordner) {
  auto eintraege = fs_.eintraege(ordner);
  if (eintraege) {
    ebenen_.push_back({ordner, std::move(*eintraege), 0});
    return std::nullopt;
  }
  if (still_ && eintraege.error() == std::errc::permission_denied) {
    uebergangen_ = true;
    return std::nullopt;
  }
  ende_ = true;
  return Lauffehler{ordner, eintraege.error()};
}

std::variant<Laufeintrag, Lauffehler, Laufende> DateiLauf::dateien_laufen() {
  if (ende_) return Laufende{};
  if (erster_) {
    erster_ = false;
    if (wird_ausgelassen(eigener_name(ordner_).native(), false)) {
      ende_ = true;
      return Laufende{};
    }
    auto status = fs_.status(ordner_);
    if (!status) {
      ende_ = true;
      return Lauffehler{ordner_, status.error()};
    }
    // A folder chosen or dropped by the user is often a link to it: the link
    // is followed for the walked folder itself, never below it.
    if (status->art == fs::file_type::symlink) {
      auto ziel = fs_.ziel_status(ordner_);
      if (ziel && ziel->art == fs::file_type::directory) status = ziel;
    }
    if (status->art != fs::file_type::directory) {
      ende_ = true;
      return Laufeintrag{ordner_, status->art};
    }
    if (auto fehler = betreten(ordner_)) return *fehler;
    return Laufeintrag{ordner_, status->art};
  }
  // Entered on this call, so a failure entering a folder comes after it.
  if (zu_betreten_) {
    auto fehler = betreten(*zu_betreten_);
    zu_betreten_.reset();
    if (fehler) return *fehler;
  }
  while (!ebenen_.empty()) {
    Ebene& ebene = ebenen_.back();
    if (ebene.naechster == ebene.eintraege.size()) {
      ebenen_.pop_back();
      continue;
    }
    const Ordnereintrag& e = ebene.eintraege[ebene.naechster++];
    if (wird_ausgelassen(e.name, !historie_ && ebenen_.size() == 1)) continue;
    fs::path pfad = ebene.ordner / e.name;
    if (historie_ && e.art == fs::file_type::directory && e.name == "ascmhl" && !historie_(pfad)) continue;
    if (e.art == fs::file_type::directory) zu_betreten_ = pfad;
    return Laufeintrag{std::move(pfad), e.art};
  }
  ende_ = true;
  return Laufende{};
}

namespace {

// The order of `pfad_kleiner` for the paths of one walk, which all begin
// with the walked folder's text and join names with one "/": their texts
// compared byte by byte with "/" below every other byte, none split up.
bool lauf_kleiner(const fs::path& a, const fs::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  if (j == y.end()) return false;
  if (i == x.end()) return true;
  auto rang = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  return rang(*i) < rang(*j);
}

// The files of `dateien_sammeln`; false when the walk didn't see them all.
bool sammeln(Dateisystem& fs, const fs::path& ordner, std::vector<fs::path>& dateien) {
  DateiLauf lauf(fs, ordner, true);
  bool ganz = true;
  for (;;) {
    auto schritt = lauf.dateien_laufen();
    if (std::holds_alternative<Laufende>(schritt)) break;
    if (std::holds_alternative<Lauffehler>(schritt)) ganz = false;
    else if (auto& e = std::get<Laufeintrag>(schritt); ist_kartendatei(e.art)) dateien.push_back(std::move(e.pfad));
  }
  std::sort(dateien.begin(), dateien.end(), lauf_kleiner);
  return ganz && !lauf.uebergangen();
}

}  // namespace

std::vector<fs::path> dateien_sammeln(Dateisystem& fs, const fs::path& ordner) {
  std::vector<fs::path> dateien;
  sammeln(fs, ordner, dateien);
  return dateien;
}

Dateiliste dateiliste_lesen(Dateisystem& fs, const fs::path& ordner) {
  Dateiliste liste{ordner, {}, {}, true};
  liste.vollstaendig = sammeln(fs, ordner, liste.dateien);
  liste.status.resize(liste.dateien.size());
  // A card of many small files answers several requests at a time.
  parallel_fuer(liste.dateien.size(), [&](std::size_t i) {
    if (auto st = fs.ziel_status(liste.dateien[i])) liste.status[i] = *st;
  });
  return liste;
}

}  // namespace ovrel
