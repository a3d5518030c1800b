#include "app/kartenfluss/karte_benennen.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/befehle/kameras.h"
#include "app/kartenfluss/karte_kopieren_abschliessen.h"
#include "app/kartenfluss/log_eintragen.h"
#include "app/kartenfluss/ziele_tor.h"
#include "base/xml_zeichen.h"
#include "detect/laufwerke.h"
#include "karte/karten_ergebnis.h"
#include "karte/kartenordner_anlegen.h"
#include "karte/kartendokumente.h"
#include "log/log_datei.h"
#include "offload/karte_kopieren.h"
#include "ordner/kartendatum.h"
#include "ordner/kartennummer.h"
#include "ordner/vorlage.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool irgendwo_vorhanden(Dateisystem& dfs, const std::vector<fs::path>& produktionsordner, const fs::path& ordner) {
  return std::ranges::any_of(produktionsordner, [&](const fs::path& p) { return dfs.existiert(p / ordner); });
}

// The drive each card folder of `e` lies on, which the copy writes: its file
// system's identity, by the folder's text. A folder that can't be asked (not
// there) names none.
void kopien_laufwerke_eintragen(Entry& e, const Laufwerke& lw) {
  e.laufwerke.clear();
  std::vector<std::string> ordner{e.dest_a};
  for (const std::string& s : sicherungen_von(e)) ordner.push_back(s);
  for (const std::string& o : ordner)
    if (auto k = lw.dateisystem(o); k && !k->id.empty()) e.laufwerke[o] = k->id;
}

// Finds the device's name; parks the card when the device has none yet.
Schritt geraet_benennen(KartenDurchgang& lauf) {
  if (lauf.fortsetzung) {
    lauf.name = lauf.fortsetzung->kameramann;
    lauf.kennung = {"", lauf.fortsetzung->device, false};
    return Schritt::weiter;
  }
  if (lauf.art == Kartenquelle::Ordner) {
    lauf.kennung = {"", "Folder", false};
    lauf.name = lauf.volume;
    return Schritt::weiter;
  }
  lauf.kennung = lauf.hooks.kamera_erkennen ? lauf.hooks.kamera_erkennen(lauf.quelle, *lauf.werkzeuge) : KameraKennung{};
  // What is read of a card gone since names no device of it.
  if (!lauf.karte_da()) return lauf.entfernt_beenden();
  std::optional<std::string> name;
  {
    auto registry = lauf.app.registry.sperren();
    registry->labels.insert_or_assign(lauf.kennung.key, lauf.kennung.label);
    if (lauf.kennung.audio) registry->rekorder.insert(lauf.kennung.key);
    if (auto it = registry->operators.find(lauf.kennung.key); it != registry->operators.end()) name = it->second;
  }
  if (name) {
    lauf.name = *name;
    return Schritt::weiter;
  }
  const bool kamera = lauf.config.benennung == Benennung::Camera;
  const char* frage = kamera ? "what should it be called?"
                      : lauf.kennung.audio ? "who records sound with it?"
                                           : "who shoots with it?";
  lauf.parken(KartenZustand::wartet_auf_namen, lauf.kennung.key);
  lauf.melden(Kachelzustand::unknown, lauf.kennung.label);
  lauf.mitteilen(lauf.kennung.audio ? "New audio recorder" : "New camera",
                 fmt::format("{} \u2013 {}", lauf.kennung.label, frage));
  nlohmann::json daten = nlohmann::json::object();
  daten["audio"] = lauf.kennung.audio;
  daten["id"] = lauf.id;
  daten["key"] = lauf.kennung.key;
  daten["label"] = lauf.kennung.label;
  // The volume asked about, by name and size, so that a drive is told from a card.
  daten["laufwerk"] = laufwerk_name(lauf.quelle, lauf.app.umgebung.lw());
  if (auto platz = lauf.app.umgebung.fs().platz(lauf.quelle); platz && platz->gesamt > 0)
    daten["groesse"] = platz->gesamt;
  daten["volume"] = lauf.quelle_text;
  lauf.ereignisse.senden("unknown_camera", daten);
  return Schritt::parken;
}

// The registry's counter for the card's name before a number was handed
// out, to be taken back when the start fails; none for a run that took no
// new number (a resume, a plain folder).
struct Nummernvergabe {
  bool vergeben = false;
  std::optional<std::uint32_t> vorher;
};

