#include "offload/karte_kopieren.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>

#include "base/parallel.h"
#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "offload/kopierlauf.h"
#include "offload/namenskollision.h"
#include "offload/platz_pruefen.h"
#include "offload/ziel_waechter.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

// Files whose copies may be flushed and read back while the card goes on.
constexpr std::size_t dateien_unterwegs = 16;

// What a file is as the file system reports it now: its size and last write
// time, and what a rewrite can't set back: the time of its last change
// (ctime) and which file it is (device and inode, where they stay).
struct Stand {
  std::uint64_t groesse = 0;
  std::optional<fsys::file_time_type> geaendert;
  fsys::file_time_type status_geaendert{};
  std::uint64_t geraet = 0;
  std::uint64_t inode = 0;
};

// The same size and times.
bool gleich_alt(const Stand& a, const Stand& b) {
  return a.groesse == b.groesse && a.geaendert == b.geaendert && a.status_geaendert == b.status_geaendert;
}

bool dieselbe_datei(const Stand& a, const Stand& b) { return a.geraet == b.geraet && a.inode == b.inode; }

struct Quelldatei {
  fsys::path pfad;
  fsys::path relativ;
  Stand stand;  // taken before its reads start
};

Stand stand_lesen(Dateisystem& fs, const fsys::path& pfad) {
  Stand s;
  if (auto st = fs.ziel_status(pfad)) {
    s.groesse = st->groesse;
    s.geaendert = st->geaendert;
    s.status_geaendert = st->status_geaendert;
    s.geraet = st->geraet;
    s.inode = st->inode;
  }
  return s;
}

// The source's last write time; for a source whose time can't be read, the
// time its first copy was written.
UtcZeit utc_zeit(Dateisystem& fs, const Stand& s, const fsys::path& kopie) {
  auto geaendert = s.geaendert ? s.geaendert : stand_lesen(fs, kopie).geaendert;
  if (!geaendert) return UtcZeit{};
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(*geaendert));
}

// A card or folder that can't be walked or followed.
std::string unlesbar_text(const fsys::path& pfad, const std::error_code& fehler) {
  return fmt::format("Couldn't read {} ({}) – check the card and the reader, then try again", pfad_text(pfad),
                     fehler.message());
}

std::expected<std::vector<Quelldatei>, std::string> karte_auflisten(Dateisystem& fs, const fsys::path& quelle) {
  std::vector<Quelldatei> dateien;
  DateiLauf lauf(fs, quelle);
  for (;;) {
    auto schritt = lauf.dateien_laufen();
    if (std::holds_alternative<Laufende>(schritt)) break;
    if (auto* f = std::get_if<Lauffehler>(&schritt))
      return std::unexpected(unlesbar_text(f->pfad.empty() ? quelle : f->pfad, f->fehler));
    auto& e = std::get<Laufeintrag>(schritt);
    if (ist_kartendatei(e.art)) dateien.push_back({e.pfad, e.pfad.lexically_relative(quelle), {}});
  }
  std::sort(dateien.begin(), dateien.end(),
            [](const Quelldatei& a, const Quelldatei& b) { return pfad_kleiner(a.relativ, b.relativ); });
  return dateien;
}

// Appends each path of `dazu` that lies in `quelle` as a regular file and is
// not in `dateien` yet, in the order given.
void dazunehmen(Dateisystem& fs, const fsys::path& quelle, const std::vector<fsys::path>& dazu,
                std::vector<Quelldatei>& dateien) {
  if (dazu.empty()) return;
  std::set<fsys::path> schon;
  for (const auto& d : dateien) schon.insert(d.relativ);
  for (const auto& relativ : dazu) {
    auto st = fs.status(quelle / relativ);
    if (!st || st->art != fsys::file_type::regular || !schon.insert(relativ).second) continue;
    dateien.push_back({quelle / relativ, relativ, {}});
  }
}

Stand stand_aus(const Dateistatus& st) {
  return {st.groesse, st.geaendert, st.status_geaendert, st.geraet, st.inode};
}

// A list stands for the walk only when it saw all of this very folder,
// walked as itself (not through a link to it).
bool liste_steht_fuer(const Dateiliste& karte, const fsys::path& quelle, const fsys::path& wurzel) {
  return karte.vollstaendig && karte.ordner == quelle && wurzel == quelle;
}

