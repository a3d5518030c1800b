// The page's files, built into the program: looked up by their exact,
// case-sensitive key ("/index.html") and served with the type of their
// extension. Read-only data; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ovrel {

struct SeitenDatei {
  std::string_view schluessel;  // "/" and the file's name
  const unsigned char* daten;
  std::size_t groesse;
};

// Every built-in file, in the byte order of its key.
const std::vector<SeitenDatei>& seiten_dateien();

// The file of exactly this key, or none.
std::optional<SeitenDatei> seiten_datei(std::string_view schluessel);

// "text/html", "text/css", "text/javascript", "image/svg+xml", "image/png",
// else "application/octet-stream".
std::string_view mime_typ(std::string_view schluessel);

}  // namespace ovrel
