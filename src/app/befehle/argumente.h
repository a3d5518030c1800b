// Reading a command's named arguments from its call, with the texts the page
// sees when one can't be read:
//   "invalid args `{key}` for command `{command}`: {reason}", the reason being
//   "command {command} missing required key {key}",
//   "command {command} expected a value for key {key} but the IPC call used a bytes payload",
//   or the JSON reader's message for a value of the wrong type or shape.
// Members the command does not read are ignored. A value; safe to use from the
// thread that runs the command.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "config/projekt.h"

namespace ovrel {

class Argumente {
 public:
  // `werte` null: the call carried a raw byte body.
  Argumente(std::string befehl, const nlohmann::json* werte) : befehl_(std::move(befehl)), werte_(werte) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<bool, std::string> wahrheit(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> texte(std::string_view key) const;
  // None when the member is absent or null.
  std::expected<std::optional<std::string>, std::string> text_oder_nichts(std::string_view key) const;
  std::expected<Config, std::string> config(std::string_view key) const;
  std::expected<Projekt, std::string> projekt(std::string_view key) const;

 private:
  // The member, nullptr when absent, or the error for a bytes payload.
  std::expected<const nlohmann::json*, std::string> member(std::string_view key) const;
  std::expected<const nlohmann::json*, std::string> pflicht(std::string_view key) const;
  std::string fehler(std::string_view key, std::string_view grund) const;
  // A required member read with `leser` (a reader of base/json_lesen.h).
  template <class T, class Leser>
  std::expected<T, std::string> lesen(std::string_view key, Leser leser) const;

  std::string befehl_;
  const nlohmann::json* werte_;
};

}  // namespace ovrel
