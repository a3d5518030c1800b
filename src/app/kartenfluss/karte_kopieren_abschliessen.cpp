#include "app/kartenfluss/karte_kopieren_abschliessen.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "base/anzahl_text.h"
#include "base/parallel.h"
#include "base/pfad_text.h"
#include "detect/clips.h"
#include "detect/laufwerke.h"
#include "app/kartenfluss/karte_benennen.h"
#include "app/kartenfluss/karte_identifizieren.h"
#include "app/kartenfluss/log_eintragen.h"
#include "karte/eigene_dokumente.h"
#include "karte/fortschritt.h"
#include "karte/karten_ergebnis.h"
#include "karte/karten_mhl.h"
#include "karte/kartenordner_anlegen.h"
#include "karte/kartendokumente.h"
#include "karte/mhl_vergleich.h"
#include "karte/pruefsummen_listen.h"
#include "karte/ziele_pruefen.h"
#include "log/jetzt_text.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "mhl/kartenordner_finden.h"
#include "mhl/mhl_lesen.h"
#include "offload/karte_kopieren.h"
#include "offload/kartenlauf.h"
#include "offload/ziel_waechter.h"
#include "ordner/produktionsordner.h"
#include "ordner/zertifikat.h"
#include "platform/dateien.h"
#include "platform/geraetename.h"
#include "platform/wachhalten.h"
#include "schnitt/audiodatei.h"
#include "schnitt/schnitt_xml.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Counts the card among those past their copy for as long as it lives.
class ImAbschluss {
 public:
  explicit ImAbschluss(std::atomic<unsigned>& zaehler) : zaehler_(zaehler) { ++zaehler_; }
  ~ImAbschluss() { --zaehler_; }
  ImAbschluss(const ImAbschluss&) = delete;
  ImAbschluss& operator=(const ImAbschluss&) = delete;

 private:
  std::atomic<unsigned>& zaehler_;
};

struct Kopie {
  std::expected<Kartenkopie, std::string> ergebnis;
  bool mhl_verglichen = false;
  std::uint64_t extra = 0;
};

// A drive unmounted after the destinations were checked and before its card
// folder was made leaves that folder, and the production and name folders
// above it, in the mount folder on the disk below: the copy starts only
// where every destination is still the drive chosen for it. None when all
// are; else the destination check's text, and the folders this run made
// below a destination whose drive is gone (in the bare mount folder) are
// removed again while they are empty, so that the drive, mounted again,
// finds its mount folder as it was.
std::optional<std::string> ziele_weg(KartenDurchgang& lauf) {
  Dateisystem& ablage = lauf.app.umgebung.fs();
  const Laufwerke& lw = lauf.app.umgebung.lw();
  const ZielStaende staende = ziel_staende(lauf.config, lw, ablage);
  auto fehler = ziele_pruefen(lauf.config, staende, lw, ablage);
  if (!fehler) return std::nullopt;
  for (const auto& [ziel, stand] : staende)
    if (stand == ZielStand::fehlt) angelegte_entfernen(ablage, lauf.angelegte_ordner, ziel);
  return fehler;
}

// The running entry records what the run has read of its card so far and
// the checksum of each file verified, in the card log's journal. A resume
// has none before its proof.
void stuecke_eintragen(KartenDurchgang& lauf) {
  if (!lauf.eintrag_offen) return;
  lauf.stuecke.eintragen(lauf.eintrag.probe, lauf.eintrag.probe_dateien);
  lauf.eintrag.geprueft = lauf.stuecke.geprueft();
  log_laufend_aendern(lauf.app, lauf.eintrag);
}

// How often at most the running entry takes in the files verified: each
// write replaces the journal through a flushed file, which a card of many
// small files would otherwise do thousands of times. What is verified
// meanwhile goes in with the next file or the next report of progress.
constexpr auto stuecke_abstand = std::chrono::seconds(1);

