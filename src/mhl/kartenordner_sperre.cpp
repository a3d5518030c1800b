/*
 * Hands out one shared mutex per card folder's resolved path from a process-wide table;
 * Kartensperre locks it for as long as it lives.
 */
#include "mhl/kartenordner_sperre.h"

#include <map>
#include <string>

namespace ovrel {

Kartensperre kartenordner_sperren(Dateisystem& fs, const std::filesystem::path& kartenordner) {
  static std::mutex tabelle_mutex;
  // Allocated once and never deleted, so the table stays for the life of the process.
  static auto* tabelle = new std::map<std::string, std::shared_ptr<std::mutex>>;
  std::string text = schwach_kanonisch(fs, kartenordner).native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::shared_ptr<std::mutex> mutex;
  {
    std::lock_guard lock(tabelle_mutex);
    auto& eintrag = (*tabelle)[text];
    if (!eintrag) eintrag = std::make_shared<std::mutex>();
    mutex = eintrag;
  }
  return Kartensperre(std::move(mutex));
}

}  // namespace ovrel
