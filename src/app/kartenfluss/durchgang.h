// One run of the card flow: what it has learned about its card so far and
// the small actions every step uses (a tile state, a notification, leaving
// the set of running sources). Owned by its card thread alone.
#pragma once

#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/karten.h"
#include "app/kartenfluss/karten_hooks.h"
#include "base/ereignisse.h"
#include "base/geschuetzt.h"
#include "config/config.h"
#include "detect/kamera.h"
#include "karte/karte_melden.h"
#include "karte/karten_identitaet.h"
#include "karte/kartenquelle.h"
#include "log/entry.h"
#include "offload/dateilauf.h"
#include "offload/fingerabdruck.h"
#include "ordner/produktionsordner.h"

namespace ovrel {

// Where a step leaves the run: go on, park (the source's record waits for
// the command that answers), or end (the source's record goes).
enum class Schritt { weiter, parken, ende };

// Sends every event to the window and hands each `card` event to the
// companion link first. With the card table of `karten`, a `card` event for
// a tile a drive check turned to its finding (Kartenbestand::
// befundene_kacheln) is dropped: the run's tiles and the check's finding are
// sent under that table's lock, so whichever order they come in, the
// finding is the tile's last word, in the window and on the phone.
class KartenEreignisse : public Ereignisse {
 public:
  KartenEreignisse(Ereignisse& fenster, const KartenHooks& hooks, const Wanduhr& uhr,
                   Geschuetzt<Kartenbestand>* karten = nullptr)
      : fenster_(fenster), hooks_(hooks), uhr_(uhr), karten_(karten), fenster_allein_(*this) {}
  KartenEreignisse(const KartenEreignisse&) = delete;
  KartenEreignisse& operator=(const KartenEreignisse&) = delete;
  void senden(std::string_view name, const nlohmann::json& daten) override;
  // The window alone, for what the companion link doesn't follow: a final
  // tile's reading of the clips (a tile with a finding takes none of it either).
  Ereignisse& fenster() { return fenster_allein_; }

 private:
  class FensterAllein : public Ereignisse {
   public:
    explicit FensterAllein(KartenEreignisse& aussen) : aussen_(aussen) {}
    void senden(std::string_view name, const nlohmann::json& daten) override { aussen_.weitergeben(name, daten, false); }

   private:
    KartenEreignisse& aussen_;
  };
  // Sends the event (to the companion link too when `telefon`), unless it is
  // the `card` event of a tile with a finding.
  void weitergeben(std::string_view name, const nlohmann::json& daten, bool telefon);

  Ereignisse& fenster_;
  const KartenHooks& hooks_;
  const Wanduhr& uhr_;
  Geschuetzt<Kartenbestand>* karten_;
  FensterAllein fenster_allein_;
};

struct KartenDurchgang {
  KartenDurchgang(AppState& a, Ereignisse& fenster, const KartenHooks& h, std::filesystem::path q, Kartenquelle k);

  AppState& app;
  const KartenHooks& hooks;
  KartenEreignisse ereignisse;
  std::filesystem::path quelle;
  std::string quelle_text;
  std::string volume;  // the source's display name, read once per card
  Kartenquelle art;
  // "vol:{source}", then "{fingerprint}-{nummer}" (kept in the source's
  // record for a thread started again after an answer)
  std::string id;
  std::uint64_t nummer = 0;  // its record's (app/karten.h): the card's tile is its own
  Config config;
  std::stop_token halt;  // asked when the program ends

