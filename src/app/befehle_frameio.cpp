/*
 * Registers no commands; the table is left as it came.
 */
#include "app/befehle_bereiche.h"

namespace ovrel {

void befehle_frameio(Befehlstabelle&) {}

}  // namespace ovrel
