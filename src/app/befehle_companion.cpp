#include "app/befehle_bereiche.h"

namespace ovrel {

void befehle_companion(Befehlstabelle&) {}

}  // namespace ovrel
