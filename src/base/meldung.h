// Diagnostics of the program itself (a damaged file set aside, an eject
// attempt that failed, a keep-awake that isn't available): one line each,
// handed to one sink. Library code never writes to standard error itself;
// the program entry calls `meldungen_nach_stderr`, tests record the lines.
// Until a sink is set, lines are dropped.
//
// All functions are thread-safe; the sink is called under a lock, one line
// at a time, and must not report itself.
#pragma once

#include <functional>
#include <string_view>

namespace ovrel {

using Meldungsziel = std::function<void(std::string_view zeile)>;

// Hands `zeile` (no line break) to the sink.
void melden(std::string_view zeile);

// Makes `ziel` the sink and gives back the one it replaces; an empty
// function drops every line.
Meldungsziel meldungsziel_setzen(Meldungsziel ziel);

// Sends every line to standard error as "ovrel: {line}".
void meldungen_nach_stderr();

}  // namespace ovrel
