#include "app/befehle_bereiche.h"

namespace ovrel {

void befehle_pruefung(Befehlstabelle&) {}

}  // namespace ovrel
