/*
 * Builds the program's Umgebung from the machine's file system, volume and clock singletons.
 */
#include "platform/umgebung.h"

namespace ovrel {

Umgebung system_umgebung() { return {&system_dateisystem(), &system_laufwerke(), &system_wanduhr()}; }

}  // namespace ovrel
