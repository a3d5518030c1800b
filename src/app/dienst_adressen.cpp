/*
 * Redirects built-in service addresses to a local test server named by OVREL_TESTDIENST, keeping
 * each address's path and query.
 */
#include "app/dienst_adressen.h"

#include <charconv>
#include <cstdlib>

namespace ovrel {
namespace {

// "http://127.0.0.1:" followed by a port from 1 to 65535 and nothing else.
bool ist_lokaler_dienst(std::string_view basis) {
  constexpr std::string_view anfang = "http://127.0.0.1:";
  if (!basis.starts_with(anfang)) return false;
  std::string_view port = basis.substr(anfang.size());
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  unsigned wert = 0;
  auto [ende, fehler] = std::from_chars(port.data(), port.data() + port.size(), wert);
  return fehler == std::errc() && ende == port.data() + port.size() && wert <= 65535;
}

}  // namespace

std::string dienst_adresse_mit(std::string_view eingebaut, const char* testdienst) {
  if (!testdienst || !ist_lokaler_dienst(testdienst)) return std::string(eingebaut);
  auto schema = eingebaut.find("://");
  auto pfad = schema == std::string_view::npos ? std::string_view::npos : eingebaut.find('/', schema + 3);
  return std::string(testdienst) + std::string(pfad == std::string_view::npos ? "/" : eingebaut.substr(pfad));
}

std::string dienst_adresse(std::string_view eingebaut) {
  return dienst_adresse_mit(eingebaut, std::getenv(testdienst_variable));
}

FrameioDienste frameio_dienste() {
  FrameioDienste d = frameio_dienste_standard();
  d.api_basis = dienst_adresse(d.api_basis);
  d.token_adresse = dienst_adresse(d.token_adresse);
  return d;
}

}  // namespace ovrel
