#include "mhl/kartenordner_sperre.h"

#include <map>
#include <string>

namespace ovrel {

Kartensperre kartenordner_sperren(const std::filesystem::path& kartenordner) {
  static std::mutex tabelle_mutex;
  static auto* tabelle = new std::map<std::string, std::shared_ptr<std::mutex>>;
  std::error_code ec;
  std::filesystem::path schluessel = std::filesystem::weakly_canonical(kartenordner, ec);
  if (ec) schluessel = std::filesystem::absolute(kartenordner, ec).lexically_normal();
  std::string text = schluessel.native();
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
