/*
 * Both link entry points have empty bodies: nothing starts, and notifications vanish.
 */
#include "app/companion_anbindung.h"

namespace ovrel {

void companion_starten(const std::shared_ptr<AppState>&) {}

void companion_mitteilung(const std::string&, const std::string&) {}

}  // namespace ovrel