// The file of a resume's proof that tells the card from the interrupted
// run's; none when every copy that differs was only damaged since, so the
// card is that run's. What a copy damaged since held is told by the card's
// file: it is what that run verified of the file where the run recorded its
// checksum, and where it recorded none (a copy cut off before its checksum
// reached the entry, or a run of an older version) it is what another
// drive's copy of it holds, for the copies were written from one read of
// the card. A card that differs from every copy of a file it can't prove
// otherwise is another card, and no copy of the run is written over.
const Fortsetzungsbefund::Abweichung* fremde_datei(const KartenDurchgang& lauf, const Fortsetzungsbefund& befund) {
  const auto& geprueft = lauf.fortsetzung->geprueft;
  for (const auto& a : befund.abweichend) {
    auto stelle = lauf.stuecke.stelle(a.relativ);
    auto it = stelle ? geprueft.find(*stelle) : geprueft.end();
    if (it != geprueft.end() ? it->second != a.xxh3 : std::ranges::find(a.gleich, true) == a.gleich.end())
      return &a;
  }
  return nullptr;
}

// "A", "A and B", "A, B and C".
std::string aufzaehlen(const std::vector<std::string>& namen) {
  std::string aus;
  for (std::size_t i = 0; i < namen.size(); ++i)
    aus += (i == 0 ? "" : i + 1 == namen.size() ? " and " : ", ") + namen[i];
  return aus;
}

// "the interrupted Card 01 (DCIM/C1.MOV on MAIN)": the earlier run as it
// ended (cut off, or failed), the file that tells the card from it and the
// drives whose copies of it differ from the card.
std::string fremd_text(const KartenDurchgang& lauf, const Entry& frueher, const Fortsetzungsbefund::Abweichung& a) {
  const bool unterbrochen = frueher.status.meldung == unterbrochen_meldung;
  std::vector<fs::path> ziele{lauf.ordner.haupt};
  ziele.insert(ziele.end(), lauf.ordner.sicherungen.begin(), lauf.ordner.sicherungen.end());
  std::vector<std::string> laufwerke;
  for (std::size_t i = 0; i < a.anders.size() && i < ziele.size(); ++i)
    if (a.anders[i]) laufwerke.push_back(ziel_name(ziele[i], lauf.app.umgebung.lw()));
  return fmt::format("the {} {} ({}{})", unterbrochen ? "interrupted" : "failed",
                     frueher.card_no ? fmt::format("Card {:02}", frueher.card_no) : frueher.folder,
                     mhl_pfad(a.relativ), laufwerke.empty() ? "" : " on " + aufzaehlen(laufwerke));
}

// A resume that turned out to be another card ends its copy with this, before writing anything.
constexpr std::string_view andere_karte = "another card";