Nummernvergabe nummer_und_ordner(KartenDurchgang& lauf) {
  const auto produktion = alle_produktionsordner(lauf.config);
  if (lauf.fortsetzung) {
    lauf.ordner_text = lauf.fortsetzung->folder;
    lauf.card_no = lauf.fortsetzung->card_no;
    return {};
  }
  if (lauf.art == Kartenquelle::Ordner) {
    lauf.card_no = 0;
    lauf.ordner_text = freier_ordnername(lauf.name, produktion, lauf.app.umgebung.fs());
    return {};
  }
  OrdnerWerte werte{lauf.name, lauf.config.production, "", modell_aus_label(lauf.kennung.label),
                    seriennummer_aus_kennung(lauf.kennung.key), 0};
  if (lauf.config.ordner.find("{date}") != std::string::npos) werte.date = kartendatum(lauf.quelle, lauf.app.umgebung.jetzt(), lauf.app.umgebung.fs());
  std::optional<std::uint32_t> hoechste;
  {
    auto entries = lauf.app.entries.sperren();
    hoechste = kartennummer_suchen(lauf.app.umgebung.fs(), produktion, lauf.config.ordner, werte, *entries, lauf.config.production, lauf.name);
  }
  const std::uint64_t grenze = static_cast<std::uint64_t>(hoechste.value_or(0)) + 1000;
  std::uint32_t n;
  Nummernvergabe vergabe{.vergeben = true};
  {
    auto registry = lauf.app.registry.sperren();
    vergabe.vorher = zaehlerstand(registry->counters, lauf.config.production, lauf.name);
    n = kartennummer_vergeben(registry->counters, registry->zurueck, lauf.config.production, lauf.name,
                              hoechste.value_or(0), lauf.fingerprint);
  }
  werte.card = n;
  fs::path ordner = vorlage_fuellen(lauf.config.ordner, werte);
  // A number in use on a drive, or held for another card whose start
  // failed, is passed over.
  const auto belegt = [&](std::uint32_t nummer, const fs::path& o) {
    if (irgendwo_vorhanden(lauf.app.umgebung.fs(), produktion, o)) return true;
    auto registry = lauf.app.registry.sperren();
    return fuer_andere_gehalten(registry->zurueck, lauf.config.production, lauf.name, nummer, lauf.fingerprint);
  };
  while (belegt(n, ordner) && n < grenze && n < UINT32_MAX) {
    werte.card = ++n;
    ordner = vorlage_fuellen(lauf.config.ordner, werte);
  }
  {
    auto registry = lauf.app.registry.sperren();
    kartennummer_merken(registry->counters, lauf.config.production, lauf.name, n);
  }
  // Saved once the card's running entry is: a number saved before would be
  // lost with a run ended in between.
  lauf.card_no = n;
  lauf.ordner_text = utf8_ersetzt(ordner.native());
  return vergabe;
}

// A start that failed before its card folders were made leaves nothing
// behind: the number it took is given back and held for the card, so Retry
// (or the card inserted again) copies the card under the number it would
// have had, also when several cards' starts failed side by side.
void nummer_zuruecknehmen(KartenDurchgang& lauf, const Nummernvergabe& vergabe) {
  if (!vergabe.vergeben) return;
  bool geaendert;
  {
    auto registry = lauf.app.registry.sperren();
    geaendert = kartennummer_zuruecknehmen(registry->counters, registry->zurueck, lauf.config.production, lauf.name,
                                           lauf.card_no, vergabe.vorher, lauf.fingerprint);
  }
  if (geaendert) registry_speichern(lauf.app);
}

}  // namespace

void laufend_eintragen(KartenDurchgang& lauf) {
  // Into the card log's journal: a small write, however long the log.
  const std::uint64_t gesamt =
      log_laufend_eintragen(lauf.app, lauf.fortsetzung ? &*lauf.fortsetzung : nullptr, lauf.eintrag);
  lauf.eintrag_offen = true;
  // What is said of the run later (a drive check's finding) goes to this tile.
  lauf.app.karten.sperren()->lauf_kachel_merken(lauf.eintrag, lauf.id);
  if (gesamt) {
    lauf.log_folge = gesamt;
    log_eintrag_abwarten(lauf.app, gesamt);
  }
}

