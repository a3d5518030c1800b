/*
 * Builds the texts a finished card shows from `ErgebnisDaten`: its tile state and " · "-joined
 * message, the notification's word and reason, the card-log warning, and the text of a failed copy
 * whose card or destination went away. `karten_ergebnis` first picks the state from the backup
 * count, then lets a read-back from a cache, a missing ASC MHL or files left out of it turn the
 * state to warn. It then puts the reasons for copying again ahead of the message and the ASC MHL
 * notes after it. `eintrag_warnung` gives the same warnings, the gravest first. Every function
 * depends only on its arguments.
 */
#include "karte/karten_ergebnis.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/anzahl_text.h"
#include "base/groesse_text.h"
#include "karte/karte_melden.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

// The separator goes only between items: an empty list gives an empty string, a single item comes
// back alone.
std::string verbinden(const std::vector<std::string>& teile, std::string_view trenner) {
  std::string aus;
  for (std::size_t i = 0; i < teile.size(); ++i) {
    if (i) aus += trenner;
    aus += teile[i];
  }
  return aus;
}

// Up to three of `namen`, and " (+{n} more)" for the rest.
std::string erste_namen(const std::vector<std::string>& namen) {
  // Five names give the first three and " (+2 more)"; two names give both and no suffix.
  const std::size_t zeigen = std::min<std::size_t>(3, namen.size());
  std::vector<std::string> erste(namen.begin(), namen.begin() + static_cast<std::ptrdiff_t>(zeigen));
  std::string mehr = namen.size() > zeigen ? fmt::format(" (+{} more)", namen.size() - zeigen) : "";
  return verbinden(erste, ", ") + mehr;
}

}  // namespace

namespace {

std::string_view wieder(bool verifiziert) { return verifiziert ? "Saved again" : "Copied again"; }

}  // namespace

std::string nachsichern_grund(const std::vector<std::string>& ordner, bool verifiziert) {
  return fmt::format("{}: a drive check found {} changed since it was saved", wieder(verifiziert),
                     verbinden(ordner, ", "));
}

std::string ungeprueft_grund(const std::vector<std::string>& laeufe, bool verifiziert) {
  // "was" only for exactly one run, "were" for any other count.
  return fmt::format("{}: {} {} copied before, but not verified on the medium", wieder(verifiziert),
                     verbinden(laeufe, ", "), laeufe.size() == 1 ? "was" : "were");
}

std::string karten_titel(std::string_view name, std::uint32_t card_no, bool ordner) {
  if (ordner) return std::string(name);
  // The card number is padded to two digits: card 7 reads "Card 07".
  return fmt::format("{} \u00b7 Card {:02}", name, card_no);
}