// Everything that runs under the copy lock. Each verified file goes to `vorlauf` (may be null).
Kopie kopieren(KartenDurchgang& lauf, const std::vector<Pruefsumme>& algorithmen, const std::vector<fs::path>& eigene,
               ClipVorlauf* vorlauf) {
  std::unique_lock sperre(lauf.app.kopier_sperre, std::try_to_lock);
  if (!sperre.owns_lock()) {
    // While it waits for another card's copy, the card reads what tells it
    // apart, so that its entry knows the whole card should it be taken out
    // before its turn; the turn coming ends the reads, and the copy reads
    // the rest.
    bool frei = false;
    if (!lauf.stuecke.ganz()) {
      const std::size_t vorher = lauf.stuecke.vorne();
      lauf.stuecke.lesen(
          lauf.stuecke.anzahl(), lauf.app.umgebung.fs(),
          [&] {
            if (lauf.halt.stop_requested()) return false;
            frei = lauf.app.kopier_sperre.try_lock();
            return !frei;
          },
          [&] { return lauf.karte_da(); });
      if (lauf.stuecke.vorne() != vorher) stuecke_eintragen(lauf);
    }
    if (frei) {
      sperre = std::unique_lock(lauf.app.kopier_sperre, std::adopt_lock);
    } else {
      lauf.melden(Kachelzustand::queued, "Waiting for the card before \u2026");
      // The program ends while the card waits: it goes without its copy.
      if (!lauf.app.kopier_sperre.lock(lauf.halt)) return Kopie{std::unexpected(std::string(kopie_angehalten))};
      sperre = std::unique_lock(lauf.app.kopier_sperre, std::adopt_lock);
    }
  }
  const std::string beschriftung =
      lauf.fortsetzung               ? "Resuming \u2013 copying and verifying \u2026"
      : !lauf.nachgesichert.empty() ? fmt::format("{} \u2013 copying and verifying \u2026",
                                                  nachsichern_grund(lauf.nachgesichert))
      : !lauf.ungeprueft.empty()    ? fmt::format("{} \u2013 copying and verifying \u2026",
                                                  ungeprueft_grund(lauf.ungeprueft))
                                     : "Copying and verifying \u2026";
  lauf.melden(Kachelzustand::copying, beschriftung);
  Fortschritt f = fortschritt_beginnen(lauf.ereignisse, beschriftung, lauf.kopf());
  Fortschrittsmeldung melden = [&f](std::uint64_t erledigt, std::uint64_t gesamt) {
    fortschritt_melden(f, erledigt, gesamt);
  };
  const bool fortsetzen = lauf.fortsetzung.has_value();
  Dateisystem& ablage = lauf.app.umgebung.fs();
  // Files a folder source's own ASC MHL lists go through the same copy,
  // hidden ones included.
  // Each verified file's piece, as its copy read it, goes to the running
  // entry, the first at once, then every few seconds, so that a run ended
  // anywhere tells its card apart by what it had read.
  // Each verified file's checksum too, so that a resume can tell a copy
  // damaged since from another card's file.
  auto eingetragen = std::chrono::steady_clock::now();
  bool erstes = true;
  bool offen = false;  // verified files the entry doesn't hold yet
  auto eintragen_wenn_faellig = [&] {
    if (!offen || !lauf.eintrag_offen) return;
    const auto jetzt = std::chrono::steady_clock::now();
    if (!erstes && jetzt - eingetragen < stuecke_abstand) return;
    try {
      stuecke_eintragen(lauf);
      erstes = false;
      offen = false;
      eingetragen = jetzt;
    } catch (...) {
      // The entry takes them in with the run's end.
    }
  };
  Fortschrittsmeldung melden_und_eintragen = [&](std::uint64_t erledigt, std::uint64_t gesamt) {
    melden(erledigt, gesamt);
    eintragen_wenn_faellig();
  };
  std::function<void(const fs::path&, const Dateieintrag&)> verifiziert = [&](const fs::path& relativ,
                                                                             const Dateieintrag& datei) {
    if (vorlauf) vorlauf->verifiziert(relativ);
    try {
      lauf.stuecke.setzen(relativ, datei.fingerabdruck, datei.xxh3);
      offen = true;
    } catch (...) {
    }
    eintragen_wenn_faellig();
  };
  // A resume's proof: where every copy that differs from the card was only
  // damaged since, the card is its run's, and its running entry takes that
  // run's place before anything is written; else it is another card, and
  // nothing of that run is touched.
  Fortsetzungspruefung beweisen;
  if (lauf.fortsetzung) {
    beweisen.verifiziert_gewesen = [&lauf](const fs::path& relativ) {
      auto stelle = lauf.stuecke.stelle(relativ);
      return stelle && lauf.fortsetzung->geprueft.contains(*stelle);
    };
    beweisen.abwaegen = [&lauf](const Fortsetzungsbefund& befund) -> std::optional<std::string> {
      if (const auto* fremd = fremde_datei(lauf, befund)) {
        const std::string teil = fremd_text(lauf, *lauf.fortsetzung, *fremd);
        lauf.anders = lauf.anders.empty() ? fmt::format("This {} differs from {}",
                                                        ist_ordnerquelle(lauf.art) ? "folder" : "card", teil)
                                          : fmt::format("{} and from {}", lauf.anders, teil);
        return std::string(andere_karte);
      }
      // The card is this run's: what an earlier run said of it is past.
      lauf.anders.clear();
      lauf.stuecke.geprueft_uebernehmen(lauf.fortsetzung->geprueft);
      lauf.eintrag.geprueft = lauf.stuecke.geprueft();
      laufend_eintragen(lauf);
      return std::nullopt;
    };
  }
  if (auto weg = ziele_weg(lauf)) return Kopie{std::unexpected(*weg)};
  // A card in a reader is copied as its one walk listed it; nothing walks it again.
  const Dateiliste* karte = lauf.dateiliste ? &*lauf.dateiliste : nullptr;
  Kopie k{karte_kopieren(lauf.quelle, lauf.ordner.haupt, lauf.ordner.sicherungen, algorithmen, lauf.auslassen,
                         fortsetzen, melden_und_eintragen, ablage, gelistete_dazu(lauf, eigene), verifiziert, lauf.halt,
                         karte, beweisen)};
  // The program ends: what was verified goes into the running entry, which stays.
  if (offen && lauf.halt.stop_requested()) {
    try {
      stuecke_eintragen(lauf);
    } catch (...) {
    }
  }
  // Another card is copied anew as it was listed.
  if (!k.ergebnis && k.ergebnis.error() == andere_karte && !lauf.anders.empty()) return k;
  lauf.dateiliste.reset();
  if (!k.ergebnis || eigene.empty()) return k;
  auto extra = mit_eigener_mhl_vergleichen(lauf.quelle, eigene, k.ergebnis->dateien,
                                           [&ablage](const fs::path& o) { return mhl_lesen(ablage, o); });
  if (!extra) {
    k.ergebnis = std::unexpected(extra.error());
    return k;
  }
  k.mhl_verglichen = true;
  k.extra = *extra;
  return k;
}

