// The page's files, built into the program zlib-compressed in a static table:
// looked up by their exact, case-sensitive key ("/index.html"), decoded into a
// new buffer on every request, and served with the type of their extension.
// Read-only data; every function is safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

struct SeitenDatei {
  std::string_view schluessel;  // "/" and the file's name
  const unsigned char* gepackt;  // one complete zlib stream
  std::size_t gepackt_groesse;
  std::size_t groesse;  // of the plain file
};

// Every built-in file, in the byte order of its key.
const std::vector<SeitenDatei>& seiten_dateien();

// The table entry of exactly this key, or none.
std::optional<SeitenDatei> seiten_datei(std::string_view schluessel);

// The plain bytes of one stored stream; none unless it is one complete zlib
// stream of exactly `groesse` bytes.
std::optional<std::string> entpacken(std::span<const unsigned char> gepackt, std::size_t groesse);

// The plain bytes of the file of exactly this key; none for a key that no file
// has, and for a stored stream that doesn't decode.
std::optional<std::string> seite_lesen(std::string_view schluessel);

// "text/html", "text/css", "text/javascript", "image/svg+xml", "image/png",
// else "application/octet-stream".
std::string_view mime_typ(std::string_view schluessel);

}  // namespace ovrel
