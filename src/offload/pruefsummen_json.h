// JSON forms of a list of checksum algorithms: an array of their names in list
// order. Reading fails on the first element that is not a known name (case
// matters); duplicates and order are kept. Pure and thread-safe.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_wert.h"
#include "offload/pruefsumme.h"

namespace ovrel {

class JsonSchreiber;

std::expected<std::vector<Pruefsumme>, std::string> pruefsummen_lesen(const JsonWert& wert);
std::expected<std::vector<Pruefsumme>, std::string> pruefsummen_aus_wert(const nlohmann::json& wert);
// Writes the member "pruefsummen" with the names in list order.
void pruefsummen_feld(JsonSchreiber& aus, const std::vector<Pruefsumme>& liste);

}  // namespace ovrel
