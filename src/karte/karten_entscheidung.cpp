#include "karte/karten_entscheidung.h"

#include <filesystem>
#include <ranges>

#include "log/kartenstand.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

bool ist_ordner(Dateisystem& fs, const std::string& pfad) { return !pfad.empty() && ovrel::ist_ordner(fs, pfad); }

// An entry read only in part matches no card: its probe may be one it lost.
bool passt(const Entry& e, std::string_view production, std::string_view fingerprint, std::string_view probe) {
  return !e.teils_gelesen && e.production == production && e.fingerprint == fingerprint &&
         (e.probe.empty() || e.probe == probe);
}

// A failed run of the card's layout that knows what it had read of its card.
// Also one whose entry was read only in part: the resume proves each copy
// again before the card counts as saved.
bool fortsetzbar(const Entry& e, std::string_view production, std::string_view fingerprint) {
  return e.production == production && e.fingerprint == fingerprint && !e.probe.empty() &&
         e.status.art == Kartenstatus::Art::Fehler;
}

// Whether one of the run's card folders is there, or all can be made again where they were.
bool ordner_da(const Entry& e, Dateisystem& fs, const std::function<bool(const Entry&)>& wieder_anlegbar) {
  if (ist_ordner(fs, e.dest_a)) return true;
  for (const auto& s : sicherungen_von(e))
    if (ist_ordner(fs, s)) return true;
  return wieder_anlegbar && wieder_anlegbar(e);
}

}  // namespace

bool kartenordner_vorhanden(const Entry& e, Dateisystem& fs) {
  if (!ist_ordner(fs, e.dest_a)) return false;
  for (const auto& s : sicherungen_von(e))
    if (!ist_ordner(fs, s)) return false;
  return true;
}

std::optional<Entry> duplikat_finden(const std::vector<Entry>& entries, std::string_view production,
                                     std::string_view fingerprint, std::string_view probe, Dateisystem& fs) {
  for (const auto& e : entries)
    if (passt(e, production, fingerprint, probe) && kartenstand(e).ganz_kopiert() && kartenordner_vorhanden(e, fs))
      return eintrag_kopieren(e);
  return std::nullopt;
}

std::vector<Entry> beanstandete_finden(const std::vector<Entry>& entries, std::string_view production,
                                       std::string_view fingerprint, std::string_view probe) {
  std::vector<Entry> aus;
  for (const auto& e : entries)
    if (passt(e, production, fingerprint, probe) && kartenstand(e).art == Kartenstand::Art::Beanstandet)
      aus.push_back(eintrag_kopieren(e));
  return aus;
}

std::optional<Entry> fortsetzung_finden(const std::vector<Entry>& entries, std::string_view production,
                                        std::string_view fingerprint, std::string_view probe, Dateisystem& fs,
                                        const std::function<bool(const Entry&)>& wieder_anlegbar) {
  for (const auto& e : std::views::reverse(entries)) {
    // An interrupted run is taken up only by its own card: one written
    // without a probe (by an older version) knows only the card's layout,
    // which another card of the same names and sizes shares.
    if (!fortsetzbar(e, production, fingerprint) || e.probe != probe) continue;
    if (ordner_da(e, fs, wieder_anlegbar)) return eintrag_kopieren(e);
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<Entry> fortsetzungen_finden(const std::vector<Entry>& entries, std::string_view production,
                                        std::string_view fingerprint,
                                        const std::function<bool(const Entry&)>& gleich, Dateisystem& fs,
                                        const std::function<bool(const Entry&)>& wieder_anlegbar) {
  std::vector<Entry> aus;
  for (const auto& e : std::views::reverse(entries))
    if (fortsetzbar(e, production, fingerprint) && ordner_da(e, fs, wieder_anlegbar) && gleich(e))
      aus.push_back(eintrag_kopieren(e));
  return aus;
}

}  // namespace ovrel
