/*
 * Takes xdg-user-dir's answer for VIDEOS, only when it exits with 0 and with trailing line ends
 * cut, and HOME; videos_ordner_aus chooses from the two.
 */
#include "platform/videos_ordner.h"

#include <cstdlib>

#include "platform/prozess.h"

namespace ovrel {

std::filesystem::path videos_ordner() {
  std::optional<std::string> xdg;
  if (auto lauf = prozess_ausfuehren({"xdg-user-dir", {"VIDEOS"}}); lauf && lauf->exit_code == 0) {
    std::string text = lauf->ausgabe;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    xdg = text;
  }
  const char* home = std::getenv("HOME");
  return videos_ordner_aus(xdg, home ? std::optional<std::string>(home) : std::nullopt);
}

}  // namespace ovrel
