// The one shared application state. Each member sits behind its own lock and
// is reachable only through it (`Geschuetzt`); hold a lock only while reading,
// copying or replacing its member (and, for the stores, while saving its
// file), never while waiting for the user. The copy lock `kopier_sperre` is
// the one lock held for long: by the card that copies, for its whole copy.
// Lock order where two are held: config before entries; projekt_offen before
// bestaetigt. The locks are not re-entrant. A card's whole state is one record
// in `karten` (app/karten.h), so its changes take that one lock alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/karten.h"
#include "app/kopier_sperre.h"
#include "app/laufende_pruefungen.h"
#include "base/geschuetzt.h"
#include "base/nachgeladen.h"
#include "config/config.h"
#include "config/registry.h"
#include "detect/kartenbefunde.h"
#include "frameio/frameio_auftrag.h"
#include "log/logbuch.h"
#include "platform/umgebung.h"

namespace ovrel {

struct AppState {
  AppState(std::filesystem::path ordner, Umgebung u) : datenordner(std::move(ordner)), umgebung(u) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The application data folder; set once, never changed, read without a lock.
  const std::filesystem::path datenordner;
  // The files, volumes and clock every part of the program works with; set
  // once, read without a lock.
  const Umgebung umgebung;

  Geschuetzt<Config> config;
  Geschuetzt<Registry> registry;
  // The card log, stored order, newest last. At the program's start it loads
  // while the window opens: `sperren()` waits for it, `sperren_wenn_da()` not.
  Nachgeladen<Logbuch> entries;
  Geschuetzt<Kartenbestand> karten;  // the card sources, one record each
  // The sending end of the Frame.io upload worker's job channel; set by the setup.
  Geschuetzt<std::shared_ptr<FrameioKanal>> frameio_auftraege;
  // Held by the one card that copies and verifies; `kopie_laeuft` only tries it.
  Kopiersperre kopier_sperre;
  // How many cards are past their copy and still write their documents (ASC
  // MHL, certificate), clips or editing XML; closing the window asks then too.
  std::atomic<unsigned> im_abschluss{0};
  // How many drive checks run; they write ASC MHL generations into card
  // folders, so closing the window asks then too.
  std::atomic<unsigned> laufwerkspruefungen{0};
  // The card folders those checks have yet to give their word on; a card
  // whose earlier copies lie there waits for it.
  LaufendePruefungen pruefungen;
  // How many times the drive watcher has looked at the drives; the sound
  // sync's held causes wait for it (app/dienste/ton_sync_ausgabe.h).
  std::atomic<std::uint64_t> laufwerke_durchgaenge{0};
  Geschuetzt<bool> projekt_offen{false};
  Geschuetzt<bool> bestaetigt{false};  // the open project's settings are confirmed
  // One line per store that couldn't be used at start and is kept aside; set by the setup.
  Geschuetzt<std::vector<std::string>> beiseite_gelegt;
  Kartenbefunde kartenbefunde;  // the drive list's card answers, per mount
  // Why the last save of registry.json failed (the reason alone), or none
  // when it was written; the page shows it as a banner until a save succeeds.
  Geschuetzt<std::optional<std::string>> registry_fehler;
  // The last `sync` payload a backup-sync cycle sent, with the destinations
  // it compared; null before the first and once a destination problem was
  // seen. What the window and the phone say of the sync is made of it
  // (app/dienste/abgleich_stand.h).
  Geschuetzt<nlohmann::json> abgleich_letzter;

  std::filesystem::path config_pfad() const { return datenordner / "config.json"; }
  std::filesystem::path registry_pfad() const { return datenordner / "registry.json"; }
  std::filesystem::path log_pfad() const { return datenordner / "log.json"; }
};

}  // namespace ovrel
