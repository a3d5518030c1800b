// The texts a finished card shows: its title, its final state and message,
// and the word of its notification. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "karte/kachelzustand.h"

namespace ovrel {

// "{name} · Card {nn}", or the name alone for a plain folder.
std::string karten_titel(std::string_view name, std::uint32_t card_no, bool ordner);

struct KartenErgebnis {
  Kachelzustand zustand = Kachelzustand::done;  // done, single or warn
  std::string meldung;
  std::string wort;     // the notification's word after the title (ergebnis_wort, or what the copy lacks)
  std::string_view grund;  // the tile's reason (karte/karte_melden.h) where warn says more than is so
};

struct ErgebnisDaten {
  std::size_t backups = 0;
  std::uint64_t dateien = 0;
  std::uint64_t bytes = 0;
  std::vector<std::string> probleme;         // per destination, a text that names its card folder once
  std::vector<std::string> fortgesetzt;      // earlier folders continued (only new files saved)
  std::vector<std::string> nachgesichert;    // earlier folders of this card a drive check found changed
  std::vector<std::string> ungeprueft;       // earlier runs holding its files, copied but not verified on the medium
  std::string vorweg;                        // said before the rest, " · " after it (why it is a card of its own)
  bool mhl_verglichen = false;               // the source matched its own ASC MHL
  std::uint64_t extra = 0;                   // copied files the old ASC MHL didn't list
  std::vector<std::string> aus_cache;        // drives whose copies were read back from a cache, not the medium
  std::vector<std::string> ausgelassen;      // copied files left out of the ASC MHL, with why (mhl_aufnahme)
};

// "Saved again: a drive check found {folders} changed since it was saved":
// why a card saved before is copied again, ahead of its tile's messages.
// "Copied again: …" where the new copy is not verified on its medium
// (`verifiziert` false): it is not saved again either.
std::string nachsichern_grund(const std::vector<std::string>& ordner, bool verifiziert = true);

// "Saved again: {runs} was (were) copied before, but not verified on the
// medium": why files of earlier runs whose copies have no verified copy are
// copied again, ahead of its tile's messages; "Copied again: …" as above.
std::string ungeprueft_grund(const std::vector<std::string>& laeufe, bool verifiziert = true);

KartenErgebnis karten_ergebnis(const ErgebnisDaten& d);

// The notification's word after the title: "verified", "verified – ASC MHL
// missing" or "saved – no backup".
std::string_view ergebnis_wort(Kachelzustand zustand);

// The card-log entry's warning: every warning the card's tile shows, the
// gravest first, so the card log, its report and exports and the history
// tile say it as the tile did. "copied – not verified on the medium of
// {drives}" (log/log_datei.h: nicht_auf_medium_anfang; the drives by their
// labels, as the footer names them) or "verified", then " – " and the
// warnings joined by " · ": "not verified on the medium of {drives}" left
// out of the first, "ASC MHL / certificate missing – {problem} ·
// …", "not in the ASC MHL: {up to three}" and " (+{n} more)".
// Empty when the tile shows none.
std::string eintrag_warnung(const ErgebnisDaten& d);

// A failed copy's tile text when the card or a destination went away during
// it: `weg` (what went and what to do) and the copy's failure in brackets,
// "{weg} ({fehler})"; `weg` alone when it begins with the failure already,
// so a reason is said once. A failure that names `ordner` (the folder `weg`
// names) as where it failed ("… to {ordner}: …") leaves it out, so the
// folder is named once.
std::string weg_meldung(std::string_view weg, std::string_view fehler, std::string_view ordner = {});

}  // namespace ovrel
