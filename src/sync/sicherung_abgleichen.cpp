#include "sync/sicherung_abgleichen.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "base/groesse_text.h"
#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "detect/laufwerke.h"
#include "mhl/kartenordner_finden.h"
#include "mhl/mhl_generation.h"
#include "platform/grossschreibung.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "offload/namenskollision.h"
#include "offload/platz_pruefen.h"
#include "sync/datei_verifiziert_kopieren.h"
#include "sync/pfadliste.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Whether the backup's card folder has an ASC MHL history of its own. One
// without its chain whose generations all lie on the main drive, alike in
// name and size, is a copy this sync began (it copies the chain last).
bool eigene_historie(Dateisystem& fs, const fs::path& haupt_karte, const fs::path& sicherung_karte) {
  auto generationen = mhl_generationen(fs, sicherung_karte);
  if (generationen.empty()) return false;
  if (fs.status(sicherung_karte / "ascmhl" / mhl_kettenname)) return true;
  return !std::ranges::all_of(generationen, [&](const fs::path& g) {
    auto hier = fs.status(g);
    auto dort = fs.status(haupt_karte / "ascmhl" / g.filename());
    return hier && dort && dort->art == fs::file_type::regular && hier->groesse == dort->groesse;
  });
}

std::string lesefehler(const fs::path& pfad, const std::error_code& ec) {
  return fmt::format("Couldn't read {} ({})", pfad_text(pfad), ec.message());
}

// The files of the pass, relative to the production folder, and the card
// folders among its folders (those holding an ASC MHL generation).
struct Auflistung {
  Pfadliste dateien;
  std::set<fs::path> kartenordner;
};

// The regular files below `quelle` that the card walk passes, relative to
// it. A card folder's history is taken along only to a backup whose card
// folder has none of its own.
std::expected<Auflistung, std::string> dateien_auflisten(const fs::path& quelle, const fs::path& sicherung,
                                                         Dateisystem& dfs) {
  Auflistung a;
  DateiLauf lauf(dfs, quelle, false, [&](const fs::path& historie) {
    const fs::path karte = historie.parent_path();
    const fs::path relativ = karte.lexically_relative(quelle);
    if (!relativ.empty() && relativ != "." && ist_kartenordner(dfs, karte)) a.kartenordner.insert(relativ);
    return !eigene_historie(dfs, karte, sicherung / relativ);
  });
  for (;;) {
    auto schritt = lauf.dateien_laufen();
    if (std::holds_alternative<Laufende>(schritt)) break;
    if (auto* f = std::get_if<Lauffehler>(&schritt)) return std::unexpected(lesefehler(f->pfad, f->fehler));
    const auto& e = std::get<Laufeintrag>(schritt);
    if (ist_kartendatei(e.art)) a.dateien.anhaengen(e.pfad.lexically_relative(quelle));
  }
  a.dateien.sortieren();
  return a;
}

// The card folder `relativ` lies in, or an empty path.
fs::path kartenordner_von(const fs::path& relativ, const std::set<fs::path>& kartenordner) {
  for (fs::path p = relativ.parent_path(); !p.empty(); p = p.parent_path())
    if (kartenordner.contains(p)) return p;
  return {};
}

// Within a card folder the card's files come first, then the certificate
// page and checksum lists, then the ASC MHL history (its chain last): a card
// folder the pass couldn't finish holds nothing that calls it a backup.
enum class Rang { Kartendatei, Beigabe, Historie };

Rang rang(const fs::path& in_karte, const std::string& ordnername) {
  if (!in_karte.empty() && *in_karte.begin() == "ascmhl") return Rang::Historie;
  return ist_kartenbeigabe(in_karte, ordnername) ? Rang::Beigabe : Rang::Kartendatei;
}

// The drive a backup folder lies on, as the user knows it: its label, else
// the folder holding the backup folder, else the path.
std::string laufwerk_bezeichnung(const fs::path& sicherung, const Laufwerke& lw) {
  if (!lw.auf_systemvolume(sicherung))
    if (auto wurzel = lw.volume_pfad(sicherung)) {
      std::string name = laufwerk_name(*wurzel, lw);
      if (!name.empty()) return name;
    }
  std::string oben = utf8_ersetzt(eigener_name(sicherung.parent_path()).native());
  return oben.empty() ? pfad_text(sicherung) : oben;
}