// Whether the card folder is still on the file system the copy wrote to.
bool noch_da(Dateisystem& ablage, const fs::path& kartenordner, std::uint64_t geraet) {
  auto st = ablage.ziel_status(kartenordner);
  return st && st->art == fs::file_type::directory && st->geraet == geraet;
}

// ASC MHL, certificate and checksum lists on one destination.
std::expected<void, std::string> dokumente_schreiben(const KartenDurchgang& lauf, const fs::path& ziel,
                                                     const std::vector<Dateieintrag>& dokumente,
                                                     const MhlAufnahme& aufnahme, UtcZeit zeit,
                                                     const std::string& host,
                                                     const std::optional<std::set<std::string>>& historie,
                                                     const std::vector<std::string>& nicht_auf_medium) {
  // What a run of this copy ended while writing them left torn is written again.
  zerrissene_dokumente_entfernen(ziel, dokumente, lauf.app.umgebung.fs());
  // A run of this copy that was ended before its log entry was saved wrote them already.
  if (eigene_dokumente(ziel, aufnahme.aufnehmbar, lauf.app.umgebung.fs()))
    return pruefsummen_listen_schreiben(ziel, dokumente, lauf.app.umgebung.fs());
  auto generation =
      karten_mhl_schreiben(ziel, aufnahme, zeit, host, programm_version(), lauf.quelle, historie, lauf.app.umgebung.fs());
  if (!generation) return std::unexpected(generation.error());
  std::set<std::string> nicht_in_mhl;
  for (const auto& d : dokumente) nicht_in_mhl.insert(d.pfad);
  for (const auto& d : aufnahme.aufnehmbar) nicht_in_mhl.erase(d.pfad);
  ZertifikatDaten daten{lauf.config.benennung, dokumente, std::move(nicht_in_mhl), generation->dateiname,
                        generation->c4, std::string(programm_version()), nicht_auf_medium};
  if (auto ok = zertifikat_schreiben(ziel, zertifikat_html(lauf.eintrag, daten), lauf.app.umgebung.fs()); !ok)
    return std::unexpected(ok.error());
  return pruefsummen_listen_schreiben(ziel, dokumente, lauf.app.umgebung.fs());
}

// A destination's documents that failed for no reason of their own.
std::string dokumente_fehler(const fs::path& ziel, std::string_view grund) {
  return fmt::format("Couldn't write the ASC MHL and the certificate to {}: {}", pfad_text(ziel), grund);
}

// Why a copy that failed failed, when it was not the medium: a destination
// drive was taken away during it (unmounted outside the program). None when
// all are where they were; else the card folder gone.
std::optional<fs::path> ziel_weg(const KartenDurchgang& lauf) {
  std::vector<fs::path> ziele{lauf.ordner.haupt};
  ziele.insert(ziele.end(), lauf.ordner.sicherungen.begin(), lauf.ordner.sicherungen.end());
  for (const auto& ziel : ziele)
    if (!lauf.app.umgebung.fs().existiert(ziel)) return ziel;
  return std::nullopt;
}

