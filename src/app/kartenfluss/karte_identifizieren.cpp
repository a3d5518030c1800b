#include "app/kartenfluss/karte_identifizieren.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <set>

#include "app/kartenfluss/karte_kopieren_abschliessen.h"
#include "app/laufende_pruefungen.h"
#include "app/kartenfluss/log_eintragen.h"
#include "app/kartenfluss/schon_gesichert.h"
#include "base/anzahl_text.h"
#include "base/pfad_text.h"
#include "detect/laufwerke.h"
#include "karte/karten_entscheidung.h"
#include "karte/karten_ergebnis.h"
#include "karte/karte_melden.h"
#include "karte/karten_identitaet.h"
#include "karte/kartendokumente.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "offload/kartenlauf.h"
#include "offload/dateilauf.h"
#include "base/xml_zeichen.h"
#include "ordner/produktionsordner.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

std::string verbinden(const std::vector<std::string>& namen) {
  std::string aus;
  for (std::size_t i = 0; i < namen.size(); ++i) aus += (i ? ", " : "") + namen[i];
  return aus;
}

// Whether the earlier run's copies were written whole but read back from a
// cache, not from their medium: the card isn't called saved then.
bool nicht_auf_medium(const Entry& frueher) {
  return kartenstand(frueher).art == Kartenstand::Art::NichtAufMedium;
}

std::string duplikat_text(const Entry& frueher) {
  if (nicht_auf_medium(frueher))
    return fmt::format("Copied before on {} \u2192 {}, but not verified on the medium", frueher.finished,
                       frueher.folder);
  return fmt::format("Already saved on {} \u2192 {}", frueher.finished, frueher.folder);
}

void duplikat_melden(KartenDurchgang& lauf, const Entry& frueher, const std::string& meldung) {
  const std::string_view grund = nicht_auf_medium(frueher) ? kachelgrund::cache : std::string_view{};
  lauf.melden_mit(Kachelzustand::dupe, meldung, frueher.kameramann, frueher.card_no, 1.0, grund);
  if (!lauf.config.auswerfen || lauf.art != Kartenquelle::Laufwerk || sicherungen_von(frueher).empty()) return;
  // A card whose copies weren't verified on their medium is not saved: it
  // stays in its reader, as a copy read back from a cache does.
  if (nicht_auf_medium(frueher) || !lauf.hooks.auswerfen) return;
  auto ok = lauf.hooks.auswerfen(lauf.quelle);
  if (ok)
    lauf.melden_mit(Kachelzustand::dupe, fmt::format("{} \u00b7 card ejected", meldung), frueher.kameramann,
                     frueher.card_no, 1.0, grund);
  else
    lauf.notice(fmt::format("Couldn't eject {}: {}", lauf.volume, ok.error()));
}

// A saved card whose run ended before its clips were stored: they are read
// from its copy on the main drive now, and its editing XML written. Answers
// the tile's message.
std::string clips_nachholen(KartenDurchgang& lauf, const Entry& frueher) {
  lauf.name = frueher.kameramann;
  lauf.card_no = frueher.card_no;
  lauf.titel = karten_titel(frueher.kameramann, frueher.card_no, frueher.card_no == 0);
  lauf.ordner.haupt = frueher.dest_a;
  lauf.eintrag = eintrag_kopieren(frueher);
  std::string meldung = clips_und_xml(lauf, Kachelzustand::dupe, duplikat_text(frueher), nullptr);
  lauf.clips_eintragen();
  return meldung;
}

// Every file and folder of the card as a path inside it, "/" between folders:
// the names a run's first clip can have.
std::vector<std::string> namen_auf_karte(const Dateiliste& karte) {
  std::set<std::string> namen;
  for (const auto& datei : karte.dateien)
    for (std::filesystem::path p = datei.lexically_relative(karte.ordner); !p.empty(); p = p.parent_path())
      if (!namen.insert(p.generic_string()).second) break;
  return {namen.begin(), namen.end()};
}

