// One call of a page command as the bridge delivers it, its answer, and what
// every handler works with. A call is answered exactly once, through its
// answer channel, from whichever thread ran the command.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/anwendung.h"
#include "app/app_state.h"
#include "app/befehle/aufgaben.h"

namespace ovrel {

// The answer: a success value as compact JSON text (`null` when the command
// has no result), or the one-line error text written as a JSON string.
struct Antwort {
  bool ok = true;
  std::string json;
  bool operator==(const Antwort&) const = default;
};

struct Aufruf {
  std::string name;
  nlohmann::json argumente = nlohmann::json::object();  // the named arguments
  bool roh = false;  // the bridge carried a raw byte body instead of arguments
  std::function<void(Antwort)> antwort;
};

// A handler's result: the compact JSON text of its value, or its error text.
using BefehlsErgebnis = std::expected<std::string, std::string>;

inline constexpr const char* json_null = "null";

// Starts the card flow for a source on a new thread of its own and returns at
// once (the card threads' starter; tests record instead).
using KartenStarter = std::function<void(const std::filesystem::path& quelle)>;

// What a handler may use. Copied into asynchronous tasks; `anwendung` and
// `aufgaben` live as long as the process.
struct Befehlsumfeld {
  std::shared_ptr<AppState> app;
  Anwendung* anwendung = nullptr;
  Aufgaben* aufgaben = nullptr;
  KartenStarter karten_starten;
};

}  // namespace ovrel