void abschliessen(KartenDurchgang& lauf, const Kopie& k, const std::vector<fs::path>& eigene, ClipVorlauf* vorlauf) {
  Entry& e = lauf.eintrag;
  const Kartenkopie& kopie = *k.ergebnis;
  // The whole card's probe: the copy read every file but those it left out,
  // whose pieces are read unless the comparison with earlier folders had them.
  lauf.stuecke.lesen(lauf.stuecke.anzahl(), lauf.app.umgebung.fs(), {}, {}, true);
  lauf.stuecke.eintragen(e.probe, e.probe_dateien);
  e.files = kopie.anzahl;
  e.bytes = kopie.bytes;
  e.status = Kartenstatus::verifiziert();
  // The run proved the card again: an entry it took up that was read only in
  // part in the card log says it whole now.
  e.teils_gelesen = false;
  // Its ASC MHL and checksum lists say it from now on.
  e.geprueft.clear();
  const std::string host = geraetename();
  const UtcZeit zeit = std::chrono::time_point_cast<std::chrono::nanoseconds>(lauf.app.umgebung.jetzt());
  const std::vector<Dateieintrag> dokumente = ohne_ascmhl(kopie.dateien);
  std::optional<std::set<std::string>> historie;
  if (std::ranges::find(eigene, fs::path()) != eigene.end())
    historie = mhl_pfade(liste_oder_leer(mhl_lesen(lauf.app.umgebung.fs(), lauf.quelle)));

  ErgebnisDaten d;
  d.backups = lauf.ordner.sicherungen.size();
  d.dateien = kopie.anzahl;
  d.bytes = kopie.bytes;
  d.fortgesetzt = lauf.fortgesetzt;
  d.nachgesichert = lauf.nachgesichert;
  d.ungeprueft = lauf.ungeprueft;
  if (!lauf.anders.empty()) d.vorweg = fmt::format("{} \u2013 copied as a card of its own", lauf.anders);
  d.mhl_verglichen = k.mhl_verglichen;
  d.extra = k.extra;
  // Which names each card folder can record is looked up once per folder.
  const MhlAufnahme haupt_aufnahme = mhl_aufnahme(lauf.ordner.haupt, dokumente, lauf.app.umgebung.fs());
  d.ausgelassen = haupt_aufnahme.ausgelassen;
  std::vector<fs::path> ziele{lauf.ordner.haupt};
  ziele.insert(ziele.end(), lauf.ordner.sicherungen.begin(), lauf.ordner.sicherungen.end());
  for (std::size_t i = 0; i < ziele.size() && i < kopie.aus_cache.size(); ++i)
    if (kopie.aus_cache[i]) d.aus_cache.push_back(ziel_name(ziele[i], lauf.app.umgebung.lw()));
  // The certificates say what the ASC MHL lacks and which copies weren't
  // verified on their medium; the card log, once they are written, also
  // where they are missing.
  e.warnung = eintrag_warnung(d);
  // The destinations' documents are written side by side.
  std::vector<std::expected<void, std::string>> geschrieben(ziele.size());
  // A destination gone since the copy is named by its folder: the drive
  // found at that path now is another one (the one it was mounted on).
  parallel_fuer(
      ziele.size(),
      [&](std::size_t i) {
        const fs::path& ziel = ziele[i];
        std::expected<void, std::string>& ok = geschrieben[i];
        try {
          // The documents go only where the copy went.
          if (i < kopie.geraete.size() && !noch_da(lauf.app.umgebung.fs(), ziel, kopie.geraete[i]))
            ok = std::unexpected(weg_text(ziel));
          else if (i == 0)
            ok = dokumente_schreiben(lauf, ziel, dokumente, haupt_aufnahme, zeit, host, historie, d.aus_cache);
          else ok = dokumente_schreiben(lauf, ziel, dokumente, mhl_aufnahme(ziel, dokumente, lauf.app.umgebung.fs()),
                                        zeit, host, historie, d.aus_cache);
        } catch (const std::exception& fehler) {
          ok = std::unexpected(dokumente_fehler(ziel, fehler.what()));
        } catch (...) {
          ok = std::unexpected(dokumente_fehler(ziel, "unexpected failure"));
        }
      },
      ziele.size());
  // Each text names its card folder itself, once.
  for (std::size_t i = 0; i < ziele.size(); ++i)
    if (!geschrieben[i]) d.probleme.push_back(geschrieben[i].error());
  e.warnung = eintrag_warnung(d);
  const KartenErgebnis ergebnis = karten_ergebnis(d);
  // The tile turns final without waiting for the disk: the save goes to the
  // log's writer. Should the program end before it is written, the log holds
  // the run as running, and the card inserted again resumes to done with the
  // documents this run wrote. Should it end before the clips are stored, the
  // entry says they are still to be read, and the card inserted again reads them.
  e.clips_offen = lauf.art != Kartenquelle::Ordner && lauf.hooks.clips_lesen;
  lauf.eintragen();
  lauf.eintrag_offen = false;
  lauf.melden(ergebnis.zustand, ergebnis.meldung, 1.0, ergebnis.grund);
  lauf.mitteilen(fmt::format("{} {}", lauf.titel, ergebnis.wort), ergebnis.meldung);

  std::string endmeldung = ergebnis.meldung;
  if (ergebnis.zustand == Kachelzustand::done && lauf.config.auswerfen && lauf.art == Kartenquelle::Laufwerk &&
      lauf.hooks.auswerfen) {
    auto ok = lauf.hooks.auswerfen(lauf.quelle);
    if (ok) {
      endmeldung = fmt::format("{} \u00b7 card ejected", ergebnis.meldung);
      lauf.melden(Kachelzustand::done, endmeldung, 1.0);
    } else {
      lauf.notice(fmt::format("Couldn't eject {}: {}", lauf.volume, ok.error()));
    }
  }
  // The program ends: the clips and the editing XML wait for the card's next insert.
  if (lauf.art == Kartenquelle::Ordner || lauf.halt.stop_requested()) return;
  (void)clips_und_xml(lauf, ergebnis.zustand, endmeldung, vorlauf, ergebnis.grund);
}