// The card compared with the earlier runs of the production whose folders
// are all still there. Only runs whose first clip is on the card (or that
// know no clip) can hold it: the index names them, the rest isn't looked at.
struct FruehereLaeufe {
  // What the runs that saved their card (every copy verified on its medium,
  // none found changed since) hold of it: only those files count as saved.
  Kartenabgleich gesichert;
  // The card folders of those runs.
  std::vector<std::filesystem::path> ordner;
  // The runs copied but not verified on their medium that hold files of the
  // card the saved ones don't: those files have no verified copy.
  std::vector<std::string> ungeprueft;
};

FruehereLaeufe frueher_gesichert(KartenDurchgang& lauf) {
  Dateisystem& fs = lauf.app.umgebung.fs();
  const std::vector<std::string> namen = namen_auf_karte(*lauf.dateiliste);
  std::vector<Entry> kandidaten;
  {
    auto entries = lauf.app.entries.sperren();
    kandidaten = entries->mit_erster_datei(lauf.config.production, namen);
  }
  // A run whose folders are no longer all there has nothing saved any more.
  auto alle_da = [&fs](std::vector<FruehererEintrag> fruehere) {
    std::erase_if(fruehere, [&fs](const FruehererEintrag& f) {
      return std::ranges::any_of(f.kandidaten, [&fs](const std::filesystem::path& p) { return !ist_ordner(fs, p); });
    });
    return fruehere;
  };
  // Run by run, so that the folders of those that hold the card are known.
  FruehereLaeufe aus;
  Kartenabgleich& gesichert = aus.gesichert;
  for (FruehererEintrag& f : alle_da(fruehere_eintraege(kandidaten, lauf.config.production))) {
    Kartenabgleich haelt = neue_dateien_finden(*lauf.dateiliste, {f}, fs);
    if (haelt.namen.empty()) continue;
    gesichert.gespeichert.insert(haelt.gespeichert.begin(), haelt.gespeichert.end());
    for (auto& [relativ, wert] : haelt.fingerabdruecke) gesichert.fingerabdruecke.insert_or_assign(relativ, wert);
    gesichert.namen.push_back(std::move(f.name));
    std::ranges::move(f.kandidaten, std::back_inserter(aus.ordner));
  }
  for (FruehererEintrag& f : alle_da(ungepruefte_eintraege(kandidaten, lauf.config.production))) {
    const Kartenabgleich haelt = neue_dateien_finden(*lauf.dateiliste, {f}, fs);
    if (std::ranges::any_of(haelt.gespeichert, [&](const auto& p) { return !gesichert.gespeichert.contains(p); }))
      aus.ungeprueft.push_back(std::move(f.name));
  }
  return aus;
}

// A drive check that has yet to give its word on one of `ordner`, card
// folders of the card's earlier runs, may find that copy changed: the card
// waits for that word, saying so, and is then decided by the card log as it
// stands, so it is never called saved beside the check's finding. False
// when the program ends or the card is taken out meanwhile.
bool pruefungen_abwarten(KartenDurchgang& lauf, const std::vector<std::filesystem::path>& ordner) {
  std::optional<std::filesystem::path> gesagt;
  while (auto offen = lauf.app.pruefungen.offen(ordner)) {
    if (lauf.halt.stop_requested() || !lauf.karte_da()) return false;
    if (offen != gesagt)
      lauf.melden(Kachelzustand::queued, fmt::format("Waiting for the drive check of {} \u2026", pfad_text(*offen)));
    gesagt = offen;
    lauf.app.pruefungen.abwarten(ordner, lauf.halt, std::chrono::seconds(1));
  }
  if (gesagt) lauf.melden(Kachelzustand::reading, "Reading card \u2026");
  return true;
}

