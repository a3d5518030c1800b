/*
 * Reads the stored account file into a status and writes that status as a compact JSON object for
 * the state snapshot; an account konto_lesen can't give yields the default, unconnected status.
 */
#include "app/dienste/frameio_status.h"

#include "base/json_schreiben.h"
#include "frameio/konto.h"

namespace ovrel {

FrameioStatus frameio_status_lesen(const std::filesystem::path& datei) {
  auto konto = konto_lesen(datei);
  if (!konto) return {};
  return {!konto->access_token.empty(), konto->name, konto->projekt_id, konto->projekt_name};
}

std::string frameio_status_json(const FrameioStatus& s) {
  JsonSchreiber aus(false);
  aus.objekt_anfang();
  // Written as false whatever the status holds.
  aus.feld("eingerichtet", false);
  aus.feld("verbunden", s.verbunden);
  aus.feld("name", s.name);
  aus.feld("projekt_id", s.projekt_id);
  aus.feld("projekt_name", s.projekt_name);
  aus.objekt_ende();
  return aus.nehmen();
}

}  // namespace ovrel