// A target that exists: in sync when the sizes agree, else a conflict.
void vergleichen(const fs::path& relativ, std::uint64_t quellgroesse, std::uint64_t zielgroesse,
                 Abgleichergebnis& e) {
  if (zielgroesse != quellgroesse) e.konflikte.push_back(mhl_pfad(relativ));
}

// Files outside any card folder are taken this many at a time, each on its
// own: a production folder of loose files never stands whole as paths.
constexpr std::size_t lose_hoechstens = 4096;

// What became of one file of the pass.
enum class Ausgang { Uebergangen, Wartet, Erledigt, Abgebrochen };

class Pass {
 public:
  Pass(const fs::path& quelle, const fs::path& sicherung, const Umgebung& u, const AbgleichAbbrechen& abbrechen)
      : quelle_(quelle), sicherung_(sicherung), u_(u), dfs_(u.fs()), jetzt_(u.jetzt()), abbrechen_(abbrechen) {}

  std::expected<Abgleichergebnis, std::string> laufen() {
    if (!ist_ordner(dfs_, quelle_) || eigener_name(quelle_) == "ascmhl") return e_;
    auto liste = dateien_auflisten(quelle_, sicherung_, dfs_);
    if (!liste) return std::unexpected(liste.error());
    exfat_ = dfs_.dateisystem_art(naechster_ordner(sicherung_, dfs_)) == "exfat";
    const Pfadliste& dateien = liste->dateien;
    // The files in order, one card folder's (or a run of files outside any) at a time.
    fs::path naechste = dateien.empty() ? fs::path() : dateien.pfad(0);
    fs::path naechste_karte = kartenordner_von(naechste, liste->kartenordner);
    for (std::size_t i = 0; i < dateien.size();) {
      const fs::path karte = std::move(naechste_karte);
      std::vector<fs::path> gruppe;
      for (;;) {
        gruppe.push_back(std::move(naechste));
        if (++i == dateien.size()) break;
        naechste = dateien.pfad(i);
        naechste_karte = kartenordner_von(naechste, liste->kartenordner);
        if (naechste_karte != karte || (karte.empty() && gruppe.size() == lose_hoechstens)) break;
      }
      namen_.clear();
      auto ok = karte.empty() ? lose(gruppe) : kartenordner(karte, std::move(gruppe));
      if (!ok) return std::unexpected(ok.error());
      if (e_.abgebrochen) return e_;
    }
    return e_;
  }

 private:
  // Files outside any card folder, one after the other.
  std::expected<void, std::string> lose(const std::vector<fs::path>& gruppe) {
    for (const fs::path& relativ : gruppe) {
      auto a = datei(relativ);
      if (!a) return std::unexpected(a.error());
      if (*a == Ausgang::Abgebrochen) {
        e_.unfertig = fmt::format("{} is not on {} yet", mhl_pfad(relativ), bezeichnung());
        return {};
      }
    }
    return {};
  }

