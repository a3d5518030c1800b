// The metadata step of an upload: finds the account's text fields of the
// wanted names (paging through the field definitions, stopping on a repeated
// link or after a cap), creates the missing ones, and sets the values on the
// uploaded files. Blocking; thread-safe.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "frameio/frameio_hochladen.h"

namespace ovrel {

// Pages of field definitions read at most.
inline constexpr std::size_t feldseiten_hoechstens = 1000;

// The request path of a next-page link: every leading "/v4" removed and
// "&page_size=100" added; nothing when the link is no plain path.
std::optional<std::string> naechste_seite(const std::string& link);

// Nothing on success or when there is nothing to set; else the error text.
std::optional<std::string> metadaten_setzen(const FrameioZugang& zugang, const Konto& konto,
                                            const std::vector<std::string>& datei_ids,
                                            const FrameioMetadaten& metadaten);

}  // namespace ovrel