// The files a copy of `quelle` takes, each with its size and time now: the walk's,
// then `dazu`, less `auslassen`. The copy and the space check before it
// take the same list. With `karte` (a whole walk of `quelle`), its files and
// their status stand for the walk's.
std::expected<std::vector<Quelldatei>, std::string> karte_zusammenstellen(Dateisystem& fs, const fsys::path& quelle,
                                                                         const Pfadmenge& auslassen,
                                                                         const std::vector<fsys::path>& dazu,
                                                                         const Dateiliste* karte = nullptr) {
  std::vector<Quelldatei> dateien;
  if (karte) {
    dateien.reserve(karte->dateien.size());
    for (std::size_t i = 0; i < karte->dateien.size(); ++i) {
      const auto& st = karte->status[i];
      dateien.push_back({karte->dateien[i], karte->dateien[i].lexically_relative(quelle), st ? stand_aus(*st) : Stand{}});
    }
  } else {
    auto liste = karte_auflisten(fs, quelle);
    if (!liste) return std::unexpected(liste.error());
    dateien = std::move(*liste);
  }
  const std::size_t gelistet = dateien.size();
  dazunehmen(fs, quelle, dazu, dateien);
  if (karte)
    for (std::size_t i = gelistet; i < dateien.size(); ++i) dateien[i].stand = stand_lesen(fs, dateien[i].pfad);
  if (!auslassen.empty())
    std::erase_if(dateien, [&](const Quelldatei& d) { return auslassen.contains(d.relativ); });
  if (!karte)
    for (auto& d : dateien) d.stand = stand_lesen(fs, d.pfad);
  return dateien;
}

// Names the file as it lies on the card, `relativ` to the card's root.
std::string geaendert_text(const fsys::path& relativ) {
  return fmt::format(
      "{} changed while it was copied – make sure nothing writes to the card, then try again",
      pfad_text(relativ));
}

// The recorded size must be what was hashed: a file that grew, shrank, was
// rewritten or replaced while it was read has no single true content. A
// rewrite that sets the modification time back still moves the change time
// where the file system keeps one. Once read, the path must still lead to
// the file the copy held open (the same inode while it is held, on any file
// system); that this is the file listed is asked of the inode number only
// where the file system keeps it (`inodes_bleiben`): FAT, exFAT and FUSE
// number a file anew whenever the kernel reloads it, which an hour's copy
// of a card makes likely.
std::optional<std::string> veraendert(const fsys::path& relativ, const Stand& vorher, const Dateiauftrag& a,
                                      bool inodes_bleiben) {
  const Stand nachher = a.pfad_danach ? stand_aus(*a.pfad_danach) : Stand{};
  bool gleich = gleich_alt(nachher, vorher) && nachher.groesse == a.gelesen && !a.uneins;
  if (a.beim_oeffnen) {
    const Stand offen = stand_aus(*a.beim_oeffnen);
    gleich = gleich && gleich_alt(offen, vorher) && (!a.pfad_danach || dieselbe_datei(offen, nachher)) &&
             (!inodes_bleiben || dieselbe_datei(offen, vorher));
  } else if (inodes_bleiben) {
    gleich = gleich && dieselbe_datei(nachher, vorher);
  }
  if (gleich) return std::nullopt;
  return geaendert_text(relativ);
}

// A file rewritten after its own read, while the rest of the card was
// copied: its copies hold what was read, the card something else. Asked of
// every file once the last copy is verified, with the same marks as above
// (sizes and times, and the file's number where the file system keeps it).
std::optional<std::string> danach_veraendert(Dateisystem& fs, const std::vector<Quelldatei>& dateien,
                                             bool inodes_bleiben) {
  // Several looks at a time, as the walk does: a card of many small files
  // answers them faster so.
  std::vector<char> anders(dateien.size(), 0);
  parallel_fuer(dateien.size(), [&](std::size_t i) {
    const Stand jetzt = stand_lesen(fs, dateien[i].pfad);
    anders[i] = !gleich_alt(jetzt, dateien[i].stand) || (inodes_bleiben && !dieselbe_datei(jetzt, dateien[i].stand));
  });
  for (std::size_t i = 0; i < dateien.size(); ++i)
    if (anders[i]) return geaendert_text(dateien[i].relativ);
  return std::nullopt;
}

// A path below `ordner` as the user finds it there, in "/" form; the path
// itself when it doesn't lie below it.
std::string darin(const fsys::path& ordner, const fsys::path& pfad) {
  const fsys::path relativ = pfad.lexically_relative(ordner);
  if (relativ.empty() || relativ == "." || *relativ.begin() == "..") return pfad_text(pfad);
  return pfad_text(relativ.generic_string());
}