// The card is to end "Already saved" in the card folders `ordner`, decided
// by the card log as read while `ohr` listened: it is remembered so (a
// finding from now on decides it again), then waits for every check that
// has yet to speak on those folders. True when no check spoke on one since
// that read: the decision stands; false when one did, and the card is
// forgotten again, to be decided anew. None when the program ends or the
// card is taken out meanwhile.
std::optional<bool> schon_gesichert_gewiss(KartenDurchgang& lauf, const LaufendePruefungen::Ohr& ohr,
                                           std::vector<std::filesystem::path> ordner) {
  schon_gesichert_merken(lauf, ordner);
  if (!pruefungen_abwarten(lauf, ordner)) {
    schon_gesichert_vergessen(lauf);
    return std::nullopt;
  }
  if (!ohr.gehoert(ordner)) return true;
  schon_gesichert_vergessen(lauf);
  return false;
}

// The card comparison with the earlier runs, once no drive check has yet to
// speak on a folder of a run that holds the card, nor spoke on one since it
// was read; none when the program ends or the card is taken out meanwhile.
// `gehoert` (when given) gets the ear that listened from that read on.
std::optional<FruehereLaeufe> frueher_gesichert_gewiss(KartenDurchgang& lauf,
                                                      std::shared_ptr<LaufendePruefungen::Ohr>* gehoert = nullptr) {
  for (;;) {
    std::shared_ptr<LaufendePruefungen::Ohr> ohr = lauf.app.pruefungen.zuhoeren();
    FruehereLaeufe fruehere = frueher_gesichert(lauf);
    if (lauf.app.pruefungen.offen(fruehere.ordner)) {
      if (!pruefungen_abwarten(lauf, fruehere.ordner)) return std::nullopt;
      continue;
    }
    // A check that spoke between the read and the look above may have
    // written a finding the read missed.
    if (ohr->gehoert(fruehere.ordner)) continue;
    if (gehoert) *gehoert = std::move(ohr);
    return fruehere;
  }
}

// Where the run goes when the program ends (the card starts anew on its
// next insert) or the card was taken out while it waited.
Schritt angehalten(KartenDurchgang& lauf) {
  return lauf.halt.stop_requested() ? Schritt::weiter : lauf.entfernt_beenden();
}

// New-files decision: only for sources that aren't plain folders and resume nothing.
Schritt neue_dateien_entscheiden(KartenDurchgang& lauf) {
  std::shared_ptr<LaufendePruefungen::Ohr> ohr;
  std::optional<FruehereLaeufe> gewiss = frueher_gesichert_gewiss(lauf, &ohr);
  if (!gewiss) return angehalten(lauf);
  FruehereLaeufe& fruehere = *gewiss;
  // Files of earlier runs not verified on their medium are saved with the
  // card's new ones: no copy of them is verified, and the tile says so.
  lauf.ungeprueft = std::move(fruehere.ungeprueft);
  Kartenabgleich& abgleich = fruehere.gesichert;
  if (abgleich.namen.empty()) return Schritt::weiter;
  const std::size_t alle = lauf.dateiliste->dateien.size();
  const std::size_t neu = abgleich.gespeichert.size() >= alle ? 0 : alle - abgleich.gespeichert.size();
  const std::string namen = verbinden(abgleich.namen);
  if (neu == 0) {
    const std::optional<bool> gilt = schon_gesichert_gewiss(lauf, *ohr, fruehere.ordner);
    if (!gilt) return angehalten(lauf);
    if (!*gilt) return neue_dateien_entscheiden(lauf);
    lauf.melden_mit(Kachelzustand::dupe, fmt::format("Already saved in {}", namen), "", 0, 1.0);
    return Schritt::ende;
  }
  std::optional<bool> antwort = lauf.app.karten.sperren()->antwort_nehmen(lauf.quelle);
  if (!antwort) {
    const std::string label = lauf.volume;
    lauf.parken(KartenZustand::wartet_auf_wahl);
    lauf.melden(Kachelzustand::decide, fmt::format("{} \u2013 already saved in {}", anzahl_text(neu, "new file"), namen));
    lauf.mitteilen("Card already saved", fmt::format("{} on {} \u2013 choose what to save", anzahl_text(neu, "new file"), label));
    nlohmann::json daten = nlohmann::json::object();
    daten["alle"] = alle;
    daten["frueher"] = abgleich.namen;
    daten["label"] = label;
    daten["neu"] = neu;
    daten["volume"] = lauf.quelle_text;
    lauf.ereignisse.senden("fortsetzung", daten);
    return Schritt::parken;
  }
  if (*antwort) {
    // The copy leaves them out: their pieces are the ones the comparison read.
    for (const auto& [relativ, wert] : abgleich.fingerabdruecke) lauf.stuecke.setzen(relativ, wert);
    lauf.auslassen = std::move(abgleich.gespeichert);
    lauf.fortgesetzt = std::move(abgleich.namen);
  }
  return Schritt::weiter;
}

