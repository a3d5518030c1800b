#include "app/befehle_bereiche.h"

namespace ovrel {

void befehle_berichte(Befehlstabelle&) {}

}  // namespace ovrel
