/*
 * Kartenbestand keeps each card by its source path with a state, a number and an optional
 * location, and moves cards between running and the waiting states. beginnen starts or takes over
 * a card, parken makes it wait, fortsetzen and alle_fortsetzen let it run again, and aufgeben
 * removes waiting cards. Numbers come from a counter that only grows, so a card keeps its number
 * through parking and resuming, and a removed card's number is not given again. It also maps a log
 * entry's run to its tile id.
 */
#include "app/karten.h"

#include <algorithm>

#include <utility>

#include "karte/karte_melden.h"

namespace ovrel {

namespace fs = std::filesystem;

bool Kartenbestand::beginnen(const fs::path& quelle, Kartenquelle art, std::optional<Kartenort> ort) {
  // try_emplace builds the Karte only for a new path; a new card gets the next number, e.g. after
  // cards 1 and 2 the next new one gets 3.
  auto [it, neu] = karten.try_emplace(quelle, Karte{.art = art, .ort = ort});
  if (neu) {
    it->second.nummer = ++letzte_nummer;
    return true;
  }
  // An existing card is taken over only while it waits for a disk; in any other state it is left
  // alone and false tells the caller it is already there.
  if (it->second.zustand != KartenZustand::wartet_auf_platte) return false;
  it->second.zustand = KartenZustand::laeuft;
  it->second.art = art;
  // A location replaces the stored one only when one is given.
  if (ort) it->second.ort = std::move(ort);
  return true;
}

std::optional<Kartenort> Kartenbestand::ort_merken(const fs::path& quelle, const Kartenort& ort) {
  auto it = karten.find(quelle);
  if (it == karten.end()) return std::nullopt;
  // The first location remembered stays; a later one is ignored and the stored one is returned.
  if (!it->second.ort) it->second.ort = ort;
  return it->second.ort;
}

void Kartenbestand::parken(const fs::path& quelle, KartenZustand zustand, std::string namens_key) {
  // operator[] creates a missing card, which then gets a number; an existing card keeps its own.
  Karte& k = karten[quelle];
  if (!k.nummer) k.nummer = ++letzte_nummer;
  k.zustand = zustand;
  k.namens_key = std::move(namens_key);
}

bool Kartenbestand::fortsetzen(const fs::path& quelle, KartenZustand zustand, const std::string& namens_key) {
  auto it = karten.find(quelle);
  if (it == karten.end() || it->second.zustand != zustand) return false;
  // A card waiting for a name resumes only with the same key; an answer under another key leaves
  // it waiting.
  if (zustand == KartenZustand::wartet_auf_namen && it->second.namens_key != namens_key) return false;
  it->second.zustand = KartenZustand::laeuft;
  it->second.namens_key.clear();
  return true;
}

std::vector<fs::path> Kartenbestand::alle_fortsetzen(KartenZustand zustand) {
  std::vector<fs::path> aus = wartende(zustand);
  // Each card's own key is passed, so the key check passes for every card found waiting.
  for (const fs::path& q : aus) fortsetzen(q, zustand, karten[q].namens_key);
  return aus;
}

bool Kartenbestand::aufgeben(const fs::path& quelle, KartenZustand zustand) {
  auto it = karten.find(quelle);
  if (it == karten.end() || it->second.zustand != zustand) return false;
  karten.erase(it);
  return true;
}

std::vector<fs::path> Kartenbestand::aufgeben(KartenZustand zustand, const std::optional<fs::path>& wurzel) {
  std::vector<fs::path> aus;
  // With wurzel, only cards whose source lies inside that path are removed; the removed paths are
  // returned.
  std::erase_if(karten, [&](const auto& e) {
    if (e.second.zustand != zustand || (wurzel && !pfad_enthaelt(*wurzel, e.first))) return false;
    aus.push_back(e.first);
    return true;
  });
  return aus;
}

const Karte* Kartenbestand::karte(const fs::path& quelle) const {
  auto it = karten.find(quelle);
  return it == karten.end() ? nullptr : &it->second;
}

Kartenquelle Kartenbestand::art(const fs::path& quelle) const {
  auto it = karten.find(quelle);
  // An unknown path counts as a drive.
  return it == karten.end() ? Kartenquelle::Laufwerk : it->second.art;
}

std::optional<bool> Kartenbestand::antwort_nehmen(const fs::path& quelle) {
  auto it = karten.find(quelle);
  if (it == karten.end()) return std::nullopt;
  // The answer is taken once: it is reset to nothing, so a second call for the same card gives
  // nullopt.
  return std::exchange(it->second.nur_neue, std::nullopt);
}

std::vector<fs::path> Kartenbestand::wartende(KartenZustand zustand) const {
  std::vector<fs::path> aus;
  for (const auto& [q, k] : karten)
    if (k.zustand == zustand) aus.push_back(q);
  return aus;
}

bool Kartenbestand::eine_laeuft() const {
  // True when any card is in a state other than waiting for a disk.
  return std::ranges::any_of(karten, [](const auto& e) { return e.second.zustand != KartenZustand::wartet_auf_platte; });
}

void Kartenbestand::lauf_kachel_merken(const Entry& e, std::string kachel) {
  // Keyed by fingerprint and start time, so each run has its own tile; a later call for the same
  // run replaces the id.
  lauf_kacheln.insert_or_assign({e.fingerprint, e.started}, std::move(kachel));
}

std::string Kartenbestand::kachel_des_laufs(const Entry& e) const {
  auto it = lauf_kacheln.find({e.fingerprint, e.started});
  // A run not remembered falls back to its history tile id.
  return it != lauf_kacheln.end() ? it->second : verlauf_kachel_id(e);
}

bool Kartenbestand::eine_im_faden() const {
  return std::ranges::any_of(karten, [](const auto& e) { return e.second.zustand == KartenZustand::laeuft; });
}

bool Kartenbestand::eine_aktiv() const {
  // Cards waiting for a disk or a project don't count; one waiting for a name does.
  return std::ranges::any_of(karten, [](const auto& e) {
    return e.second.zustand != KartenZustand::wartet_auf_platte && e.second.zustand != KartenZustand::wartet_auf_projekt;
  });
}

}  // namespace ovrel