// A resumed card keeps the answer its interrupted run was copied with. The
// log doesn't record it, but the folder shows it: "Only new clips" never
// writes a file saved before, "Whole card" does.
// A card whose program ends, or that is taken out, while it waits for a
// drive check's word leaves nothing out: its copy stops with the program or
// finds the card gone.
void fortsetzung_abgleichen(KartenDurchgang& lauf) {
  std::optional<FruehereLaeufe> gewiss = frueher_gesichert_gewiss(lauf);
  if (!gewiss) return;
  FruehereLaeufe& fruehere = *gewiss;
  lauf.ungeprueft = std::move(fruehere.ungeprueft);
  Kartenabgleich& abgleich = fruehere.gesichert;
  if (abgleich.namen.empty()) return;
  Dateisystem& fs = lauf.app.umgebung.fs();
  // Looked at in the first of its card folders still there: the main drive's may be gone.
  std::vector<std::filesystem::path> ordner{lauf.fortsetzung->dest_a};
  for (const auto& s : sicherungen_von(*lauf.fortsetzung)) ordner.emplace_back(s);
  auto da = std::ranges::find_if(ordner, [&](const std::filesystem::path& o) { return ist_ordner(fs, o); });
  if (da == ordner.end()) return;
  if (std::ranges::any_of(abgleich.gespeichert, [&](const std::filesystem::path& p) { return fs.status(*da / p).has_value(); }))
    return;
  for (const auto& [relativ, wert] : abgleich.fingerabdruecke) lauf.stuecke.setzen(relativ, wert);
  lauf.auslassen = std::move(abgleich.gespeichert);
  lauf.fortgesetzt = std::move(abgleich.namen);
}

// Whether the card folders of an interrupted run that has none left are the
// project's card folders of its name now, so that the resume makes them all
// again where the entry says they are.
bool wieder_anlegbar(KartenDurchgang& lauf, const Entry& e) {
  auto aktuell = kartenordner(lauf.config, e.folder, lauf.app.umgebung.fs());
  if (!aktuell) return false;
  std::vector<std::string> soll{utf8_ersetzt(aktuell->haupt.native())};
  for (const auto& s : aktuell->sicherungen) soll.push_back(utf8_ersetzt(s.native()));
  std::vector<std::string> ist{e.dest_a};
  for (const auto& s : sicherungen_von(e)) ist.push_back(s);
  return soll == ist;
}

