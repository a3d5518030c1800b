#include "app/kartenfluss/schon_gesichert.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/geschuetzt.h"

#include "detect/laufwerke.h"
#include "karte/karte_melden.h"
#include "log/kartenstand.h"
#include "platform/dateien.h"
#include "platform/grossschreibung.h"
#include "platform/laufwerke.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// A card in a reader whose run ended "Already saved".
struct SchonGesichert {
  Kartenort ort;
  std::uint64_t nummer = 0;
  std::string kachel;
  std::string volume;  // the source's display name
  std::vector<fs::path> ordner;
  // A finding came while its run still held the record: that run starts it again.
  bool faellig = false;
  bool operator==(const SchonGesichert&) const = default;
};

// By program state, then by source.
using Gemerkt = std::map<const AppState*, std::map<fs::path, SchonGesichert>>;

Geschuetzt<Gemerkt>& gemerkt() {
  static Geschuetzt<Gemerkt> alle;
  return alle;
}

// The path's components, lexically normal, each folded by `falten`.
template <class Falten>
std::vector<std::string> teile(const fs::path& pfad, Falten falten) {
  std::vector<std::string> aus;
  for (const fs::path& teil : pfad.lexically_normal())
    if (!teil.empty()) aus.push_back(falten(teil.string()));
  return aus;
}

// Whether the card folder `kartenordner` is `ordner` or lies below it: as
// paths, component by component, or as the drive holding `ordner` finds
// names (exFAT through its up-case table, other drives that ignore case by
// the simple upper case), where the card folder is there under its name.
bool darin(Dateisystem& dfs, const fs::path& ordner, const fs::path& kartenordner) {
  if (pfad_enthaelt(ordner, kartenordner)) return true;
  const bool exfat = dfs.dateisystem_art(ordner) == "exfat";
  auto falten = [exfat](const std::string& name) { return exfat ? exfat_gross(name) : zeichenweise_gross(name); };
  const std::vector<std::string> o = teile(ordner, falten), k = teile(kartenordner, falten);
  if (o.size() > k.size() || !std::equal(o.begin(), o.end(), k.begin())) return false;
  return ist_ordner(dfs, ordner) && ist_ordner(dfs, kartenordner);
}

}  // namespace

void schon_gesichert_merken(KartenDurchgang& lauf, std::vector<fs::path> ordner) {
  if (lauf.art != Kartenquelle::Laufwerk || ordner.empty() || lauf.id.starts_with("vol:")) return;
  SchonGesichert karte{lauf.ort, lauf.nummer, lauf.id, lauf.volume, std::move(ordner)};
  (*gemerkt().sperren())[&lauf.app].insert_or_assign(lauf.quelle, std::move(karte));
}

void schon_gesichert_vergessen(KartenDurchgang& lauf) {
  auto g = gemerkt().sperren();
  auto eigene = g->find(&lauf.app);
  if (eigene == g->end()) return;
  auto it = eigene->second.find(lauf.quelle);
  if (it != eigene->second.end() && it->second.nummer == lauf.nummer && it->second.kachel == lauf.id)
    eigene->second.erase(it);
}

bool schon_gesichert_loslassen(KartenDurchgang& lauf) {
  // The card remembered and its record are looked at in one hold of both
  // locks, taken in the order the finding takes them.
  auto g = gemerkt().sperren();
  if (auto eigene = g->find(&lauf.app); eigene != g->end()) {
    auto it = eigene->second.find(lauf.quelle);
    if (it != eigene->second.end() && it->second.faellig && it->second.nummer == lauf.nummer) {
      eigene->second.erase(it);
      return false;
    }
  }
  lauf.app.karten.sperren()->beenden(lauf.quelle);
  return true;
}

void schon_gesicherte_nochmals(AppState& app, Ereignisse& karten, const KartenStarter& starten,
                               const fs::path& ordner, const Entry& stand) {
  Dateisystem& dfs = app.umgebung.fs();
  std::vector<std::pair<fs::path, SchonGesichert>> alle;
  {
    auto g = gemerkt().sperren();
    if (auto it = g->find(&app); it != g->end()) alle.assign(it->second.begin(), it->second.end());
  }
  for (auto& [quelle, karte] : alle) {
    if (std::ranges::none_of(karte.ordner, [&](const fs::path& o) { return darin(dfs, ordner, o); })) continue;
    const bool da = starten && noch_dort(karte.ort, quelle, app.umgebung.lw());
    bool los = false;
    {
      // Handled by another finding meanwhile.
      auto g = gemerkt().sperren();
      auto& eigene = (*g)[&app];
      auto jetzt = eigene.find(quelle);
      if (jetzt == eigene.end() || jetzt->second.faellig || jetzt->second != karte) continue;
      if (da) {
        // A running record with the card's place, number and tile, so its run
        // keeps its tile; a card started at its source since has a run of its own.
        auto bestand = app.karten.sperren();
        if (auto lauf = bestand->karten.find(quelle); lauf != bestand->karten.end() &&
                                                      lauf->second.nummer == karte.nummer &&
                                                      lauf->second.kachel == karte.kachel) {
          // Its own run still ends: it starts the card again as it lets go.
          jetzt->second.faellig = true;
          continue;
        }
        Karte k{.art = Kartenquelle::Laufwerk, .ort = karte.ort};
        k.nummer = karte.nummer;
        k.kachel = karte.kachel;
        los = bestand->karten.try_emplace(quelle, std::move(k)).second;
      }
      eigene.erase(jetzt);
    }
    if (los) {
      starten(quelle);
      continue;
    }
    if (da) continue;
    // Taken out: its tile stays, but says what stands of its copy now.
    const Kartenstand s = kartenstand(stand);
    if (s.art != Kartenstand::Art::Beanstandet) continue;
    karte_melden(karten, Kartenkopf{karte.kachel, karte.volume, stand.kameramann, stand.card_no, stand.fingerprint},
                 Kachelzustand::error, s.text, 1.0, kachelgrund::geprueft, s.befunde.front().ordner);
  }
}

}  // namespace ovrel
