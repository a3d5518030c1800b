#include "app/projekt_liste.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

#include "base/pfad_text.h"
#include "base/utf8.h"
#include "detect/laufwerke.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// The parent of `p`, or none for a root, an empty path or a bare drive prefix.
std::optional<fs::path> elternpfad(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();  // trailing separators
  if (!p.has_relative_path()) return std::nullopt;
  return p.parent_path();
}

// `p` without its last `k` components, or an empty path when it has no such ancestor.
fs::path kuerzen(const fs::path& p, std::size_t k) {
  std::optional<fs::path> aus = p;
  for (std::size_t i = 0; i < k && aus; ++i) aus = elternpfad(*aus);
  return aus.value_or(fs::path{});
}

std::size_t komponenten(const fs::path& p) {
  const fs::path rel = p.relative_path();
  return static_cast<std::size_t>(std::count_if(rel.begin(), rel.end(), [](const fs::path& k) { return !k.empty(); }));
}

}  // namespace

void projekt_uebernehmen(Config& c) {
  std::string name(leerraum_trimmen(c.production));
  if (name.empty()) return;
  auto gleich = std::find_if(c.projekte.begin(), c.projekte.end(), [&](const Projekt& p) { return p.name == name; });
  if (gleich != c.projekte.end()) {
    gleich->dest_a = c.dest_a;
    gleich->backups = c.backups;
    gleich->benennung = c.benennung;
    gleich->ordner = c.ordner;
    gleich->kennungen = c.kennungen;
    gleich->dateisysteme = c.dateisysteme;
    gleich->etiketten = c.etiketten;
    gleich->notiz = c.bericht_notiz;
    return;
  }
  c.projekte.push_back({.name = std::move(name), .dest_a = c.dest_a, .backups = c.backups, .benennung = c.benennung,
                        .ordner = c.ordner, .angelegt = {}, .kennungen = c.kennungen, .notiz = c.bericht_notiz,
                        .dateisysteme = c.dateisysteme, .etiketten = c.etiketten});
}

void produktion_setzen(Config& c, Projekt p) {
  projekt_uebernehmen(c);
  c.production = p.name;
  c.dest_a = p.dest_a;
  c.backups = p.backups;
  c.kennungen = p.kennungen;
  c.dateisysteme = p.dateisysteme;
  c.etiketten = p.etiketten;
  c.benennung = p.benennung;
  c.bericht_notiz = p.notiz;
  std::string_view ordner = leerraum_trimmen(p.ordner);
  c.ordner = ordner.empty() ? std::string(standard_vorlage) : std::string(ordner);
  projekt_uebernehmen(c);
}

namespace {

// Whether the identities of the drive now at `ziel` may be taken for it: never
// the system volume's, and on renewal only a drive the drive list offers.
bool uebernehmbar(const fs::path& ziel, bool erneuern, const Laufwerke& lw) {
  if (lw.auf_systemvolume(ziel)) return false;
  if (!erneuern) return true;
  auto wurzel = lw.volume_pfad(ziel);
  auto liste = lw.wurzeln();
  return wurzel && std::find(liste.begin(), liste.end(), *wurzel) != liste.end();
}

// One recorded identity: kept, read anew or kept when none can be read.
void erneuern_in(Kennungen& neu, const Kennungen& alt, const std::string& schluessel, bool erneuern, bool lesen,
                 const std::function<std::optional<std::string>()>& jetzt) {
  auto vorher = alt.find(schluessel);
  if (vorher != alt.end() && !erneuern) {
    neu[schluessel] = vorher->second;
  } else if (auto j = lesen ? jetzt() : std::nullopt) {
    neu[schluessel] = *j;
  } else if (vorher != alt.end()) {
    neu[schluessel] = vorher->second;
  }
}

// Whether the identity `jetzt` read now is the one recorded under `schluessel`
// (or none was recorded).
bool wie_aufgezeichnet(const Kennungen& k, const std::string& schluessel, const std::optional<std::string>& jetzt) {
  auto eintrag = k.find(schluessel);
  return eintrag == k.end() || (jetzt && *jetzt == eintrag->second);
}

}  // namespace

void kennungen_erneuern(Config& c, bool erneuern, const Laufwerke& lw, Dateisystem& fs) {
  Kennungen kennungen, dateisysteme, etiketten;
  std::vector<fs::path> ziele{c.dest_a};
  ziele.insert(ziele.end(), c.backups.begin(), c.backups.end());
  for (const auto& z : ziele) {
    if (z.empty()) continue;
    std::string schluessel = pfad_text(z);
    const bool lesen = uebernehmbar(z, erneuern, lw);
    std::optional<std::optional<std::string>> kennung, dateisystem;  // each read once, when asked for
    auto kennung_jetzt = [&] {
      if (!kennung) kennung = laufwerk_kennung_ordner(z, lw, fs);
      return *kennung;
    };
    auto dateisystem_jetzt = [&] {
      if (!dateisystem) dateisystem = dateisystem_ordner(z, lw, fs);
      return *dateisystem;
    };
    erneuern_in(kennungen, c.kennungen, schluessel, erneuern, lesen, kennung_jetzt);
    erneuern_in(dateisysteme, c.dateisysteme, schluessel, erneuern, lesen, dateisystem_jetzt);
    // The label is the recorded drive's: taken while that drive is the one
    // connected, else the one recorded before is kept.
    const bool aufgezeichnet = kennungen.contains(schluessel) || dateisysteme.contains(schluessel);
    if (lesen && aufgezeichnet && wie_aufgezeichnet(kennungen, schluessel, kennung_jetzt()) &&
        wie_aufgezeichnet(dateisysteme, schluessel, dateisystem_jetzt())) {
      if (auto etikett = laufwerk_etikett(z, lw)) etiketten[schluessel] = *etikett;
    } else if (auto vorher = c.etiketten.find(schluessel); vorher != c.etiketten.end()) {
      etiketten[schluessel] = vorher->second;
    }
  }
  c.kennungen = std::move(kennungen);
  c.dateisysteme = std::move(dateisysteme);
  c.etiketten = std::move(etiketten);
  projekt_uebernehmen(c);
}

std::vector<Projekt> projekt_liste(const std::vector<Projekt>& projekte, const std::vector<Entry>& entries) {
  std::vector<Projekt> aus = projekte;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    if (ist_leer(e->production)) continue;
    if (std::any_of(aus.begin(), aus.end(), [&](const Projekt& p) { return p.name == e->production; })) continue;
    std::size_t k = komponenten(e->folder) + 1;
    Projekt p{.name = e->production, .dest_a = kuerzen(e->dest_a, k), .angelegt = e->started};
    for (const auto& b : sicherungen_von(*e)) p.backups.push_back(kuerzen(b, k));
    aus.push_back(std::move(p));
  }
  return aus;
}

bool karten_aktiv(AppState& app) {
  return app.karten.sperren()->eine_aktiv();
}

}  // namespace ovrel