// Whether the card may be the one of the interrupted run `e`: it holds what
// the run had read of its card, as its entry records it (the pieces of its
// first files and of its long files), and what the run had copied beyond,
// as far as it got, in one of its card folders still there. The
// copies the run finished are proved by the resume's own read-back, before
// it writes anything (karte_kopieren_abschliessen.cpp). Only where a saved
// card of the same pieces competes (`vergleichen`) is every file the run
// had copied whole compared byte for byte now (each with its copy in the
// first of those folders that holds it whole), so that the card is told
// from that saved one. The count of the files compared whole, or none when
// it isn't the run's card (or the program ends meanwhile).
std::optional<std::size_t> zeigt_gleich(KartenDurchgang& lauf, const Entry& e, bool vergleichen) {
  Dateisystem& fs = lauf.app.umgebung.fs();
  Kartenprobe& stuecke = lauf.stuecke;
  const std::size_t bis = static_cast<std::size_t>(std::min<std::uint64_t>(e.probe_dateien.value_or(stuecke.anzahl()),
                                                                           stuecke.anzahl()));
  stuecke.lesen(bis, fs, {}, {}, !e.probe_dateien);
  if (stuecke.vorne() < bis || !stuecke.lange_bekannt() || stuecke.probe(bis) != e.probe) return std::nullopt;
  std::vector<std::string> alle = sicherungen_von(e);
  alle.insert(alle.begin(), e.dest_a);
  std::vector<std::filesystem::path> ordner;  // main drive first
  for (const auto& o : alle)
    if (!o.empty() && ist_ordner(fs, o)) ordner.emplace_back(o);
  if (bis < stuecke.anzahl() && !stuecke.kopien_passen(bis, ordner, fs)) return std::nullopt;
  if (!vergleichen) return 0;
  return stuecke.fertige_kopien_gleich(ordner, fs, [&lauf] { return !lauf.halt.stop_requested(); });
}

// The card folders of `laeufe` that may hold a saved copy of the card.
std::vector<std::filesystem::path> ordner_von(const std::vector<Entry>& laeufe) {
  std::vector<std::filesystem::path> ordner;
  for (const Entry& e : laeufe) {
    if (e.status.art != Kartenstatus::Art::Verifiziert) continue;
    ordner.emplace_back(e.dest_a);
    for (const auto& s : sicherungen_von(e)) ordner.emplace_back(s);
  }
  return ordner;
}

}  // namespace