  // A card folder goes to the backup whole or not at all: when what it
  // lacks there doesn't fit in the free space, none of it is copied.
  std::expected<void, std::string> kartenordner(const fs::path& karte, std::vector<fs::path> gruppe) {
    const std::string ordnername = eigener_name(karte).native();
    std::stable_sort(gruppe.begin(), gruppe.end(), [&](const fs::path& a, const fs::path& b) {
      return rang(a.lexically_relative(karte), ordnername) < rang(b.lexically_relative(karte), ordnername);
    });
    const std::string name = utf8_ersetzt(ordnername);
    if (auto zu_gross = passt_nicht(gruppe)) {
      e_.passt_nicht.push_back(fmt::format("{} doesn't fit on {} \u2013 {}", name, bezeichnung(), *zu_gross));
      return {};
    }
    bool wartet = false;
    for (const fs::path& relativ : gruppe) {
      const bool kartendatei = rang(relativ.lexically_relative(karte), ordnername) == Rang::Kartendatei;
      // The documents wait for every file of the card.
      if (!kartendatei && wartet) {
        if (fehlt(sicherung_ / relativ)) ++e_.wartend;
        continue;
      }
      auto a = datei(relativ);
      if (!a)
        return std::unexpected(fmt::format("{} on {} is unfinished: {}", name, bezeichnung(), a.error()));
      if (*a == Ausgang::Wartet && kartendatei) wartet = true;
      // Stopped before a copy: the backup lacks at least that file, so the
      // card folder is named whether or not the pass had begun it.
      if (*a == Ausgang::Abgebrochen) {
        e_.unfertig = dfs_.existiert(sicherung_ / karte) ? fmt::format("{} on {} is unfinished", name, bezeichnung())
                                                         : fmt::format("{} is not on {} yet", name, bezeichnung());
        return {};
      }
    }
    return {};
  }

  // "{needed} needed, {free} free" when the files of `gruppe` missing on the
  // backup need more room than it has; a drive that can't tell passes.
  std::optional<std::string> passt_nicht(const std::vector<fs::path>& gruppe) {
    std::vector<std::uint64_t> groessen;
    for (const fs::path& relativ : gruppe) {
      if (!fehlt(sicherung_ / relativ)) continue;
      auto st = dfs_.status(quelle_ / relativ);
      if (st && st->art == fs::file_type::regular) groessen.push_back(st->groesse);
    }
    if (groessen.empty()) return std::nullopt;
    auto platz = platz_messen(sicherung_, dfs_);
    if (!platz) return std::nullopt;
    std::uint64_t bedarf = 0;
    for (auto g : groessen) bedarf += belegter_platz(g, platz->block);
    if (bedarf <= platz->frei) return std::nullopt;
    return fmt::format("{} needed, {} free", groesse_text(bedarf), groesse_text(platz->frei));
  }

  bool fehlt(const fs::path& ziel) { return !dfs_.existiert(ziel); }

  // The size of the regular file `ziel` leads to, if it is one.
  std::optional<std::uint64_t> zielgroesse(const fs::path& ziel) {
    auto st = dfs_.ziel_status(ziel);
    if (!st || st->art != fs::file_type::regular) return std::nullopt;
    return st->groesse;
  }

  // The names of the backup's folder `ordner` as it lists them, read once
  // per card folder (or run of loose files); none when it can't be listed.
  const std::set<std::string>* gelistet(const fs::path& ordner) {
    if (auto it = namen_.find(ordner); it != namen_.end()) return &it->second;
    auto eintraege = dfs_.eintraege(ordner);
    if (!eintraege) return nullptr;
    auto& namen = namen_[ordner];
    for (auto& e : *eintraege) namen.insert(std::move(e.name));
    return &namen;
  }

  // Where the backup answers a name of `relativ` (a folder above it or the
  // file) with an entry of another spelling, as a drive that ignores case
  // does: that entry's path, "/" between components. Names it lacks and
  // names it lists as they are give none.
  std::optional<std::string> anders_benannt(const fs::path& relativ) {
    fs::path ordner = sicherung_, teil_pfad;
    for (const auto& teil : relativ) {
      const std::set<std::string>* namen = gelistet(ordner);
      if (!namen) return std::nullopt;
      if (!namen->contains(teil.native())) {
        if (!dfs_.existiert(ordner / teil)) return std::nullopt;
        // Made since the folder was listed, by another than this pass: listed again.
        namen_.erase(ordner);
        namen = gelistet(ordner);
        if (!namen) return std::nullopt;
        if (namen->contains(teil.native())) {
          ordner /= teil;
          teil_pfad /= teil;
          continue;
        }
        const std::string exfat = exfat_gross(teil.native()), gross = zeichenweise_gross(teil.native());
        auto anders = std::ranges::find_if(*namen, [&](const std::string& n) {
          return exfat_gross(n) == exfat || zeichenweise_gross(n) == gross;
        });
        if (anders == namen->end()) return std::nullopt;
        return mhl_pfad(teil_pfad / *anders);
      }
      ordner /= teil;
      teil_pfad /= teil;
    }
    return std::nullopt;
  }

