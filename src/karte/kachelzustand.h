// The states of a card tile, as the card flow reports them in its `card`
// events and the page and the companion link show them. One enum, one text
// table; the texts are what the page receives. Pure and thread-safe.
#pragma once

#include <optional>
#include <string_view>

namespace ovrel {

enum class Kachelzustand {
  reading,  // fingerprint and probe are read
  unknown,  // waits for the device's name
  choose,   // waits for a project, or its confirmation
  decide,   // waits for the new-files choice
  queued,   // waits for the card before it to finish copying
  copying,  // copies and verifies
  done,     // verified on the main drive and every backup
  single,   // verified, but no backup was set
  warn,     // verified, but an ASC MHL is missing
  dupe,     // already saved
  error,    // failed, or waits for a destination drive
};

// "reading", "unknown", … : the state's text in the `card` event.
std::string_view zustand_text(Kachelzustand z);

// The state of `text`; nullopt for a text that names none.
std::optional<Kachelzustand> zustand_aus_text(std::string_view text);

// True for every state but reading and copying.
bool zustand_endgueltig(Kachelzustand z);

// True for a card the program is done with, whose tile the window clears
// when another project opens: choose, done, single, warn, dupe, error.
bool zustand_beendet(Kachelzustand z);

}  // namespace ovrel
