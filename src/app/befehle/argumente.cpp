/*
 * Turns a command's named JSON arguments into typed values, with one error text for each failure.
 * member finds a key or reports the bytes-payload error, and pflicht adds the missing-key error on
 * top of it. lesen then hands a required member to a reader from base/json_lesen.h and wraps that
 * reader's message through fehler. The typed getters are thin uses of lesen. text_oder_nichts goes
 * through member directly, so an absent or null member becomes an empty optional rather than an
 * error.
 */
#include "app/befehle/argumente.h"

#include <fmt/format.h>

#include "base/json_lesen.h"
#include "base/json_wert.h"

namespace ovrel {

std::string Argumente::fehler(std::string_view key, std::string_view grund) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, befehl_, grund);
}

std::expected<const nlohmann::json*, std::string> Argumente::member(std::string_view key) const {
  if (!werte_)
    return std::unexpected(fehler(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", befehl_, key)));
  // A value that is not an object, such as an array or a number, counts as having no members. A
  // required key then fails as missing, not as a type error.
  if (!werte_->is_object()) return nullptr;
  auto it = werte_->find(key);
  return it == werte_->end() ? nullptr : &*it;
}

std::expected<const nlohmann::json*, std::string> Argumente::pflicht(std::string_view key) const {
  auto m = member(key);
  // Only the found-nothing case becomes an error here; an error from member passes through
  // unchanged.
  if (m && !*m) return std::unexpected(fehler(key, fmt::format("command {} missing required key {}", befehl_, key)));
  return m;
}

template <class T, class Leser>
std::expected<T, std::string> Argumente::lesen(std::string_view key, Leser leser) const {
  auto m = pflicht(key);
  if (!m) return std::unexpected(m.error());
  // The reader gets the member converted from nlohmann's form into the base JSON form. A failure's
  // text becomes the reason in "invalid args `key` for command ...".
  auto gelesen = leser(json_aus_nlohmann(**m));
  if (!gelesen) return std::unexpected(fehler(key, gelesen.error()));
  return std::move(*gelesen);
}

std::expected<std::string, std::string> Argumente::text(std::string_view key) const {
  return lesen<std::string>(key, text_lesen);
}

std::expected<bool, std::string> Argumente::wahrheit(std::string_view key) const {
  return lesen<bool>(key, wahrheit_lesen);
}

std::expected<std::vector<std::string>, std::string> Argumente::texte(std::string_view key) const {
  return lesen<std::vector<std::string>>(key, textliste_lesen);
}

std::expected<Config, std::string> Argumente::config(std::string_view key) const {
  return lesen<Config>(key, config_aus_json);
}

std::expected<Projekt, std::string> Argumente::projekt(std::string_view key) const {
  return lesen<Projekt>(key, projekt_lesen);
}

std::expected<std::optional<std::string>, std::string> Argumente::text_oder_nichts(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  // A null member reads the same as an absent one.
  if (!*m || (*m)->is_null()) return std::optional<std::string>{};
  auto t = text_lesen(json_aus_nlohmann(**m));
  if (!t) return std::unexpected(fehler(key, t.error()));
  return std::optional<std::string>(std::move(*t));
}

}  // namespace ovrel
