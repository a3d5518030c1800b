/*
 * Carries out a card run's shared actions and routes its events. KartenEreignisse sends every
 * event to the window and, through senden, card events to the companion link too, dropping card
 * events for tiles in befundene_kacheln. KartenDurchgang takes its number, tile id and tool lock
 * from its source's record. Once the card is read, it moves its tile to the fingerprint's id. It
 * keeps the number of its latest card-log save so that beenden can wait for that save.
 */
#include "app/kartenfluss/durchgang.h"

#include "app/kartenfluss/log_eintragen.h"
#include "app/kartenfluss/schon_gesichert.h"

#include <fmt/format.h>

#include <optional>

#include "base/xml_zeichen.h"
#include "detect/laufwerke.h"
#include "karte/kachel.h"
#include "karte/karte_melden.h"
#include "log/log_datei.h"

namespace ovrel {

void KartenEreignisse::senden(std::string_view name, const nlohmann::json& daten) { weitergeben(name, daten, true); }

void KartenEreignisse::weitergeben(std::string_view name, const nlohmann::json& daten, bool telefon) {
  const bool karte = name == "card";
  // The optional lives to the end of the function, so the table's lock stays held through both
  // sends below. A failure while checking lets the event through unfiltered.
  std::optional<Geschuetzt<Kartenbestand>::Zugriff> bestand;
  try {
    if (karte && karten_) {
      bestand.emplace(karten_->sperren());
      if ((*bestand)->befundene_kacheln.contains(daten.value("id", ""))) return;
    }
  } catch (...) {
  }
  // Each receiver is tried on its own: a throw from the companion link or the window is swallowed,
  // so the other one still gets the event.
  try {
    if (telefon && karte && hooks_.companion_senden)
      hooks_.companion_senden(kachel_fuer_link(daten, uhr_.jetzt()), zustand_endgueltig(daten.value("state", "")));
  } catch (...) {
  }
  try {
    fenster_.senden(name, daten);
  } catch (...) {
  }
}

KartenDurchgang::KartenDurchgang(AppState& a, Ereignisse& fenster, const KartenHooks& h, std::filesystem::path q,
                       Kartenquelle k)
    : app(a), hooks(h), ereignisse(fenster, h, *a.umgebung.uhr, &a.karten), quelle(std::move(q)), quelle_text(utf8_ersetzt(quelle.native())),
      volume(laufwerk_name(quelle, a.umgebung.lw())), art(k), id("vol:" + quelle_text) {
  // A thread started again for the same record takes over its number, tile id and tool lock. A
  // record without a lock gets one stored in it, so later threads share it; a run with no record
  // keeps a lock of its own.
  auto karten = app.karten.sperren();
  if (auto it = karten->karten.find(quelle); it != karten->karten.end()) {
    nummer = it->second.nummer;
    if (!it->second.kachel.empty()) id = it->second.kachel;
    if (!it->second.werkzeuge) it->second.werkzeuge = std::make_shared<Werkzeugsperre>();
    werkzeuge = it->second.werkzeuge;
  } else {
    werkzeuge = std::make_shared<Werkzeugsperre>();
  }
}

Kartenkopf KartenDurchgang::kopf() const { return {id, volume, name, card_no, fingerprint}; }

void KartenDurchgang::erkannt(std::string fingerabdruck) {
  fingerprint = std::move(fingerabdruck);
  std::string kachel = karten_kachel_id(fingerprint, nummer);
  // When a restarted thread already carries this card's tile id, no second card_id event is sent.
  if (kachel == id) return;
  ereignisse.senden("card_id", {{"fingerprint", fingerprint}, {"from", id}, {"to", kachel}});
  id = std::move(kachel);
  // The record keeps the new id, so a thread started again after an answer begins on this tile.
  auto karten = app.karten.sperren();
  if (auto it = karten->karten.find(quelle); it != karten->karten.end()) it->second.kachel = id;
}

void KartenDurchgang::melden(Kachelzustand zustand, std::string_view meldung, double fortschritt,
                             std::string_view grund) {
  // Only these three states count as a closing result; beenden repeats it as a warning when the
  // card log was not saved.
  if (zustand == Kachelzustand::done || zustand == Kachelzustand::single || zustand == Kachelzustand::warn)
    schluss = Schluss{zustand, std::string(meldung), std::string(grund)};
  karte_melden(ereignisse, kopf(), zustand, meldung, fortschritt, grund);
}

void KartenDurchgang::melden_mit(Kachelzustand zustand, std::string_view meldung, const std::string& name_,
                            std::uint32_t card, double fortschritt, std::string_view grund) {
  karte_melden(ereignisse, Kartenkopf{id, volume, name_, card, fingerprint}, zustand, meldung, fortschritt, grund);
}

void KartenDurchgang::notice(const std::string& meldung) { ereignisse.senden("notice", {{"message", meldung}}); }

void KartenDurchgang::mitteilen(const std::string& titel_, const std::string& text) {
  if (!hooks.mitteilen) return;
  try {
    hooks.mitteilen(titel_, text);
  } catch (...) {
  }
}

void KartenDurchgang::eintragen(const Entry* alt) { log_folge = log_eintragen(app, alt, eintrag); }

void KartenDurchgang::clips_eintragen() {
  // Only the clips fields are copied onto the logged entry. A result of zero means no save was
  // handed on, and the earlier save number is kept.
  const std::uint64_t folge = log_lauf_aendern(app, eintrag, [this](Entry& e) {
    e.clips = eintrag.clips;
    e.clips_offen = eintrag.clips_offen;
    return true;
  });
  if (folge) log_folge = folge;
}

void KartenDurchgang::beenden() {
  if (log_folge) {
    log_eintrag_abwarten(app, log_folge);
    // Earlier cards whose entries a save written now holds show their result again.
    for (const auto& k : kacheln_mit_log(app)) karte_melden(ereignisse, k.kopf, k.zustand, k.meldung, 1.0, k.grund);
    if (schluss && !log_gesichert(app.log_pfad(), log_folge)) {
      const std::string grund = log_speicherfehler(app.log_pfad()).value_or("it was not written");
      karte_melden(ereignisse, kopf(), Kachelzustand::warn,
                   fmt::format("{} \u2013 the card log could not be saved: {}", schluss->meldung, grund), 1.0,
                   kachelgrund::kartenlog);
      kachel_ohne_log_merken(app, {kopf(), schluss->zustand, schluss->meldung, schluss->grund, log_folge});
    }
  }
  nochmals = !schon_gesichert_loslassen(*this);
}

void KartenDurchgang::parken(KartenZustand zustand, std::string namens_key) {
  app.karten.sperren()->parken(quelle, zustand, std::move(namens_key));
}

bool KartenDurchgang::karte_da() const { return noch_dort(ort, quelle, app.umgebung.lw()); }

std::string KartenDurchgang::entfernt_text() const {
  return fmt::format("{} was removed during the copy \u2013 insert it again to resume", volume);
}

Schritt KartenDurchgang::entfernt_beenden() {
  const std::string text = entfernt_text();
  melden(Kachelzustand::error, text, 0.0, kachelgrund::entfernt);
  // A card with no number yet is found by its drive's name.
  mitteilen(fmt::format("{} not saved", volume), text);
  return Schritt::ende;
}

// Uses the volume root's name when one is found and is not empty; otherwise it uses the path's own
// text.
std::string ziel_name(const std::filesystem::path& pfad, const Laufwerke& lw) {
  if (auto wurzel = volume_pfad(pfad, lw)) {
    auto name = laufwerk_name(*wurzel, lw);
    if (!name.empty()) return name;
  }
  return utf8_ersetzt(pfad.native());
}

}  // namespace ovrel