  // A file copied: its names are listed from now on where their folders' lists are kept.
  void benannt(const fs::path& relativ) {
    fs::path ordner = sicherung_;
    for (const auto& teil : relativ) {
      if (auto it = namen_.find(ordner); it != namen_.end()) it->second.insert(teil.native());
      ordner /= teil;
    }
  }

  std::expected<Ausgang, std::string> datei(const fs::path& relativ) {
    const fs::path quelldatei = quelle_ / relativ;
    const fs::path ziel = sicherung_ / relativ;
    auto quellstatus = dfs_.status(quelldatei);
    if (!quellstatus || quellstatus->art != fs::file_type::regular) return Ausgang::Uebergangen;
    const std::uint64_t groesse = quellstatus->groesse;

    // A name the backup can't store, or one it takes for another file's, is
    // a conflict of its own: nothing is copied there, nor called in sync.
    if (exfat_)
      if (auto falsch = exfat_unspeicherbar({relativ})) {
        e_.namen.push_back(
            fmt::format("{} \u2013 {} can't store the name, which holds {}", zeichen_anzeigen(mhl_pfad(relativ)),
                        bezeichnung(), falsch->second));
        return Ausgang::Erledigt;
      }
    if (auto anders = anders_benannt(relativ)) {
      e_.namen.push_back(fmt::format("{} \u2013 one name with {} on {}, which ignores the case of names",
                                     zeichen_anzeigen(mhl_pfad(relativ)), zeichen_anzeigen(*anders),
                                     bezeichnung()));
      return Ausgang::Erledigt;
    }

    if (auto da = zielgroesse(ziel)) {
      vergleichen(relativ, groesse, *da, e_);
      return Ausgang::Erledigt;
    }
    if (dfs_.existiert(ziel)) {
      // Something that isn't a readable file (a folder, a link) holds the name.
      e_.konflikte.push_back(mhl_pfad(relativ));
      return Ausgang::Erledigt;
    }
    auto alter = jetzt_ - std::chrono::file_clock::to_sys(quellstatus->geaendert);
    if (alter >= decltype(alter)::zero() && alter < abgleich_wartezeit) {
      ++e_.wartend;
      return Ausgang::Wartet;
    }
    if (abbrechen_ && abbrechen_()) {
      e_.abgebrochen = true;
      return Ausgang::Abgebrochen;
    }
    auto ausgang = datei_verifiziert_kopieren(quelldatei, ziel, dfs_);
    if (!ausgang) return std::unexpected(ausgang.error());
    if (*ausgang == Kopierausgang::ZielErschienen) {
      auto neu = zielgroesse(ziel);
      if (!neu || *neu != groesse) e_.konflikte.push_back(mhl_pfad(relativ));
      return Ausgang::Erledigt;
    }
    benannt(relativ);
    ++e_.kopiert;
    e_.bytes += groesse;
    return Ausgang::Erledigt;
  }

  const std::string& bezeichnung() {
    if (bezeichnung_.empty()) bezeichnung_ = laufwerk_bezeichnung(sicherung_, u_.lw());
    return bezeichnung_;
  }

  const fs::path& quelle_;
  const fs::path& sicherung_;
  const Umgebung& u_;
  Dateisystem& dfs_;
  const std::chrono::system_clock::time_point jetzt_;
  const AbgleichAbbrechen& abbrechen_;
  Abgleichergebnis e_;
  std::string bezeichnung_;
  bool exfat_ = false;  // the backup is exFAT: names it can't store are conflicts
  std::map<fs::path, std::set<std::string>> namen_;  // the folders listed for the current group
};

}  // namespace

std::expected<Abgleichergebnis, std::string> sicherung_abgleichen(const fs::path& quelle, const fs::path& sicherung,
                                                                  const Umgebung& u,
                                                                  const AbgleichAbbrechen& abbrechen) {
  return Pass(quelle, sicherung, u, abbrechen).laufen();
}

}  // namespace ovrel