// The number of sound files among the clips when none of them is a picture
// clip, else 0.
std::size_t nur_tondateien(const ClipListe& clips) {
  std::size_t toene = 0;
  for (const auto& c : clips) {
    if (!ist_audiodatei(c.name)) return 0;
    ++toene;
  }
  return toene;
}

// Why clips have no metadata, for the tile and the notices.
std::string metadaten_grund_text(const std::optional<ExifOhneAntwort>& grund, std::size_t anzahl) {
  if (!grund) return anzahl == 1 ? "ExifTool left it out" : "ExifTool left them out";
  return exiftool_grund_text(*grund);
}

}  // namespace

std::string clips_und_xml(KartenDurchgang& lauf, Kachelzustand zustand, std::string endmeldung, ClipVorlauf* vorlauf,
                          std::string_view grund) {
  Entry& e = lauf.eintrag;
  std::size_t ohne_metadaten = 0;
  std::optional<ExifOhneAntwort> metadaten_grund;
  if (lauf.hooks.clips_lesen) {
    // The final tile shows the reading on the window's page, then its message again.
    Fortschritt f = fortschritt_beginnen(lauf.ereignisse.fenster(), {}, lauf.kopf());
    bool gemeldet = false;
    std::size_t ohne_vorschau = 0;
    e.clips = lauf.hooks.clips_lesen(lauf.ordner.haupt, vorschau_ordner(lauf.app.datenordner, lauf.fingerprint),
                                     vorlauf, *lauf.werkzeuge, [&](const ClipsStand& stand) {
                                       ohne_metadaten = stand.ohne_metadaten;
                                       metadaten_grund = stand.metadaten_grund;
                                       ohne_vorschau = stand.ohne_vorschau;
                                       // An "Already saved" tile copies nothing: it shows no reading either.
                                       if (zustand == Kachelzustand::dupe) return;
                                       gemeldet = true;
                                       clips_fortschritt_melden(f, zustand, stand);
                                     });
    e.clips_offen = false;
    try {
      if (ohne_metadaten > 0)
        endmeldung = fmt::format("{} \u00b7 {} {} no metadata ({})", endmeldung, anzahl_text(ohne_metadaten, "clip"),
                                 ohne_metadaten == 1 ? "has" : "have",
                                 metadaten_grund_text(metadaten_grund, ohne_metadaten));
      // A thumbnail is missing only where ffmpeg hung; one it couldn't make is no news.
      if (ohne_vorschau > 0)
        endmeldung = fmt::format("{} \u00b7 {} {} no thumbnail (ffmpeg gave no answer in time)", endmeldung,
                                 anzahl_text(ohne_vorschau, "clip"), ohne_vorschau == 1 ? "has" : "have");
      if (ohne_metadaten > 0 || ohne_vorschau > 0) {
        lauf.melden(zustand, endmeldung, 1.0, grund);
      } else if (gemeldet) {
        karte_melden(lauf.ereignisse.fenster(), lauf.kopf(), zustand, endmeldung, 1.0, grund);
      }
    } catch (...) {
    }
  }
  if (lauf.config.schnitt_xml && lauf.hooks.schnitt_xml_schreiben && !lauf.halt.stop_requested()) {
    // A recorder card's sound goes to editing with its clips, through the sound sync.
    if (auto toene = nur_tondateien(e.clips); toene > 0) {
      lauf.notice(lauf.config.ton_sync
                      ? fmt::format("{} of {} ready for sound sync", anzahl_text(toene, "sound file"), lauf.titel)
                      : fmt::format("Premiere/Resolve XML for {}: only sound files on this card", lauf.titel));
      return endmeldung;
    }
    auto xml = lauf.hooks.schnitt_xml_schreiben(
        {lauf.config.production, lauf.name, lauf.card_no, lauf.ordner.haupt, e.clips.liste()});
    // Clips a tool left without metadata are named with its reason, not blamed on the card.
    const std::string ungelesen =
        ohne_metadaten == 0 ? std::string()
                            : fmt::format("{} \u2013 {} not read", metadaten_grund_text(metadaten_grund, ohne_metadaten),
                                          anzahl_text(ohne_metadaten, "clip"));
    if (xml)
      lauf.notice(fmt::format("{} of {} ready for Premiere Pro and DaVinci Resolve: {}{}",
                              anzahl_text(xml->first, "clip"), lauf.titel, xml->second.filename().string(),
                              ungelesen.empty() ? "" : " \u00b7 " + ungelesen));
    else
      lauf.notice(fmt::format("Premiere/Resolve XML for {}: {}", lauf.titel,
                              ungelesen.empty() ? xml.error() : ungelesen));
  }
  return endmeldung;
}

