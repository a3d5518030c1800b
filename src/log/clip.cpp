#include "log/clip.h"

#include <array>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"

namespace ovrel {
namespace {

constexpr std::array<std::string_view, 9> felder = {"name",  "dauer",    "breite",   "hoehe", "fps",
                                                    "codec", "timecode", "vorschau", "sync"};
enum Feld : std::size_t { Name, Dauer, Breite, Hoehe, Fps, Codec, Timecode, Vorschau, Sync };
constexpr std::array<std::size_t, 6> pflicht = {Name, Dauer, Breite, Hoehe, Fps, Codec};

Gelesen<std::optional<std::string>> vorschau_lesen(const JsonWert& w) {
  if (w.art == JsonWert::Art::Null) return std::optional<std::string>{};
  if (w.art != JsonWert::Art::Text) return std::unexpected(typfehler(w, "a string or null"));
  return std::optional<std::string>{w.text};
}

Gelesen<Clip> ein_clip_lesen(const JsonWert& wert) {
  Clip c;
  auto ok = felder_lesen(wert, "struct Clip", felder, pflicht,
                         [&](std::size_t feld, const JsonWert& w) -> Gelesen<void> {
                           switch (feld) {
                             case Name: return setzen(c.name, text_lesen(w));
                             case Dauer: return setzen(c.dauer, f64_lesen(w));
                             case Breite: return setzen(c.breite, u32_lesen(w));
                             case Hoehe: return setzen(c.hoehe, u32_lesen(w));
                             case Fps: return setzen(c.fps, f64_lesen(w));
                             case Codec: return setzen(c.codec, text_lesen(w));
                             case Timecode: return setzen(c.timecode, text_lesen(w));
                             case Vorschau: return setzen(c.vorschau, vorschau_lesen(w));
                             default: return setzen(c.sync, text_lesen(w));
                           }
                         });
  if (!ok) return std::unexpected(ok.error());
  return c;
}

}  // namespace

std::expected<std::vector<Clip>, std::string> clip_lesen(const JsonWert& wert) {
  return liste_lesen<Clip>(wert, ein_clip_lesen);
}

void clip_schreiben(JsonSchreiber& aus, const Clip& c) {
  aus.objekt_anfang();
  aus.feld("name", c.name);
  aus.feld("dauer", c.dauer);
  aus.feld("breite", c.breite);
  aus.feld("hoehe", c.hoehe);
  aus.feld("fps", c.fps);
  aus.feld("codec", c.codec);
  aus.feld("timecode", c.timecode);
  aus.schluessel("vorschau");
  if (c.vorschau) aus.text(*c.vorschau);
  else aus.null();
  aus.feld("sync", c.sync);
  aus.objekt_ende();
}

}  // namespace ovrel