// A failed file of the copy in this program's words, the system's reason
// after them: the file named as it lies on the card, the card folder once.
std::string fehler_text(const Kopierfehler& f, const fsys::path& quelle, const std::vector<fsys::path>& ziele) {
  using Art = Kopierfehler::Art;
  if (f.art == Art::absturz) return f.grund;
  if (f.art == Art::quelle) return fmt::format("Couldn't read {} from the card: {}", darin(quelle, f.pfad), f.grund);
  const fsys::path& ordner = f.ziel < ziele.size() ? ziele[f.ziel] : f.pfad.parent_path();
  const std::string datei = darin(ordner, f.pfad);
  const std::string name = pfad_text(ordner);
  switch (f.art) {
    case Art::ordner:
      return fmt::format("Couldn't create the folder {} in {}: {}", darin(ordner, f.pfad.parent_path()), name,
                         f.grund);
    case Art::sichern: return fmt::format("Couldn't flush {} on {}: {}", datei, name, f.grund);
    default: return fmt::format("Couldn't write {} to {}: {}", datei, name, f.grund);
  }
}

// A copy that couldn't be read back, or whose read-back thread died.
std::string rueck_text(const fsys::path& ordner, const fsys::path& kopie, std::string_view grund) {
  return fmt::format("Couldn't read back {} from {}: {}", darin(ordner, kopie), pfad_text(ordner), grund);
}

// The source folder as the copy walks it: a link to a folder is followed
// here, once, for the root only. Anything else but a folder is refused; a
// root that can't be read is left to the walk, which words that failure.
std::expected<fsys::path, std::string> quelle_aufloesen(Dateisystem& fs, const fsys::path& quelle) {
  auto st = fs.status(quelle);
  if (!st || st->art == fsys::file_type::directory) return quelle;
  auto ziel = fs.ziel_status(quelle);
  if (st->art == fsys::file_type::symlink && ziel && ziel->art == fsys::file_type::directory) {
    auto echt = fs.kanonisch(quelle);
    if (echt) return *echt;
    return std::unexpected(unlesbar_text(quelle, echt.error()));
  }
  return std::unexpected(fmt::format("{} is not a folder – choose the card or the folder to copy",
                                     pfad_text(quelle)));
}

constexpr std::string_view eine_datei_auf = " would be one file on ";
constexpr std::string_view ein_ordner_auf = " would be one folder on ";
constexpr std::string_view nicht_speicherbar_auf = " can't be stored on ";
constexpr std::string_view tells_apart = "a drive that tells them apart";
constexpr std::string_view can_store = "a drive that can store the name";

// Names that a destination can't store, or that would be one file or folder
// on a destination that ignores case, end the copy before anything is
// written. Each destination is asked on its nearest existing folder, and
// folds names as it does itself (exFAT through its own up-case table).
std::optional<std::string> kollision_pruefen(Dateisystem& fs, const std::vector<Quelldatei>& dateien,
                                             const std::vector<fsys::path>& ziele) {
  std::vector<fsys::path> relative;
  for (const auto& d : dateien) relative.push_back(d.relativ);
  // The fold of the drives that ignore case, found once; such a drive is
  // asked only where it matters (the question writes a probe file there).
  std::optional<std::optional<std::pair<fsys::path, fsys::path>>> blind_paar;
  for (const auto& ziel : ziele) {
    const fsys::path ordner = naechster_ordner(ziel, fs);
    std::optional<std::pair<fsys::path, fsys::path>> paar;
    if (fs.dateisystem_art(ordner) == "exfat") {
      if (auto falsch = exfat_unspeicherbar(relative))
        return fmt::format("{}{}{}, which is exFAT: the name holds {} – use {}",
                           zeichen_anzeigen(pfad_text(falsch->first)), nicht_speicherbar_auf, pfad_text(ziel),
                           falsch->second, can_store);
      paar = gross_kollision(relative, Namensart::exfat);
    } else {
      if (!blind_paar) blind_paar = gross_kollision(relative, Namensart::gross_blind);
      if (*blind_paar && ignoriert_gross(fs, ordner)) paar = *blind_paar;
    }
    if (!paar) continue;
    const bool dateien_paar = std::ranges::find(relative, paar->first) != relative.end() &&
                              std::ranges::find(relative, paar->second) != relative.end();
    return fmt::format("{} and {}{}{}, which ignores the case of names – use {}",
                       zeichen_anzeigen(pfad_text(paar->first)), zeichen_anzeigen(pfad_text(paar->second)),
                       dateien_paar ? eine_datei_auf : ein_ordner_auf, pfad_text(ziel), tells_apart);
  }
  return std::nullopt;
}

}  // namespace