std::string_view programm_version() { return OVREL_VERSION; }

std::vector<fs::path> eigene_mhl_ordner(const KartenDurchgang& lauf) {
  if (!ist_ordnerquelle(lauf.art)) return {};
  return kartenordner_relativ(lauf.quelle, kartenordner_finden(lauf.app.umgebung.fs(), lauf.quelle).kartenordner);
}

std::vector<fs::path> gelistete_dazu(const KartenDurchgang& lauf, const std::vector<fs::path>& eigene) {
  if (eigene.empty()) return {};
  return gelistete_dateien(lauf.quelle, eigene, lauf.app.umgebung.fs());
}

void karte_kopieren_abschliessen(KartenDurchgang& lauf) {
  const std::vector<fs::path> eigene = eigene_mhl_ordner(lauf);
  std::vector<Pruefsumme> algorithmen = verfahren_ordnen(lauf.config.pruefsummen);
  if (!eigene.empty()) {
    auto dazu = mhl_verfahren(lauf.quelle, eigene, lauf.app.umgebung.fs());
    algorithmen.insert(algorithmen.end(), dazu.begin(), dazu.end());
    algorithmen = verfahren_ordnen(std::move(algorithmen));
  }
  WachHalter wach;
  // A card's clips are read from the main drive while the rest is still copied.
  std::unique_ptr<ClipVorlauf> vorlauf;
  if (lauf.art != Kartenquelle::Ordner && lauf.hooks.clips_lesen && lauf.hooks.clips_vorlauf) {
    try {
      vorlauf = lauf.hooks.clips_vorlauf(lauf.ordner.haupt);
      if (vorlauf) vorlauf->werkzeuge_teilen(lauf.werkzeuge);
    } catch (...) {
      // The clips are read after the copy.
    }
  }
  // From the copy (which holds the copy lock) to the editing XML, closing the window asks.
  std::optional<ImAbschluss> abschluss(std::in_place, lauf.app.im_abschluss);
  Kopie k = kopieren(lauf, algorithmen, eigene, vorlauf.get());
  // The program ends, the copy stopped or not begun: nothing more is written
  // and nothing is reported, not even a copy that failed; the running entry
  // stays and the card resumes on its next insert.
  if (lauf.halt.stop_requested()) return;
  if (!k.ergebnis && k.ergebnis.error() == andere_karte && !lauf.anders.empty()) {
    // Another card than the interrupted run's: that run's folders stay as
    // they were (a folder this run made again, still empty, goes). The card
    // is weighed against the next interrupted run of its pieces; with none
    // left it gets a number and folder of its own, the whole card copied.
    angelegte_entfernen(lauf.app.umgebung.fs(), lauf.angelegte_ordner);
    abschluss.reset();
    vorlauf.reset();
    (void)naechste_fortsetzung(lauf);
    lauf.eintrag = Entry{};
    if (!lauf.dateiliste) lauf.dateiliste = dateiliste_lesen(lauf.app.umgebung.fs(), lauf.quelle);
    const Schritt s = karte_benennen(lauf);
    if (s == Schritt::ende) lauf.beenden();
    if (s != Schritt::weiter || lauf.halt.stop_requested()) return;
    karte_kopieren_abschliessen(lauf);
    return;
  }
  // Only the card recognised gives a verified copy. One unmounted before the
  // copy listed it copies as the empty folder left at its path, one pulled
  // during it fails on its reads: either is gone, whatever the copy said,
  // and resumes on its next insert.
  const bool entfernt = !lauf.karte_da() || (k.ergebnis && k.ergebnis->anzahl == 0 && lauf.gelistet > 0);
  if (entfernt) k.ergebnis = std::unexpected(lauf.entfernt_text());
  // The documents are written while it reads on with every process.
  if (vorlauf && k.ergebnis) vorlauf->kopie_durch();
  lauf.eintrag.finished = zeit_text(lauf.app.umgebung.jetzt());
  // A resume that ends before its proof has no entry of its own: the run it
  // was to resume stays as it was.
  const bool geschrieben = lauf.eintrag_offen;
  if (!k.ergebnis) {
    std::string text = k.ergebnis.error();
    if (!lauf.anders.empty()) text = fmt::format("{} \u2013 {}", lauf.anders, text);
    std::string_view grund = entfernt ? kachelgrund::entfernt : namen_ablehnung(text) ? kachelgrund::namen : "";
    if (auto weg = entfernt ? std::nullopt : ziel_weg(lauf)) {
      text = weg_meldung(fmt::format("{} \u2013 connect its drive again, then Retry", weg_text(*weg)), text,
                         pfad_text(*weg));
      grund = kachelgrund::entfernt;
    }
    lauf.eintrag.status = Kartenstatus::fehler(text);
    lauf.stuecke.eintragen(lauf.eintrag.probe, lauf.eintrag.probe_dateien);
    lauf.eintrag.geprueft = lauf.stuecke.geprueft();
    if (geschrieben) lauf.eintragen();
    lauf.eintrag_offen = false;
    lauf.melden(Kachelzustand::error, text, 0.0, grund);
    lauf.mitteilen(fmt::format("{} failed", lauf.titel), text);
  } else {
    abschliessen(lauf, k, eigene, vorlauf.get());
  }
  abschluss.reset();
  if (lauf.halt.stop_requested()) return;
  // After a failed copy the reading ahead stops here: what it read is dropped.
  vorlauf.reset();
  // A verified card's entry is written already: only its clips go in now.
  if (lauf.eintrag.status.art == Kartenstatus::Art::Verifiziert) lauf.clips_eintragen();
  else if (geschrieben) lauf.eintragen();
  lauf.beenden();
  if (lauf.eintrag.status.art == Kartenstatus::Art::Verifiziert && lauf.art != Kartenquelle::Ordner &&
      lauf.config.ton_sync && lauf.config.schnitt_xml && lauf.hooks.ton_sync) {
    try {
      lauf.hooks.ton_sync(lauf.app, lauf.ereignisse, lauf.config, lauf.ordner.haupt,
                          fmt::format("{} Card {:02}", lauf.name, lauf.card_no), lauf.werkzeuge);
    } catch (...) {
    }
  }
}

}  // namespace ovrel
