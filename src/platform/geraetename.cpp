/*
 * Picks a device name from COMPUTERNAME, then from the host name that rechnername() gives, then
 * "PC". It takes the first value that is present, valid UTF-8 and not empty by ist_leer, and
 * returns that value unchanged.
 */
#include "platform/geraetename.h"

#include <cstdlib>

#include "base/utf8.h"
#include "platform/rechnername.h"

namespace ovrel {
namespace {

bool brauchbar(const std::optional<std::string>& name) {
  return name && utf8_gueltig(*name) && !ist_leer(*name);
}

}  // namespace

std::string geraetename_aus(const std::optional<std::string>& computername,
                            const std::optional<std::string>& hostname) {
  if (brauchbar(computername)) return *computername;
  if (brauchbar(hostname)) return *hostname;
  return "PC";
}

std::string geraetename() {
  const char* wert = std::getenv("COMPUTERNAME");
  return geraetename_aus(wert ? std::optional<std::string>(wert) : std::nullopt, rechnername());
}

}  // namespace ovrel
