/*
 * Looks up the built-in page files by exact key, inflates a stored zlib stream with GIO's
 * decompressor, and picks a content type from the key's ending; seite_lesen chains the lookup and
 * the decoding.
 */
#include "shell/seiten_dateien.h"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace ovrel {

std::optional<SeitenDatei> seiten_datei(std::string_view schluessel) {
  // A linear scan that returns a copy of the first entry whose key matches byte for byte.
  for (const SeitenDatei& d : seiten_dateien())
    if (d.schluessel == schluessel) return d;
  return std::nullopt;
}

std::optional<std::string> entpacken(std::span<const unsigned char> gepackt, std::size_t groesse) {
  GZlibDecompressor* entpacker = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
  std::string aus(groesse + 1, '\0');  // one byte more shows a stream longer than stated
  std::size_t gelesen = 0, geschrieben = 0;
  bool fertig = false;
  for (;;) {
    gsize r = 0, w = 0;
    GError* fehler = nullptr;
    GConverterResult ergebnis = g_converter_convert(
        G_CONVERTER(entpacker), gepackt.data() + gelesen, gepackt.size() - gelesen, aus.data() + geschrieben,
        aus.size() - geschrieben, G_CONVERTER_INPUT_AT_END, &r, &w, &fehler);
    gelesen += r;
    geschrieben += w;
    if (ergebnis == G_CONVERTER_ERROR) {
      g_error_free(fehler);
      break;
    }
    if (ergebnis == G_CONVERTER_FINISHED) {
      fertig = true;
      break;
    }
    // A full buffer or a call that moved no bytes ends the loop without the stream's end.
    if (geschrieben == aus.size() || (r == 0 && w == 0)) break;
  }
  g_object_unref(entpacker);
  // A stream that stops early, ends late or leaves input unread yields nothing.
  if (!fertig || geschrieben != groesse || gelesen != gepackt.size()) return std::nullopt;
  aus.resize(groesse);
  return aus;
}

std::optional<std::string> seite_lesen(std::string_view schluessel) {
  auto datei = seiten_datei(schluessel);
  if (!datei) return std::nullopt;
  return entpacken({datei->gepackt, datei->gepackt_groesse}, datei->groesse);
}

std::string_view mime_typ(std::string_view schluessel) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> typen = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
  }};
  // "/app.js" ends with ".js" and gives "text/javascript"; "/logo.PNG" matches no ending, since
  // the comparison is case-sensitive.
  for (auto [endung, typ] : typen)
    if (schluessel.ends_with(endung)) return typ;
  return "application/octet-stream";
}

}  // namespace ovrel
