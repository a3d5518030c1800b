/*
 * Forwards the sound-file test by name to the media filter's `ist_tondatei`.
 */
#include "schnitt/audiodatei.h"

#include <filesystem>

#include "detect/medien_filter.h"

namespace ovrel {

bool ist_audiodatei(std::string_view name) { return ist_tondatei(std::filesystem::path(name)); }

}  // namespace ovrel
