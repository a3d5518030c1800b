/*
 * Joins the videos folder, "ovrel" and the production's cleaned folder name, and falls back to
 * "ovrel" when the cleaned name is empty.
 */
#include "schnitt/schnitt_ordner.h"

#include "ordner/dateiname.h"
#include "platform/videos_ordner.h"

namespace ovrel {

std::filesystem::path schnitt_ordner_unter(const std::filesystem::path& videos, std::string_view production) {
  std::string name = produktionsname_als_ordner(production);
  return videos / "ovrel" / (name.empty() ? std::string("ovrel") : name);
}

std::filesystem::path schnitt_ordner(std::string_view production) {
  return schnitt_ordner_unter(videos_ordner(), production);
}

}  // namespace ovrel