  // Where the card was recognised (app/karten.h): its files are read only
  // from there.
  Kartenort ort;
  // The card's files as read once at the start of this run, for the steps
  // before the copy and, for a card in a reader, the copy itself: the card
  // is copied as this walk listed it. A folder source lets it go before the
  // copy, which walks the folder again, since it may be written to while it
  // waits.
  std::optional<Dateiliste> dateiliste;
  std::size_t gelistet = 0;  // how many files that walk found
  std::string fingerprint;
  // What the run knows of the card's content: read before the copy only
  // where a run of the same layout asks for it, and for the long files,
  // else taken from the copy's reads; its entry, the running one too,
  // records it as it grows (karte/karten_identitaet.h).
  Kartenprobe stuecke;
  Pfadmenge auslassen;                   // only the new files are saved
  std::vector<std::string> fortgesetzt;  // the earlier folders it continues
  // The card's earlier folders a drive check found changed or missing since:
  // it is copied again, into a folder of its own, and its tile says why.
  std::vector<std::string> nachgesichert;
  // The earlier runs that hold files of the card but whose copies weren't
  // verified on their medium: those files count as not saved, are copied
  // again, and its tile says why.
  std::vector<std::string> ungeprueft;
  std::optional<Entry> fortsetzung;      // the interrupted run it resumes
  // The other interrupted runs of the card's pieces, newest first: the card
  // is weighed against the next should its copy prove it another than the
  // run of `fortsetzung`.
  std::vector<Entry> weitere_fortsetzungen;
  // Why a card that was to resume an interrupted run is a card of its own:
  // "This card differs from the interrupted Card 01 (C1.MOV on MAIN and
  // BACKUP)", said first on its tile; empty otherwise.
  std::string anders;

  // The tools that hung on this card (kept in its source's record for a
  // thread started again, and handed to its sound sync).
  std::shared_ptr<Werkzeugsperre> werkzeuge;
  KameraKennung kennung;
  std::string name;
  std::uint32_t card_no = 0;
  std::string titel;
  std::string ordner_text;
  Kartenordner ordner;
  // The folders this run made on the destinations, in the order made.
  std::vector<std::filesystem::path> angelegte_ordner;
  Entry eintrag;
  bool eintrag_offen = false;  // written as running, not yet final
  std::uint64_t log_folge = 0;  // the newest save of the card log this run handed on
  // The last verified tile of the copy's end (done, single or warn), its text and reason.
  struct Schluss {
    Kachelzustand zustand;
    std::string meldung;
    std::string grund;
  };
  std::optional<Schluss> schluss;
  // A drive check found a copy the run called the card saved in changed
  // while the run still held its record: the record stayed, and the card
  // is started again from its beginning (app/kartenfluss/schon_gesichert.h).
  bool nochmals = false;

  // The card was read: its layout is `fingerabdruck`. Its tile moves from
  // its source's id to its own for good (the `card_id` event).
  void erkannt(std::string fingerabdruck);
  // What every `card` event carries besides its state, as known so far.
  Kartenkopf kopf() const;
  // A `card` event with the name and number known so far.
  void melden(Kachelzustand zustand, std::string_view meldung, double fortschritt = 0.0, std::string_view grund = {});
  // A `card` event with another name and number (an earlier run's).
  void melden_mit(Kachelzustand zustand, std::string_view meldung, const std::string& name_, std::uint32_t card,
                  double fortschritt, std::string_view grund = {});
  void notice(const std::string& meldung);
  void mitteilen(const std::string& titel, const std::string& text);
  // Stores `eintrag` in the card log (replacing the run of `alt`, if given);
  // returns before the file is written.
  void eintragen(const Entry* alt = nullptr);
  // Once the card's entry is written verified, its run owns only its clips
  // there: they go into the entry as it stands now (a drive check's finding
  // written meanwhile stays); returns before the file is written.
  void clips_eintragen();
  // The card ended: once the run's last save of the card log is written (a
  // card that has ended is in the file), its source's record goes (app/karten.h).
  // When neither that save nor a later one was written, a verified card says
  // so on its tile (warn, reason card_log: "… – the card log could not be
  // saved: {reason}") until a later save is written; a save that was written
  // brings every such tile of earlier cards back to its result. The record
  // stays (`nochmals`) when a finding asks the card to be decided again.
  void beenden();
  // The card parks for `zustand`; its thread ends next.
  void parken(KartenZustand zustand, std::string namens_key = {});
  // Whether the card is still where it was recognised (not unmounted, its
  // bare mount folder left, nor another card at its path).
  bool karte_da() const;
  // "{volume} was removed during the copy – insert it again to resume".
  std::string entfernt_text() const;
  // A card gone before its running entry: its tile says so, nothing of it
  // is written and no number is taken, so its next insert starts it anew.
  Schritt entfernt_beenden();
};

// The display name of a destination's drive, for a card's warnings.
std::string ziel_name(const std::filesystem::path& pfad, const Laufwerke& lw);

}  // namespace ovrel
