// Where the program reaches its web services: the maker's (the update feed,
// the feedback endpoint and the companion relay) and Frame.io's (the API and
// the identity service). Normally the built-in addresses. When the
// environment variable OVREL_TESTDIENST names a server on this computer
// ("http://127.0.0.1:{port}"), every address keeps its path and goes to that
// server instead, so the window tests can run the real program
// against a local test server. Any other value is ignored: nothing but this
// computer can stand in for the maker, and an update must still carry the
// maker's signature. Thread-safe (only reads the environment).
#pragma once

#include <string>
#include <string_view>

#include "frameio/frameio_anfrage.h"

namespace ovrel {

inline constexpr const char* testdienst_variable = "OVREL_TESTDIENST";

// `eingebaut` ("https://host/path?query"), or the same path and query on
// the local server that OVREL_TESTDIENST names.
std::string dienst_adresse(std::string_view eingebaut);

// The same with the variable's value given (null when unset).
std::string dienst_adresse_mit(std::string_view eingebaut, const char* testdienst);

// Frame.io's API and identity service, through dienst_adresse.
FrameioDienste frameio_dienste();

}  // namespace ovrel
