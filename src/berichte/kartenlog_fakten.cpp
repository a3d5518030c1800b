/*
 * Builds the summary texts of the card-log page from entries in report order. `karten_zahlen`
 * sorts each card by its Kartenstand; `fakten_block` and `schluss_text` both use it. The copy
 * count and the method line look only at the verified cards and at the checksum types each entry
 * carries, while footage and the operator line add up clip durations of every entry.
 */
#include "berichte/kartenlog_fakten.h"

#include <algorithm>
#include <bitset>
#include <utility>

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/groesse_text.h"
#include "base/html_escape.h"
#include "base/xml_zeichen.h"
#include "berichte/bericht_daten.h"
#include "berichte/dauer_text.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "offload/pruefsumme.h"

namespace ovrel {
namespace {

using Arten = std::bitset<alle_pruefsummen.size()>;

// A set SHA-256 flag sets the same bit as a listed SHA-256 checksum, so the two count as one type.
Arten arten_von(const Entry& e) {
  Arten arten;
  for (Pruefsumme p : e.pruefsummen) arten.set(static_cast<std::size_t>(p));
  if (e.sha256) arten.set(static_cast<std::size_t>(Pruefsumme::Sha256));
  return arten;
}

}  // namespace

std::string kopien_text(const std::vector<const Entry*>& reihe, bool keine_verifiziert) {
  // With no verified cards, the flag decides: 0× when there were cards but none verified, 1× for a
  // page with no cards at all.
  if (reihe.empty()) return keine_verifiziert ? "0\u00d7" : "1\u00d7";
  std::size_t wenigste = SIZE_MAX, meiste = 0;
  for (const Entry* e : reihe) {
    // The main drive plus each backup: an entry with two backups counts 3.
    std::size_t kopien = 1 + sicherungen_von(*e).size();
    wenigste = std::min(wenigste, kopien);
    meiste = std::max(meiste, kopien);
  }
  if (wenigste == meiste) return fmt::format("{}\u00d7", wenigste);
  // Cards with one and three backups give "2–4×"; equal counts give "3×".
  return fmt::format("{}\u2013{}\u00d7", wenigste, meiste);
}

std::string verfahren_text(const std::vector<const Entry*>& reihe) {
  Arten alle;
  for (const Entry* e : reihe) alle |= arten_von(*e);
  // xxHash alone is named when no entry has another type.
  if (alle.none()) return "xxHash";
  // The prefix is "xxHash + " only when every entry has exactly the same set; if one has MD5 and
  // another has none, it becomes "xxHash, some + MD5".
  bool ueberall = std::all_of(reihe.begin(), reihe.end(), [&](const Entry* e) { return arten_von(*e) == alle; });
  std::string aus = ueberall ? "xxHash + " : "xxHash, some + ";
  bool erstes = true;
  // Names follow the order of `alle_pruefsummen`, not the order in which entries hold them.
  for (Pruefsumme p : alle_pruefsummen) {
    if (!alle.test(static_cast<std::size_t>(p))) continue;
    if (!erstes) aus += ", ";
    aus += pruefsumme_anzeigename(p);
    erstes = false;
  }
  return aus;
}

// Each card falls in exactly one count, with a failed and an interrupted copy both counted as
// failed, so the counts add up to `alle`.
KartenZahlen karten_zahlen(const std::vector<const Entry*>& reihe) {
  KartenZahlen z;
  z.alle = reihe.size();
  for (const Entry* e : reihe) {
    switch (kartenstand(*e).art) {
      case Kartenstand::Art::Verifiziert: ++z.gesichert; break;
      case Kartenstand::Art::Beanstandet: ++z.veraendert; break;
      case Kartenstand::Art::NichtAufMedium: ++z.nicht_auf_medium; break;
      case Kartenstand::Art::Fehler:
      case Kartenstand::Art::Unterbrochen: ++z.gescheitert; break;
      case Kartenstand::Art::Laeuft: ++z.laufend; break;
      case Kartenstand::Art::TeilsGelesen: ++z.teils_gelesen; break;
    }
  }
  return z;
}

std::string fakten_block(const std::vector<const Entry*>& reihe) {
  // Saved are the cards whose every copy was verified on its medium: not a
  // failed card, not one read back from a cache, not one a drive check found
  // changed. Their data and copies alone are counted; the cards copied but
  // not verified on the medium and those found changed are counted apart.
  std::vector<const Entry*> verifizierte;
  std::uint64_t bytes = 0;
  double footage = 0;
  // Only verified cards add to the data size, but the footage counts every card's clips, whatever
  // their state.
  for (const Entry* e : reihe) {
    if (kopien_verifiziert(*e)) {
      verifizierte.push_back(e);
      bytes += e->bytes;
    }
    footage += clips_dauer(*e);
  }
  const KartenZahlen z = karten_zahlen(reihe);
  std::string andere;
  if (z.nicht_auf_medium > 0)
    andere += fmt::format("  <div><b>{}</b>not verified on the medium</div>\n", z.nicht_auf_medium);
  if (z.veraendert > 0) andere += fmt::format("  <div><b>{}</b>changed since saved</div>\n", z.veraendert);
  // The footage fact is left empty when there are no clip durations.
  std::string footage_fakt = footage > 0 ? fmt::format("<div><b>{}</b>footage</div>", dauer_text(footage)) : "";
  return fmt::format(
      "<div class=facts>\n"
      "  <div><b>{} / {}</b>cards saved</div>\n"
      "  <div><b>{}</b>data</div>\n"
      "  <div><b>{}</b>verified ({})</div>\n"
      "{}"
      "  {}\n"
      "</div>",
      z.gesichert, z.alle, groesse_text(bytes), kopien_text(verifizierte, !reihe.empty()), verfahren_text(reihe),
      andere, footage_fakt);
}

std::string schluss_text(const std::vector<const Entry*>& reihe) {
  const KartenZahlen z = karten_zahlen(reihe);
  // An empty list also takes this branch, since zero saved equals zero cards.
  if (z.gesichert == z.alle)
    return "Every file was copied to all selected drives, then read back from each drive and compared with the card "
           "by checksum.";
  std::vector<std::string> saetze;
  // "the card saved", "the 2 cards saved".
  if (z.gesichert > 0)
    saetze.push_back(fmt::format("Every file of the {} saved was copied to all selected drives, then read back from "
                                 "each drive and compared with the card by checksum.",
                                 z.gesichert == 1 ? std::string("card") : anzahl_text(z.gesichert, "card")));
  if (z.nicht_auf_medium > 0)
    saetze.push_back(fmt::format("{} copied, but not verified on the medium: read back through a cache, not from the "
                                 "drive itself.",
                                 anzahl_text(z.nicht_auf_medium, "card was", "cards were")));
  if (z.veraendert > 0)
    saetze.push_back(fmt::format("A drive check found a copy of {} changed or missing since it was saved.",
                                 anzahl_text(z.veraendert, "card")));
  if (z.gescheitert > 0)
    saetze.push_back(fmt::format("{} no verified copy: the copy failed or was cut off.",
                                 anzahl_text(z.gescheitert, "card has", "cards have")));
  if (z.teils_gelesen > 0)
    saetze.push_back(fmt::format("The card log entry of {} couldn't be read whole: it counts as saved only once the "
                                 "card is inserted again and saved.",
                                 anzahl_text(z.teils_gelesen, "card")));
  if (z.laufend > 0)
    saetze.push_back(fmt::format("{} still being copied.", anzahl_text(z.laufend, "card is", "cards are")));
  // The sentences are joined by single spaces, in the fixed order saved, not verified, changed,
  // failed, partly read, running.
  std::string aus;
  for (const auto& satz : saetze) {
    if (!aus.empty()) aus += ' ';
    aus += satz;
  }
  return aus;
}

// Sums clip time per operator in the order of each operator's first card, comparing names exactly;
// cards without clips are skipped, and with none left the result is empty.
std::string kameraleute_zeile(const std::vector<const Entry*>& reihe) {
  std::vector<std::pair<std::string, double>> summen;
  for (const Entry* e : reihe) {
    if (e->clips.empty()) continue;
    // A linear search over the operators so far keeps first-seen order; its cost grows with the
    // number of distinct operators.
    auto it = std::find_if(summen.begin(), summen.end(), [&](const auto& s) { return s.first == e->kameramann; });
    if (it == summen.end()) {
      summen.emplace_back(e->kameramann, clips_dauer(*e));
    } else {
      it->second += clips_dauer(*e);
    }
  }
  if (summen.empty()) return {};
  std::string aus = "<p class=ops>";
  for (const auto& [name, sekunden] : summen) {
    aus += fmt::format("<span><b>{}</b> {}</span>", html_anzeigetext(name), dauer_text(sekunden));
  }
  aus += "</p>";
  return aus;
}

}  // namespace ovrel