bool namen_ablehnung(std::string_view fehler) {
  return ((fehler.find(eine_datei_auf) != std::string_view::npos || fehler.find(ein_ordner_auf) != std::string_view::npos) &&
          fehler.ends_with(tells_apart)) ||
         (fehler.find(nicht_speicherbar_auf) != std::string_view::npos && fehler.ends_with(can_store));
}

std::optional<std::string> kopie_vergleichen(const Kopierergebnis& soll, const Pruefergebnis& ist,
                                             const fsys::path& kopie) {
  if (ist.xxh3 != soll.xxh3) return fmt::format("Checksum mismatch: {}", pfad_text(kopie));
  for (std::size_t k = 0; k < soll.pruefwerte.size(); ++k) {
    const auto& wert = soll.pruefwerte[k];
    if (k >= ist.pruefwerte.size() || ist.pruefwerte[k] != wert)
      return fmt::format("{} mismatch: {}", pruefsumme_anzeigename(wert.first), pfad_text(kopie));
  }
  return std::nullopt;
}

bool schon_vorhanden(Dateisystem& fs, const fsys::path& quelle, bool fortsetzen, const fsys::path& datei,
                     const fsys::path& ziel) {
  if (!fortsetzen) return false;
  auto quellstand = fs.ziel_status(datei);
  auto zielstand = fs.ziel_status(ziel / datei.lexically_relative(quelle));
  return quellstand && zielstand && quellstand->art == fsys::file_type::regular &&
         zielstand->art == fsys::file_type::regular && quellstand->groesse == zielstand->groesse;
}