Schritt karte_identifizieren(KartenDurchgang& lauf) {
  lauf.melden(Kachelzustand::reading, "Reading card \u2026");
  // One walk for every look at the card's files before the copy.
  lauf.dateiliste = dateiliste_lesen(lauf.app.umgebung.fs(), lauf.quelle);
  // A card gone since it was recognised lists as what is left at its path
  // (a bare mount folder lists as an empty card): it is not read on.
  if (!lauf.karte_da()) return lauf.entfernt_beenden();
  lauf.gelistet = lauf.dateiliste->dateien.size();
  if (lauf.gelistet == 0) {
    // The tile and its notice name the card already.
    lauf.melden(Kachelzustand::error, ist_ordnerquelle(lauf.art) ? "This folder holds no files to copy"
                                                                 : "This card holds no files to copy");
    return Schritt::ende;
  }
  lauf.erkannt(karten_fingerabdruck(*lauf.dateiliste));
  lauf.app.karten.sperren()->herkunft.insert_or_assign(
      lauf.fingerprint,
      KartenHerkunft{lauf.quelle, lauf.art, lauf.volume, lauf.app.umgebung.lw().dateisystem(lauf.quelle)});

  // The runs of this card come from the index under the log lock; their
  // folders are looked at after it is released.
  auto gleiche_laeufe = [&lauf] {
    auto entries = lauf.app.entries.sperren();
    return entries->mit_fingerabdruck(lauf.config.production, lauf.fingerprint);
  };
  Dateisystem& fs = lauf.app.umgebung.fs();
  lauf.stuecke = Kartenprobe(*lauf.dateiliste);
  // Decided by the card log as read, again whenever a drive check spoke on
  // the folders of its saved copy meanwhile.
  for (;;) {
    const std::shared_ptr<LaufendePruefungen::Ohr> ohr = lauf.app.pruefungen.zuhoeren();
    std::vector<Entry> gleiche = gleiche_laeufe();
    if (const auto ordner = ordner_von(gleiche); lauf.app.pruefungen.offen(ordner)) {
      if (!pruefungen_abwarten(lauf, ordner)) return angehalten(lauf);
      continue;
    }
    // A saved run of the same layout is compared by the whole card's probe;
    // an interrupted one by what it had read (`zeigt_gleich`). Any other card
    // is read by its copy alone.
    std::string probe;
    if (std::ranges::any_of(gleiche, [](const Entry& e) {
          return e.status.art == Kartenstatus::Art::Verifiziert && !e.probe.empty();
        })) {
      lauf.stuecke.lesen(lauf.stuecke.anzahl(), fs, {}, {}, true);
      probe = lauf.stuecke.probe(lauf.stuecke.anzahl());
    }
    std::optional<Entry> duplikat = duplikat_finden(gleiche, lauf.config.production, lauf.fingerprint, probe, fs);
    // Every interrupted run of the card's pieces: the card resumes the one
    // whose copies it proves, the newest weighed first. Beside a saved card
    // of the same pieces only the runs it holds some whole copy of byte for
    // byte are the card's; without any the saved card is this one.
    std::vector<Entry> fortsetzungen = fortsetzungen_finden(
        gleiche, lauf.config.production, lauf.fingerprint,
        [&lauf, &duplikat](const Entry& e) {
          auto gleich = zeigt_gleich(lauf, e, duplikat.has_value());
          return gleich && (!duplikat || *gleich > 0);
        },
        fs, [&lauf](const Entry& e) { return wieder_anlegbar(lauf, e); });
    // The program ends: the card starts anew on its next insert.
    if (lauf.halt.stop_requested()) return Schritt::weiter;
    if (!fortsetzungen.empty()) duplikat.reset();
    // A run whose copies prove nothing (cut off before any file was whole on
    // every drive) would take any card of its pieces: the runs whose copies
    // can tell are weighed first.
    if (fortsetzungen.size() > 1)
      std::ranges::stable_partition(fortsetzungen, [&](const Entry& e) {
        std::vector<std::filesystem::path> ordner{e.dest_a};
        for (const auto& s : sicherungen_von(e)) ordner.emplace_back(s);
        return lauf.stuecke.kopien_beweisbar(ordner, e.geprueft, fs);
      });
    lauf.weitere_fortsetzungen = std::move(fortsetzungen);
    // The card's saved runs a drive check found changed: it is copied again,
    // and its tile says why, naming each changed copy as its red tile does.
    lauf.nachgesichert.clear();
    if (!duplikat)
      for (const Entry& e : beanstandete_finden(gleiche, lauf.config.production, lauf.fingerprint, probe))
        for (const Befund& b : befunde_von(e)) lauf.nachgesichert.push_back(b.ordner);
    if (!duplikat) break;
    std::vector<std::filesystem::path> ordner{duplikat->dest_a};
    for (const auto& s : sicherungen_von(*duplikat)) ordner.emplace_back(s);
    const std::optional<bool> gilt = schon_gesichert_gewiss(lauf, *ohr, ordner);
    if (!gilt) return angehalten(lauf);
    if (!*gilt) continue;
    const std::string meldung = duplikat->clips_offen && lauf.art != Kartenquelle::Ordner
                                    ? clips_nachholen(lauf, *duplikat)
                                    : duplikat_text(*duplikat);
    duplikat_melden(lauf, *duplikat, meldung);
    return Schritt::ende;
  }
  if (naechste_fortsetzung(lauf)) return Schritt::weiter;
  if (lauf.art == Kartenquelle::Ordner) return Schritt::weiter;
  return neue_dateien_entscheiden(lauf);
}

bool naechste_fortsetzung(KartenDurchgang& lauf) {
  lauf.fortsetzung.reset();
  lauf.auslassen.clear();
  lauf.fortgesetzt.clear();
  lauf.ungeprueft.clear();
  if (lauf.weitere_fortsetzungen.empty()) return false;
  lauf.fortsetzung = std::move(lauf.weitere_fortsetzungen.front());
  lauf.weitere_fortsetzungen.erase(lauf.weitere_fortsetzungen.begin());
  if (lauf.art != Kartenquelle::Ordner) fortsetzung_abgleichen(lauf);
  return true;
}

}  // namespace ovrel
