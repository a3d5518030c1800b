/*
 * Runs a page command found in `Befehlstabelle` and turns its result into an `Antwort`. A
 * handler's value becomes a successful answer. Its error text, or the text of a `std::exception`
 * it throws, becomes a failed answer holding one JSON string. Synchronous commands answer before
 * `befehl_verteilen` returns; asynchronous ones answer from a task started on
 * `Befehlsumfeld::aufgaben`.
 */
#include "app/befehle/verteilen.h"

#include <exception>

#include <fmt/format.h>

#include "base/eingabe_zeigen.h"
#include "base/json_schreiben.h"

namespace ovrel {
namespace {

Antwort ausfuehren(const Befehl& befehl, const Befehlsumfeld& umfeld, const Aufruf& aufruf) {
  // When the call is marked `roh`, the arguments are built without the call's argument object.
  Argumente argumente(std::string(befehl.name), aufruf.roh ? nullptr : &aufruf.argumente);
  BefehlsErgebnis ergebnis;
  try {
    // Only `std::exception` is turned into text here, prefixed with the command's name, for
    // example "update_pruefen failed: …".
    ergebnis = befehl.handler(umfeld, argumente);
  } catch (const std::exception& e) {
    ergebnis = std::unexpected(fmt::format("{} failed: {}", befehl.name, e.what()));
  }
  if (!ergebnis) return fehler_text(ergebnis.error());
  return {true, std::move(*ergebnis)};
}

}  // namespace

Antwort fehler_text(std::string_view text) { return {false, json_textform(fehlerzeile(text))}; }

Antwort unbekannt(std::string_view name) { return fehler_text(fmt::format("Command {} not found", eingabe_zeigen(name))); }

std::string json_fehler(std::string_view meldung) { return fmt::format("JSON error: {}", meldung); }

BefehlsErgebnis null_oder_fehler(const std::expected<void, std::string>& ergebnis) {
  if (!ergebnis) return std::unexpected(ergebnis.error());
  return json_null;
}

BefehlsErgebnis json_antwort(const nlohmann::ordered_json& wert) {
  try {
    // `dump` throws `type_error` for a string that is not valid UTF-8, and that case is reported
    // through `json_fehler`.
    return wert.dump();
  } catch (const nlohmann::json::type_error&) {
    return std::unexpected(json_fehler("path contains invalid UTF-8 characters"));
  }
}

bool befehl_verteilen(const Befehlstabelle& tabelle, const Befehlsumfeld& umfeld, Aufruf aufruf) {
  const Befehl* befehl = tabelle.finden(aufruf.name);
  // An unknown name gets no answer here; the caller decides to answer with `unbekannt`.
  if (!befehl) return false;
  if (!befehl->asynchron) {
    Antwort antwort = ausfuehren(*befehl, umfeld, aufruf);
    aufruf.antwort(std::move(antwort));
    return true;
  }
  // The task keeps its own copy of the command: a table may end before it.
  umfeld.aufgaben->starten([befehl = *befehl, umfeld, aufruf = std::move(aufruf)] {
    aufruf.antwort(ausfuehren(befehl, umfeld, aufruf));
  });
  return true;
}

bool befehl_verteilen(const Befehlsumfeld& umfeld, Aufruf aufruf) {
  return befehl_verteilen(befehlstabelle(), umfeld, std::move(aufruf));
}

}  // namespace ovrel