namespace {

std::expected<Kartenkopie, std::string> kopieren(
    const fsys::path& quelle, const std::vector<fsys::path>& ziele, std::span<const Pruefsumme> algorithmen,
    const Pfadmenge& auslassen, bool fortsetzen, const Fortschrittsmeldung& fortschritt, ZielWaechter& fs,
    const std::vector<fsys::path>& dazu, const std::function<void(const fsys::path&, const Dateieintrag&)>& verifiziert,
    std::stop_token halt, const Dateiliste* karte, const Fortsetzungspruefung& beweisen) {
  auto liste = karte_zusammenstellen(fs, quelle, auslassen, dazu, karte);
  if (!liste) return std::unexpected(liste.error());
  std::vector<Quelldatei> dateien = std::move(*liste);

  const bool inodes_bleiben = fs.inodes_bleiben(quelle);
  Kartenkopie kopie;
  kopie.anzahl = dateien.size();
  for (const auto& d : dateien) kopie.bytes += d.stand.groesse;

  // A resume writes neither the complete copies it only reads back nor the
  // room of the partial ones it empties first.
  for (const auto& ziel : ziele) {
    std::vector<std::uint64_t> bedarf, ueberschrieben;
    for (const auto& d : dateien) {
      if (schon_vorhanden(fs, quelle, fortsetzen, d.pfad, ziel)) continue;
      bedarf.push_back(d.stand.groesse);
      if (!fortsetzen) continue;
      auto teil = fs.status(ziel / d.pfad.lexically_relative(quelle));
      if (teil && teil->art == fsys::file_type::regular) ueberschrieben.push_back(teil->groesse);
    }
    if (auto ok = platz_pruefen(ziel, bedarf, fs, ueberschrieben); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = fs.beginnen(ziele); !ok) return std::unexpected(ok.error());
  if (auto fehler = kollision_pruefen(fs, dateien, ziele)) return std::unexpected(*fehler);

  kopie.aus_cache.assign(ziele.size(), false);
  const std::uint64_t kopien = ziele.size();
  std::uint64_t gesamt = (kopien + 1) * kopie.bytes;
  if (dateien.empty()) {
    if (fortsetzen && beweisen.abwaegen)
      if (auto fehler = beweisen.abwaegen(Fortsetzungsbefund{})) return std::unexpected(*fehler);
    return kopie;
  }

  std::optional<Kopierlauf> lauf;
  try {
    lauf.emplace(ziele.size(), algorithmen, fs, rueck_stueck, halt);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Couldn't start a copy thread: {}", e.what()));
  }
  // Source bytes and files found complete on a resume; read-back bytes come from the run.
  std::uint64_t erledigt = 0;
  // Files finished while the card thread reads on are harvested as it
  // reports, so each is verified (and handed to `verifiziert`) as soon as
  // its copies have read back, not only once 16 files are in flight.
  std::function<void()> nebenbei_ernten;
  auto melden = [&] {
    fortschritt(erledigt + lauf->rueckgelesen(), gesamt);
    if (nebenbei_ernten) nebenbei_ernten();
  };

  // Files whose source is read while their copies are written or re-checked,
  // flushed and read back.
  struct Unterwegs {
    Quelldatei* datei;
    Stand vorher;
    std::optional<std::string> veraendert;
    std::shared_ptr<Dateiauftrag> auftrag;
    // A resume's proof: the complete copies an earlier run left are read
    // back (those marked), nothing is written.
    std::vector<bool> beweis;
  };
  std::deque<Unterwegs> unterwegs;
  // Copies left by an earlier run that didn't read back as their source,
  // with the destinations whose copies did: written again once the rest of
  // the card is through, only where they differed.
  std::vector<std::pair<Quelldatei*, std::vector<bool>>> nochmal;
  bool nachgeholt = false;  // set once they are on their way again
  // What the proof found: the files whose every copy read back as the card's
  // file (their records), and the rest of the files it read, each with the
  // copies that did.
  Fortsetzungsbefund befund;
  std::vector<std::pair<Quelldatei*, Dateieintrag>> bewiesen;
  std::vector<std::pair<Quelldatei*, std::vector<bool>>> unbewiesen;
  auto eintrag_aus = [&](const Unterwegs& u, const Kopierergebnis& kopiert) {
    Dateieintrag e{mhl_pfad(u.datei->relativ), kopiert.bytes, utc_zeit(fs, u.vorher, u.auftrag->ziele.front()),
                   kopiert.xxh3, kopiert.pruefwerte, u.auftrag->fingerabdruck.wert()};
    if (std::string bytes = bytes_pfad(u.datei->relativ); bytes != e.pfad) e.pfad_bytes = std::move(bytes);
    return e;
  };
  // The oldest file in flight, once finished, checked in the order of the
  // card: the copy's own failures first, then a source that changed, then
  // each copy's read-back in destination order.
  bool erntet = false;  // a harvest is under way: no other starts meanwhile
  std::optional<std::string> ernte_fehler;  // the failure a harvest on the way found
  struct Ernte {
    bool& erntet;
    explicit Ernte(bool& e) : erntet(e) { erntet = true; }
    ~Ernte() { erntet = false; }
  };
  auto ernten = [&]() -> std::optional<std::string> {
    if (ernte_fehler) return ernte_fehler;
    // Stopped: what is in flight is let go unharvested (the run waits for it as it ends).
    if (halt.stop_requested()) return std::string(kopie_angehalten);
    Ernte ernte(erntet);
    Unterwegs u = std::move(unterwegs.front());
    unterwegs.pop_front();
    lauf->abwarten(*u.auftrag, melden);
    if (halt.stop_requested()) return std::string(kopie_angehalten);
    const auto& a = *u.auftrag;
    auto kopiert = kopie_ergebnis(a);
    if (!kopiert) return fs.verweigerung().value_or(fehler_text(kopiert.error(), quelle, ziele));
    if (u.veraendert) return u.veraendert;
    if (!u.beweis.empty()) {
      std::vector<bool> gleich(a.ziele.size(), false);
      for (std::size_t i = 0; i < a.ziele.size(); ++i) {
        const auto& rueck = a.kopien[i].rueck;
        gleich[i] = u.beweis[i] && rueck && *rueck && !kopie_vergleichen(*kopiert, **rueck, {});
      }
      if (std::ranges::find(gleich, false) == gleich.end()) {
        for (std::size_t i = 0; i < a.ziele.size(); ++i) {
          fs.verifiziert(a.ziele[i]);
          if (!(*a.kopien[i].rueck)->vom_medium) kopie.aus_cache[i] = true;
        }
        ++befund.gleich;
        bewiesen.emplace_back(u.datei, eintrag_aus(u, *kopiert));
        return std::nullopt;
      }
      std::vector<bool> anders(a.ziele.size(), false);
      for (std::size_t i = 0; i < a.ziele.size(); ++i) anders[i] = u.beweis[i] && !gleich[i];
      if (std::ranges::find(anders, true) != anders.end())
        befund.abweichend.push_back({u.datei->relativ, kopiert->xxh3, gleich, std::move(anders)});
      // Read once more, with the copies it writes.
      gesamt += (std::ranges::count(u.beweis, true) + 1) * u.datei->stand.groesse;
      unbewiesen.emplace_back(u.datei, std::move(gleich));
      return std::nullopt;
    }
    std::vector<bool> gleich(a.ziele.size(), true);
    for (std::size_t i = 0; i < a.ziele.size(); ++i) {
      const auto& k = a.kopien[i];
      if (k.nur_pruefen) gleich[i] = k.rueck && *k.rueck && !kopie_vergleichen(*kopiert, **k.rueck, {});
    }
    if (auto anders = std::ranges::find(gleich, false); anders != gleich.end()) {
      // A copy that read back right before and differs now: something else writes to it.
      if (nachgeholt) return fmt::format("Checksum mismatch: {}", pfad_text(a.ziele[anders - gleich.begin()]));
      gesamt += (std::ranges::count(gleich, false) + 1) * u.datei->stand.groesse;
      nochmal.emplace_back(u.datei, std::move(gleich));
      return std::nullopt;
    }
    for (std::size_t i = 0; i < a.ziele.size(); ++i) {
      const auto& rueck = a.kopien[i].rueck;
      if (!rueck) return rueck_text(ziele[i], a.ziele[i], "verify thread crashed");
      if (!*rueck) return rueck_text(ziele[i], a.ziele[i], rueck->error());
      if (auto fehler = kopie_vergleichen(*kopiert, **rueck, a.ziele[i])) return fehler;
      fs.verifiziert(a.ziele[i]);
      if (!(*rueck)->vom_medium) kopie.aus_cache[i] = true;
    }
    kopie.dateien.push_back(eintrag_aus(u, *kopiert));
    if (verifiziert) verifiziert(u.datei->relativ, kopie.dateien.back());
    return std::nullopt;
  };
  auto alle_ernten = [&]() -> std::optional<std::string> {
    if (ernte_fehler) return ernte_fehler;
    while (!unterwegs.empty())
      if (auto fehler = ernten()) return fehler;
    return std::nullopt;
  };
  nebenbei_ernten = [&] {
    if (erntet || ernte_fehler) return;
    while (!unterwegs.empty() && lauf->fertig(*unterwegs.front().auftrag))
      if (auto fehler = ernten()) {
        ernte_fehler = fehler;
        return;
      }
  };
  // Puts `d` on its way: its copies are written, but where `vorhanden` says
  // a complete one exists already: that is re-checked. With `beweis`, only
  // the complete ones are read back and nothing is written. False when that
  // already failed; harvesting names the cause.
  auto losschicken = [&](Quelldatei& d, const std::vector<bool>& vorhanden,
                         bool beweis = false) -> std::expected<bool, std::string> {
    if (ernte_fehler) return std::unexpected(*ernte_fehler);
    std::vector<fsys::path> zielpfade;
    for (const auto& ziel : ziele) zielpfade.push_back(ziel / d.relativ);
    while (unterwegs.size() >= dateien_unterwegs)
      if (auto fehler = ernten()) return std::unexpected(*fehler);
    // A target that exists already (a partial copy, or a second name of a
    // file in flight) is opened for writing only once every earlier copy is
    // verified, so the guard knows them all when it decides.
    bool schon_da = false;
    for (std::size_t i = 0; i < zielpfade.size() && !beweis; ++i)
      if (!vorhanden[i] && fs.status(zielpfade[i])) schon_da = true;
    if (schon_da)
      if (auto fehler = alle_ernten()) return std::unexpected(*fehler);
    Unterwegs u{&d, d.stand, std::nullopt, nullptr, {}};
    const bool nur_pruefen = !vorhanden.empty() && std::ranges::find(vorhanden, false) == vorhanden.end();
    if (beweis) {
      u.beweis = vorhanden;
      u.auftrag = lauf->nachpruefen(zielpfade, d.pfad, erledigt, melden, vorhanden);
    } else {
      u.auftrag = nur_pruefen ? lauf->nachpruefen(zielpfade, d.pfad, erledigt, melden)
                              : lauf->kopieren(zielpfade, fortsetzen, d.pfad, erledigt, melden, vorhanden);
    }
    const bool gescheitert = u.auftrag->abgebrochen;
    if (!gescheitert) u.veraendert = veraendert(d.relativ, u.vorher, *u.auftrag, inodes_bleiben);
    unterwegs.push_back(std::move(u));
    return !gescheitert && !unterwegs.back().veraendert;
  };
  auto weiterschicken = [&](Quelldatei& d, const std::vector<bool>& vorhanden,
                            bool beweis = false) -> std::optional<std::string> {
    if (halt.stop_requested()) return std::string(kopie_angehalten);
    if (auto weg = fs.pruefen()) return *weg;
    auto weiter = losschicken(d, vorhanden, beweis);
    if (!weiter) return weiter.error();
    if (!*weiter) return alle_ernten().value_or(std::string("the copy failed"));
    return std::nullopt;
  };

  // Where each file has a complete copy already (only when resuming).
  std::vector<std::vector<bool>> vorhanden(dateien.size());
  for (std::size_t k = 0; k < dateien.size(); ++k)
    for (const auto& ziel : ziele) vorhanden[k].push_back(schon_vorhanden(fs, quelle, fortsetzen, dateien[k].pfad, ziel));
  // What the proof reads: the files complete on every destination, and
  // those the earlier run verified wherever a complete copy of them is
  // left. A file the run left complete on some destinations only was cut
  // off: it is copied on with the rest, its complete copies read back then.
  std::vector<bool> beweis(dateien.size(), false);
  for (std::size_t k = 0; k < dateien.size(); ++k) {
    const auto& v = vorhanden[k];
    if (std::ranges::find(v, true) == v.end()) continue;
    beweis[k] = std::ranges::find(v, false) == v.end() ||
                (beweisen.verifiziert_gewesen && beweisen.verifiziert_gewesen(dateien[k].relativ));
  }
  auto im_beweis = [&](std::size_t k) { return static_cast<bool>(beweis[k]); };

  // A resume first proves the copies the earlier run left: each file with a
  // complete copy is read once from the card while those copies are read
  // back, and nothing is written before what they showed is weighed. Then
  // the rest is written, each file only where no copy of it read back as
  // the card's file, so a card folder made anew is filled while the other
  // drives' copies stand. Every file is put on at once, so its reads start
  // while earlier files are still read; the size recorded is the one taken
  // before.
  for (std::size_t k = 0; k < dateien.size(); ++k)
    if (im_beweis(k)) lauf->vormerken(dateien[k].pfad, dateien[k].stand.groesse);
  for (std::size_t k = 0; k < dateien.size(); ++k)
    if (!im_beweis(k)) lauf->vormerken(dateien[k].pfad, dateien[k].stand.groesse);
  if (fortsetzen) {
    for (std::size_t k = 0; k < dateien.size(); ++k)
      if (im_beweis(k))
        if (auto fehler = weiterschicken(dateien[k], vorhanden[k], true)) return std::unexpected(*fehler);
    if (auto fehler = alle_ernten()) return std::unexpected(*fehler);
    if (beweisen.abwaegen)
      if (auto fehler = beweisen.abwaegen(befund)) return std::unexpected(*fehler);
    for (auto& [d, eintrag] : bewiesen) {
      kopie.dateien.push_back(std::move(eintrag));
      if (verifiziert) verifiziert(d->relativ, kopie.dateien.back());
    }
    for (auto& [d, gleich] : unbewiesen) {
      d->stand = stand_lesen(fs, d->pfad);
      lauf->vormerken(d->pfad, d->stand.groesse);
    }
  }
  for (std::size_t k = 0; k < dateien.size(); ++k)
    if (!im_beweis(k))
      if (auto fehler = weiterschicken(dateien[k], vorhanden[k])) return std::unexpected(*fehler);
  for (auto& [d, gleich] : unbewiesen)
    if (auto fehler = weiterschicken(*d, gleich)) return std::unexpected(*fehler);
  if (auto fehler = alle_ernten()) return std::unexpected(*fehler);
  for (auto& [d, gleich] : nochmal) {
    d->stand = stand_lesen(fs, d->pfad);
    lauf->vormerken(d->pfad, d->stand.groesse);
  }
  nachgeholt = true;
  for (auto& [d, gleich] : nochmal)
    if (auto fehler = weiterschicken(*d, gleich)) return std::unexpected(*fehler);
  if (auto fehler = alle_ernten()) return std::unexpected(*fehler);
  if (auto fehler = danach_veraendert(fs, dateien, inodes_bleiben)) return std::unexpected(*fehler);
  // A resume proved some files before it copied the rest: the records go
  // back into the card's order, as a fresh copy lists them.
  if (fortsetzen) {
    std::unordered_map<std::string, std::size_t> stelle;
    for (std::size_t k = 0; k < dateien.size(); ++k) stelle.emplace(bytes_pfad(dateien[k].relativ), k);
    auto platz = [&](const Dateieintrag& e) {
      auto it = stelle.find(eigene_bytes(e));
      return it == stelle.end() ? dateien.size() : it->second;
    };
    std::ranges::stable_sort(kopie.dateien, {}, platz);
  }
  return kopie;
}

}  // namespace

std::expected<Kartenkopie, std::string> karte_kopieren(
    const fsys::path& quelle, const fsys::path& haupt, const std::vector<fsys::path>& backups,
    std::span<const Pruefsumme> algorithmen, const Pfadmenge& auslassen, bool fortsetzen,
    const Fortschrittsmeldung& fortschritt, Dateisystem& fs, const std::vector<fsys::path>& dazu,
    const std::function<void(const fsys::path&, const Dateieintrag&)>& verifiziert, std::stop_token halt,
    const Dateiliste* karte, const Fortsetzungspruefung& beweisen) {
  auto wurzel = quelle_aufloesen(fs, quelle);
  if (!wurzel) return std::unexpected(wurzel.error());
  if (karte && !liste_steht_fuer(*karte, quelle, *wurzel)) karte = nullptr;
  std::vector<fsys::path> ziele{haupt};
  ziele.insert(ziele.end(), backups.begin(), backups.end());
  ZielWaechter waechter(fs);
  auto kopie =
      kopieren(*wurzel, ziele, algorithmen, auslassen, fortsetzen, fortschritt, waechter, dazu, verifiziert, halt, karte,
               beweisen);
  // A stop is its own end; whatever else failed, a destination that went
  // away is the cause to name.
  if (!kopie && halt.stop_requested()) return std::unexpected(std::string(kopie_angehalten));
  if (!kopie) {
    if (auto weg = waechter.pruefen()) return std::unexpected(*weg);
    return kopie;
  }
  kopie->geraete = waechter.geraete();
  return kopie;
}

std::expected<Kartenkopie, std::string> karte_kopieren_fortsetzen(
    const fsys::path& quelle, const fsys::path& haupt, const std::vector<fsys::path>& backups,
    std::span<const Pruefsumme> algorithmen, const Fortschrittsmeldung& fortschritt, Dateisystem& fs) {
  return karte_kopieren(quelle, haupt, backups, algorithmen, Pfadmenge{}, true, fortschritt, fs);
}

namespace {

std::optional<std::string> vorab_pruefen(const fsys::path& quelle, const Dateiliste* karte, const Pfadmenge& auslassen,
                                         const std::vector<fsys::path>& ziele, Dateisystem& fs,
                                         const std::vector<fsys::path>& dazu, bool platz = true) {
  auto wurzel = quelle_aufloesen(fs, quelle);
  if (!wurzel) return wurzel.error();
  if (karte && !liste_steht_fuer(*karte, quelle, *wurzel)) karte = nullptr;
  auto liste = karte_zusammenstellen(fs, *wurzel, auslassen, dazu, karte);
  if (!liste) return liste.error();
  std::vector<std::uint64_t> groessen;
  for (const auto& d : *liste) groessen.push_back(d.stand.groesse);
  if (platz)
    for (const auto& ziel : ziele)
      if (auto ok = platz_pruefen(ziel, groessen, fs); !ok) return ok.error();
  return kollision_pruefen(fs, *liste, ziele);
}

}  // namespace

std::optional<std::string> karte_namen_pruefen(const fsys::path& quelle, const Dateiliste& karte,
                                               const Pfadmenge& auslassen, const std::vector<fsys::path>& ziele,
                                               Dateisystem& fs, const std::vector<fsys::path>& dazu) {
  return vorab_pruefen(quelle, &karte, auslassen, ziele, fs, dazu, false);
}

std::optional<std::string> karte_vorab_pruefen(const fsys::path& quelle, const Pfadmenge& auslassen,
                                               const std::vector<fsys::path>& ziele, Dateisystem& fs,
                                               const std::vector<fsys::path>& dazu) {
  return vorab_pruefen(quelle, nullptr, auslassen, ziele, fs, dazu);
}

std::optional<std::string> karte_vorab_pruefen(const fsys::path& quelle, const Dateiliste& karte,
                                               const Pfadmenge& auslassen, const std::vector<fsys::path>& ziele,
                                               Dateisystem& fs, const std::vector<fsys::path>& dazu) {
  return vorab_pruefen(quelle, &karte, auslassen, ziele, fs, dazu);
}

}  // namespace ovrel