Schritt karte_benennen(KartenDurchgang& lauf) {
  if (auto s = geraet_benennen(lauf); s != Schritt::weiter) return s;
  // The drives may have gone while the card was read or named: asked again
  // before a number is taken and anything is written.
  if (auto s = ziele_tor(lauf); s != Schritt::weiter) return s;
  {
    std::vector<fs::path> ziele;
    if (lauf.fortsetzung) {
      ziele.emplace_back(lauf.fortsetzung->dest_a);
      for (const auto& s : sicherungen_von(*lauf.fortsetzung)) ziele.emplace_back(s);
    } else {
      ziele.push_back(lauf.config.dest_a);
      ziele.insert(ziele.end(), lauf.config.backups.begin(), lauf.config.backups.end());
    }
    // Space and names, before a number is taken or a folder made: a card
    // refused here leaves nothing behind. The same files as the copy: a
    // folder source's own ASC MHL may list hidden ones the walk leaves out.
    // A run resumed has its number and its room: its names are checked as
    // its first run's were, before anything is written again.
    const auto dazu = gelistete_dazu(lauf, eigene_mhl_ordner(lauf));
    auto& dfs = lauf.app.umgebung.fs();
    if (auto fehler = lauf.fortsetzung
                          ? karte_namen_pruefen(lauf.quelle, *lauf.dateiliste, lauf.auslassen, ziele, dfs, dazu)
                          : karte_vorab_pruefen(lauf.quelle, *lauf.dateiliste, lauf.auslassen, ziele, dfs, dazu)) {
      // A card that differs from the interrupted run it looked like says so first.
      const std::string text = lauf.anders.empty() ? *fehler : fmt::format("{} \u2013 {}", lauf.anders, *fehler);
      lauf.melden(Kachelzustand::error, text, 0.0, namen_ablehnung(*fehler) ? kachelgrund::namen : "");
      // A card with no number yet is found by its drive's name.
      lauf.mitteilen(fmt::format("{} not saved", lauf.volume), text);
      return Schritt::ende;
    }
  }
  // What tells the card apart from another of its layout is in its every
  // entry, the running one too, and grows with the copy's reads. A long
  // file's copy gives its piece only late: its pieces are read now, while
  // the card is sure to be copied.
  lauf.stuecke.lesen(0, lauf.app.umgebung.fs());
  // A card gone by now is not numbered: its next insert takes the number.
  if (!lauf.karte_da()) return lauf.entfernt_beenden();
  if (ist_ordnerquelle(lauf.art)) lauf.dateiliste.reset();
  const Nummernvergabe vergabe = nummer_und_ordner(lauf);
  lauf.titel = karten_titel(lauf.name, lauf.card_no, lauf.art == Kartenquelle::Ordner);

  if (lauf.fortsetzung) {
    lauf.ordner.haupt = lauf.fortsetzung->dest_a;
    lauf.ordner.sicherungen.clear();
    for (const auto& s : sicherungen_von(*lauf.fortsetzung)) lauf.ordner.sicherungen.emplace_back(s);
    // A card folder removed since the run was cut off is made again; the
    // copy fills it while the other drives' copies are only read back.
    if (auto aktuell = kartenordner(lauf.config, lauf.ordner_text, lauf.app.umgebung.fs())) {
      if (auto ok = fehlende_kartenordner_anlegen(lauf.app.umgebung.fs(), lauf.ordner, *aktuell, lauf.angelegte_ordner);
          !ok) {
        lauf.melden(Kachelzustand::error, ok.error());
        return Schritt::ende;
      }
    }
  } else {
    auto ordner = kartenordner(lauf.config, lauf.ordner_text, lauf.app.umgebung.fs());
    if (!ordner) {
      nummer_zuruecknehmen(lauf, vergabe);
      lauf.melden(Kachelzustand::error, ordner.error());
      return Schritt::ende;
    }
    lauf.ordner = std::move(*ordner);
  }

  Entry& e = lauf.eintrag;
  e.production = lauf.config.production;
  e.fingerprint = lauf.fingerprint;
  lauf.stuecke.eintragen(e.probe, e.probe_dateien);
  e.kameramann = lauf.name;
  e.device = lauf.kennung.label;
  e.card_no = lauf.card_no;
  e.folder = lauf.ordner_text;
  e.dest_a = utf8_ersetzt(lauf.ordner.haupt.native());
  e.backups.clear();
  for (const auto& s : lauf.ordner.sicherungen) e.backups.push_back(utf8_ersetzt(s.native()));
  e.dest_b = e.backups.empty() ? std::string() : e.backups.front();
  e.files = 0;
  e.bytes = 0;
  e.status = Kartenstatus::laeuft();
  e.warnung.clear();
  e.started.clear();  // given with the running entry, under the log lock
  e.finished.clear();
  e.clips.clear();
  e.pruefsummen = verfahren_ordnen(lauf.config.pruefsummen);
  e.sha256 = false;
  e.geprueft = lauf.stuecke.geprueft();
  // The running entry is on the disk before a folder is made or a byte
  // copied: a run ended anywhere after leaves nothing the log doesn't know,
  // and the card inserted again resumes it under its number. A resume's
  // takes the interrupted run's place only once the copies it relies on
  // read back as this card's (karte_kopieren_abschliessen.cpp): till then
  // the card may be another, and that run stays as it was.
  if (!lauf.fortsetzung) laufend_eintragen(lauf);
  if (lauf.card_no != 0 && !lauf.fortsetzung) registry_speichern(lauf.app);
  if (!lauf.fortsetzung) {
    auto ok = kartenordner_anlegen(lauf.app.umgebung.fs(), lauf.ordner, lauf.ordner_text, lauf.angelegte_ordner);
    if (!ok) {
      // Nothing of this run stays on the drives: the empty folders it made
      // go, its entry goes again, and so does its number.
      angelegte_entfernen(lauf.app.umgebung.fs(), lauf.angelegte_ordner);
      lauf.log_folge = log_austragen(lauf.app, lauf.eintrag);
      lauf.eintrag_offen = false;
      nummer_zuruecknehmen(lauf, vergabe);
      lauf.melden(Kachelzustand::error, ok.error());
      return Schritt::ende;
    }
  }
  // Its copies belong to the drives they are written to now, whatever drive
  // the project records at their places later.
  kopien_laufwerke_eintragen(e, lauf.app.umgebung.lw());
  return Schritt::weiter;
}

}  // namespace ovrel
