/*
 * Derives a card's standing from its card-log entry, and keeps the drive checks' findings in that
 * entry per folder and drive. kartenstand decides first from the run's status, then from
 * befunde_von, which merges the entry's own findings with one an older version wrote as its
 * warning. befund_setzen and befund_aufheben work on a copy of the entry: they first turn that old
 * warning into a real finding, and write back only when the copy differs. Folders compare as
 * lexically normal paths, and checks are ordered by the instant they began (frueher_geprueft).
 */
#include "log/kartenstand.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "base/anzahl_text.h"
#include "log/jetzt_text.h"
#include "log/log_datei.h"
#include "platform/laufwerke.h"

namespace ovrel {
namespace {

// How a finding of files that couldn't be read, and of nothing else, begins.
constexpr std::string_view unlesbar_befund_anfang = "Couldn't be read back";

// A trailing separator leaves "/Vol/A/" with an empty filename; dropping it makes it equal to
// "/Vol/A", while a root such as "/" stays as it is.
std::filesystem::path normal(std::string_view pfad) {
  std::filesystem::path p = std::filesystem::path(pfad).lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

bool gleicher_ordner(std::string_view a, std::string_view b) {
  // An empty path matches nothing, so a finding or copy without a folder is never taken for
  // another's.
  return !a.empty() && !b.empty() && normal(a) == normal(b);
}

// "1,234 files changed" → 1234 at the front of `text`, which moves past it.
std::optional<std::uint64_t> zahl_vorne(std::string_view& text) {
  std::uint64_t n = 0;
  bool ziffer = false;
  // A comma counts only after a digit: "1,234 files" gives 1234, and text that starts with a comma
  // gives none.
  while (!text.empty() && ((text.front() >= '0' && text.front() <= '9') || (ziffer && text.front() == ','))) {
    if (text.front() != ',') {
      n = n * 10 + static_cast<std::uint64_t>(text.front() - '0');
      ziffer = true;
    }
    text.remove_prefix(1);
  }
  if (!ziffer) return std::nullopt;
  return n;
}

// The finding an older version wrote as the entry's warning: "Changed since
// it was saved – the drive check found {…} in {folder}".
std::optional<Befund> alter_befund(const Entry& e) {
  if (e.status.art != Kartenstatus::Art::Verifiziert || !e.warnung.starts_with(pruefbefund_anfang)) return std::nullopt;
  Befund b;
  std::string_view rest(e.warnung);
  constexpr std::string_view gefunden = " found ";
  constexpr std::string_view in = " in ";
  if (auto stelle = rest.find(gefunden); stelle != std::string_view::npos) {
    rest.remove_prefix(stelle + gefunden.size());
    if (auto ende = rest.find(in); ende != std::string_view::npos) {
      std::string_view befund = rest.substr(0, ende);
      b.ordner = std::string(rest.substr(ende + in.size()));
      while (!befund.empty()) {
        auto n = zahl_vorne(befund);
        if (!n) break;
        // "file" and "files" hold neither letter, so the first 'c' or 'm' after the number starts
        // the count's word. "2 files changed and 1 file missing" sets geaendert to 2; the part
        // after " and " then sets fehlend to 1.
        const auto wort = befund.find_first_of("cm");
        if (wort == std::string_view::npos) break;
        (befund.substr(wort).starts_with("changed") ? b.geaendert : b.fehlend) = *n;
        const auto weiter = befund.find(" and ");
        befund = weiter == std::string_view::npos ? std::string_view{} : befund.substr(weiter + 5);
      }
    }
  }
  // Said in the entry's own words where it names the folder.
  if (auto eigen = ordner_des_eintrags(e, b.ordner)) b.ordner = *eigen;
  // A text that names no count still says something was found.
  if (b.geaendert == 0 && b.fehlend == 0) b.geaendert = 1;
  return b;
}

// The warning that is the run's own: not an older version's finding.
std::string eigene_warnung(const Entry& e) {
  // Uses the same test as alter_befund, so exactly the warning that is read as a finding is left
  // out here and shown as that finding instead.
  if (e.status.art == Kartenstatus::Art::Verifiziert && e.warnung.starts_with(pruefbefund_anfang)) return {};
  return e.warnung;
}

// An older version's finding becomes one of the entry's own findings.
void alten_befund_uebernehmen(Entry& e) {
  auto alt = alter_befund(e);
  if (!alt) return;
  // The warning goes even when a finding of that folder already exists; the entry's own finding
  // then stands over the older text.
  e.warnung.clear();
  if (std::ranges::none_of(e.befunde, [&](const Befund& b) { return gleicher_ordner(b.ordner, alt->ordner); }))
    e.befunde.push_back(std::move(*alt));
}

}  // namespace

std::vector<Befund> befunde_von(const Entry& e) {
  std::vector<Befund> aus;
  // Unless the run is verified, no finding counts, whatever befunde holds.
  if (e.status.art != Kartenstatus::Art::Verifiziert) return aus;
  aus = e.befunde;
  if (auto alt = alter_befund(e);
      alt && std::ranges::none_of(aus, [&](const Befund& b) { return gleicher_ordner(b.ordner, alt->ordner); }))
    aus.push_back(std::move(*alt));
  // The arguments are swapped so the latest check comes first; a stable sort keeps the entry's
  // order among findings that tie.
  std::ranges::stable_sort(aus, [](const Befund& a, const Befund& b) { return frueher_geprueft(b, a); });
  return aus;
}

Pruefbeginn pruefbeginn(std::chrono::system_clock::time_point zeit) {
  Pruefbeginn p{zeit_text(zeit), std::nullopt};
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch()).count();
  // An instant before 1970 gives negative nanoseconds, which the unsigned field can't hold, so ns
  // stays empty and that check is ordered by its text.
  if (ns >= 0) p.ns = static_cast<std::uint64_t>(ns);
  return p;
}

bool frueher_geprueft(const Befund& a, const Befund& b) {
  if (a.geprueft_ns && b.geprueft_ns) return *a.geprueft_ns < *b.geprueft_ns;
  // The fixed-width "%Y-%m-%d %H:%M:%S" text sorts in the order of local time.
  return a.geprueft < b.geprueft;
}

std::string befund_text(const Befund& b) {
  std::vector<std::string> teile;
  if (b.geaendert > 0) teile.push_back(anzahl_text(b.geaendert, "file changed", "files changed"));
  if (b.fehlend > 0) teile.push_back(anzahl_text(b.fehlend, "file missing", "files missing"));
  if (b.unlesbar > 0)
    teile.push_back(anzahl_text(b.unlesbar, "file that couldn't be read", "files that couldn't be read"));
  std::string befund;
  for (std::size_t i = 0; i < teile.size(); ++i)
    befund += (i == 0 ? "" : i + 1 == teile.size() ? " and " : ", ") + teile[i];
  if (befund.empty()) befund = "files changed or missing";
  const std::string_view anfang =
      b.geaendert == 0 && b.fehlend == 0 && b.unlesbar > 0 ? unlesbar_befund_anfang : pruefbefund_anfang;
  return fmt::format("{} \u2013 the drive check found {} in {}", anfang, befund,
                     b.ordner.empty() ? std::string("one of its card folders") : b.ordner);
}

Kartenstand kartenstand(const Entry& e) {
  Kartenstand s;
  // An entry read only in part overrides any status, a verified one included.
  if (e.teils_gelesen) {
    s.art = Kartenstand::Art::TeilsGelesen;
    s.text = teils_gelesen_text;
    return s;
  }
  switch (e.status.art) {
    case Kartenstatus::Art::Laeuft:
      s.art = Kartenstand::Art::Laeuft;
      s.text = "Running";
      return s;
    case Kartenstatus::Art::Fehler:
      // Only the exact interruption message counts as Unterbrochen; the text begins "Error: "
      // either way.
      s.art = e.status.meldung == unterbrochen_meldung ? Kartenstand::Art::Unterbrochen : Kartenstand::Art::Fehler;
      s.text = "Error: " + e.status.meldung;
      return s;
    case Kartenstatus::Art::Verifiziert: break;
  }
  s.hinweis = eigene_warnung(e);
  s.befunde = befunde_von(e);
  if (!s.befunde.empty()) {
    s.art = Kartenstand::Art::Beanstandet;
    // Findings are joined newest first with " · ", and the run's own warning comes last.
    for (const Befund& b : s.befunde) s.text += (s.text.empty() ? "" : " \u00b7 ") + befund_text(b);
    if (!s.hinweis.empty()) s.text += " \u00b7 " + s.hinweis;
    return s;
  }
  // A warning that begins with nicht_auf_medium_anfang marks a copy not verified on its medium.
  // Any other warning keeps Verifiziert, but its text takes the place of "Saved and verified".
  s.art = s.hinweis.starts_with(nicht_auf_medium_anfang) ? Kartenstand::Art::NichtAufMedium
                                                          : Kartenstand::Art::Verifiziert;
  s.text = !s.hinweis.empty()          ? s.hinweis
           : sicherungen_von(e).empty() ? "Saved and verified \u2013 no backup"
                                        : "Saved and verified";
  return s;
}

std::string_view kartenstand_name(Kartenstand::Art art) {
  switch (art) {
    case Kartenstand::Art::Laeuft: return "laeuft";
    case Kartenstand::Art::Verifiziert: return "verifiziert";
    case Kartenstand::Art::NichtAufMedium: return "nicht_auf_medium";
    case Kartenstand::Art::Beanstandet: return "beanstandet";
    case Kartenstand::Art::Unterbrochen: return "unterbrochen";
    case Kartenstand::Art::Fehler: return "fehler";
    case Kartenstand::Art::TeilsGelesen: return "teils_gelesen";
  }
  // Reached only for a value outside the enumerators.
  return "fehler";
}

std::optional<std::string> ordner_des_eintrags(const Entry& e, std::string_view ordner) {
  // Returns the entry's own spelling: asking for "/Vol/A" gives "/Vol/A/" when dest_a holds that.
  if (gleicher_ordner(e.dest_a, ordner)) return e.dest_a;
  for (const std::string& s : sicherungen_von(e))
    if (gleicher_ordner(s, ordner)) return s;
  return std::nullopt;
}

Kopienlaufwerk kopien_laufwerk(const Entry& e, std::string_view ordner, std::string_view gelesen) {
  auto genannt =
      std::ranges::find_if(e.laufwerke, [&](const auto& eintrag) { return gleicher_ordner(eintrag.first, ordner); });
  if (genannt == e.laufwerke.end()) return Kopienlaufwerk::Ungenannt;
  // A drive that can't be told apart gives Ungewiss before any comparison, so equal names alone
  // never yield Dieses.
  if (!laufwerk_unterscheidbar(genannt->second) || !laufwerk_unterscheidbar(gelesen)) return Kopienlaufwerk::Ungewiss;
  return genannt->second == gelesen ? Kopienlaufwerk::Dieses : Kopienlaufwerk::Anderes;
}

bool befund_setzen(Entry& e, const Befund& b) {
  if (e.status.art != Kartenstatus::Art::Verifiziert) return false;
  // Ungenannt and Ungewiss still set the finding; only a copy known to be on another drive is left
  // alone.
  if (kopien_laufwerk(e, b.ordner, b.laufwerk) == Kopienlaufwerk::Anderes) return false;
  // Works on a copy, so that a return because a later check stands leaves e as it was, the older
  // version's warning included.
  Entry neu = e;
  alten_befund_uebernehmen(neu);
  // The finding of this folder on this drive, else one that names no drive.
  auto da = std::ranges::find_if(neu.befunde, [&](const Befund& x) {
    return gleicher_ordner(x.ordner, b.ordner) && x.laufwerk == b.laufwerk;
  });
  // A finding that names no drive, such as one turned from an older version's warning, is replaced
  // by this one of the same folder.
  if (da == neu.befunde.end())
    da = std::ranges::find_if(
        neu.befunde, [&](const Befund& x) { return gleicher_ordner(x.ordner, b.ordner) && x.laufwerk.empty(); });
  if (da == neu.befunde.end()) {
    neu.befunde.push_back(b);
  } else {
    // frueher_geprueft is false for equal instants, so a check that began at the same moment
    // replaces the finding.
    if (frueher_geprueft(b, *da)) return false;  // a later check's finding stands
    *da = b;
  }
  // Whole entries are compared: setting the same finding again reports no change.
  if (neu == e) return false;
  e = std::move(neu);
  return true;
}

bool befund_aufheben(Entry& e, std::string_view ordner, std::string_view laufwerk, const Pruefbeginn& beginn) {
  if (e.status.art != Kartenstatus::Art::Verifiziert) return false;
  // A drive that can't be told apart may be another one than the copy's.
  if (!laufwerk.empty() && !laufwerk_unterscheidbar(laufwerk)) return false;
  const Kopienlaufwerk bezug = kopien_laufwerk(e, ordner, laufwerk);
  if (bezug == Kopienlaufwerk::Anderes || bezug == Kopienlaufwerk::Ungewiss) return false;
  Entry neu = e;
  alten_befund_uebernehmen(neu);
  Befund sauber;
  sauber.geprueft = beginn.text;
  sauber.geprueft_ns = beginn.ns;
  // On the copy's own drive, a finding of a check that couldn't tell its
  // drive apart was of this copy or of none of this entry's.
  const auto dieses = [&](const Befund& b) {
    return b.laufwerk.empty() || b.laufwerk == laufwerk ||
           (bezug == Kopienlaufwerk::Dieses && !laufwerk_unterscheidbar(b.laufwerk));
  };
  std::erase_if(neu.befunde, [&](const Befund& b) {
    // A finding goes unless this clean check began before it; one from the same instant goes as
    // well.
    return gleicher_ordner(b.ordner, ordner) && dieses(b) && !frueher_geprueft(sauber, b);
  });
  if (neu == e) return false;
  e = std::move(neu);
  return true;
}

}  // namespace ovrel
