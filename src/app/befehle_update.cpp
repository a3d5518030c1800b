#include "app/befehle_bereiche.h"

namespace ovrel {

void befehle_update(Befehlstabelle&) {}

}  // namespace ovrel
