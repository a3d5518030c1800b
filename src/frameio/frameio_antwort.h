// Reading Frame.io replies: a member of an object, a text member, the "data"
// array. Members that are missing or of another kind count as absent. Pure
// and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_wert.h"

namespace ovrel {

// The first member `name` of `objekt`, or nullptr (also when `objekt` is no object).
const JsonWert* json_member(const JsonWert& objekt, std::string_view name);

// The member's text when it is a JSON string.
std::optional<std::string> json_text(const JsonWert& objekt, std::string_view name);

// objekt.data.id as text: the id of a created object.
std::optional<std::string> daten_id(const JsonWert& antwort);

// The elements of the reply's "data" when it is an array, else none.
const std::vector<JsonWert>& daten_liste(const JsonWert& antwort);

}  // namespace ovrel
