// The command dispatcher: the one entry of every page command. It finds the
// command by its exact name, reads its arguments and runs it: synchronous
// commands on the calling thread, the asynchronous ones as tasks of the
// runtime (`Befehlsumfeld::aufgaben`), answering when their work ends. It
// keeps nothing between calls. Safe from any thread; the shell calls it from
// its main thread, one call after another.
#pragma once

#include <string>
#include <string_view>

#include "app/befehle/befehl.h"
#include "app/befehle/tabelle.h"

namespace ovrel {

// Runs or queues the call and answers it exactly once; false (and no
// answer) when the name is not a command.
bool befehl_verteilen(const Befehlsumfeld& umfeld, Aufruf aufruf);
// The same on another table (tests).
bool befehl_verteilen(const Befehlstabelle& tabelle, const Befehlsumfeld& umfeld, Aufruf aufruf);

// The bridge's answer to a name that is not a command: "Command {} not found".
Antwort unbekannt(std::string_view name);

// A handler's failure text as the call's error value (a JSON string), on
// one line and shortened as `fehlerzeile` does.
Antwort fehler_text(std::string_view text);

// "JSON error: {}" for a value that can't be written as JSON.
std::string json_fehler(std::string_view meldung);

// `null` on success, else the error text.
BefehlsErgebnis null_oder_fehler(const std::expected<void, std::string>& ergebnis);

// The compact text of `wert`, or the "JSON error" of a text in it that is not
// valid UTF-8.
BefehlsErgebnis json_antwort(const nlohmann::ordered_json& wert);

}  // namespace ovrel
