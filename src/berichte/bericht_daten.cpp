#include "berichte/bericht_daten.h"

namespace ovrel {

std::string_view erste_spalte(Benennung benennung) {
  return benennung == Benennung::Camera ? "Camera" : "Operator";
}

double clips_dauer(const Entry& e) {
  double summe = 0;
  for (const Clip& c : e.clips) summe += c.dauer;
  return summe;
}

}  // namespace ovrel