KartenErgebnis karten_ergebnis(const ErgebnisDaten& d) {
  KartenErgebnis e;
  std::string text;
  // `backups` counts the drives besides the main one, so two backups give "verified on all 3
  // drives".
  if (d.backups == 0) {
    e.zustand = Kachelzustand::single;
    text = "saved \u2013 no backup";
  } else if (d.backups == 1) {
    e.zustand = Kachelzustand::done;
    text = "verified on both drives";
  } else {
    e.zustand = Kachelzustand::done;
    text = fmt::format("verified on all {} drives", d.backups + 1);
  }
  // Why and what makes the drive verifiable the tile's tooltip, the
  // certificate and the README say; the tile itself says what is so.
  if (!d.aus_cache.empty()) {
    // Whatever the backup count, a copy read back from a cache replaces the text and makes the
    // state warn.
    e.zustand = Kachelzustand::warn;
    text = fmt::format("copied, but not verified on the medium of {}", verbinden(d.aus_cache, ", "));
  }
  e.meldung = fmt::format("{} \u00b7 {} \u00b7 {}", anzahl_text(d.dateien, "file"), groesse_text(d.bytes), text);
  // The missing-ASC MHL and left-out notes are appended after the file count, size and text, and
  // each makes the state warn.
  if (!d.probleme.empty()) {
    e.zustand = Kachelzustand::warn;
    e.meldung = fmt::format("{} \u00b7 ASC MHL / certificate missing \u2013 {}", e.meldung,
                            verbinden(d.probleme, " \u00b7 "));
  }
  if (!d.ausgelassen.empty()) {
    e.zustand = Kachelzustand::warn;
    e.meldung = fmt::format("{} \u00b7 left out of the ASC MHL, listed in the certificate: {}", e.meldung,
                            erste_namen(d.ausgelassen));
  }
  // The word and the reason say what is so, the gravest first: not verified
  // on the medium, then a missing ASC MHL, then files the ASC MHL lacks.
  if (!d.aus_cache.empty()) {
    e.wort = "copied \u2013 not verified on the medium";
    e.grund = kachelgrund::cache;
  } else if (d.probleme.empty() && !d.ausgelassen.empty()) {
    e.wort = fmt::format("verified \u2013 {} not in the ASC MHL", anzahl_text(d.ausgelassen.size(), "file"));
    e.grund = kachelgrund::ausgelassen;
  } else {
    e.wort = std::string(ergebnis_wort(e.zustand));
  }
  // Each later prefix goes in front of the earlier ones, so the message finally reads: `vorweg`,
  // the drive-check reason, the unverified-runs reason, "New clips only …", then the rest.
  if (!d.fortgesetzt.empty())
    e.meldung = fmt::format("New clips only (continues {}) \u00b7 {}", verbinden(d.fortgesetzt, ", "), e.meldung);
  // A copy not verified on its medium is not saved again: it is copied again.
  const bool verifiziert = d.aus_cache.empty();
  if (!d.ungeprueft.empty())
    e.meldung = fmt::format("{} \u00b7 {}", ungeprueft_grund(d.ungeprueft, verifiziert), e.meldung);
  if (!d.nachgesichert.empty())
    e.meldung = fmt::format("{} \u00b7 {}", nachsichern_grund(d.nachgesichert, verifiziert), e.meldung);
  if (!d.vorweg.empty()) e.meldung = fmt::format("{} \u00b7 {}", d.vorweg, e.meldung);
  // The ASC MHL comparison and the count of files the old ASC MHL lacked always come last.
  if (d.mhl_verglichen) e.meldung += " \u00b7 matches its ASC MHL";
  if (d.extra > 0) e.meldung += fmt::format(" \u00b7 {} in the old ASC MHL", anzahl_text(d.extra, "file wasn't", "files weren't"));
  return e;
}

std::string eintrag_warnung(const ErgebnisDaten& d) {
  std::vector<std::string> teile;
  if (!d.probleme.empty())
    teile.push_back(fmt::format("ASC MHL / certificate missing \u2013 {}", verbinden(d.probleme, " \u00b7 ")));
  if (!d.ausgelassen.empty()) teile.push_back(fmt::format("not in the ASC MHL: {}", erste_namen(d.ausgelassen)));
  // A cache read-back leads with `nicht_auf_medium_anfang` and the drives, and the other warnings
  // follow without "verified –".
  if (!d.aus_cache.empty()) {
    std::string anfang = fmt::format("{} of {}", nicht_auf_medium_anfang, verbinden(d.aus_cache, ", "));
    return teile.empty() ? anfang : fmt::format("{} \u00b7 {}", anfang, verbinden(teile, " \u00b7 "));
  }
  // No problems, left-out files or cache reads give an empty warning.
  if (teile.empty()) return {};
  return fmt::format("verified \u2013 {}", verbinden(teile, " \u00b7 "));
}

std::string weg_meldung(std::string_view weg, std::string_view fehler, std::string_view ordner) {
  // No failure, or a `weg` that already begins with it, gives `weg` alone.
  if (fehler.empty() || weg.starts_with(fehler)) return std::string(weg);
  std::string grund(fehler);
  // "… to {folder}: …" says again what `weg` names: the folder goes, its word with it.
  for (std::string_view wort : {" to ", " on ", " from ", " in "}) {
    // An empty `ordner` removes nothing.
    if (ordner.empty()) break;
    const std::string teil = std::string(wort) + std::string(ordner) + ":";
    for (std::size_t stelle; (stelle = grund.find(teil)) != std::string::npos;)
      grund.erase(stelle, teil.size() - 1);
  }
  return fmt::format("{} ({})", weg, grund);
}

std::string_view ergebnis_wort(Kachelzustand zustand) {
  if (zustand == Kachelzustand::warn) return "verified \u2013 ASC MHL missing";
  if (zustand == Kachelzustand::single) return "saved \u2013 no backup";
  return "verified";
}

}  // namespace ovrel
