/*
 * Reads and writes clips as JSON, and holds a clip list as one shared compact byte string that is
 * decoded only while it is walked. kodieren encodes the whole list. The iterator decodes one clip
 * at a time into a Clip it reuses, so a codec left out as "same as before" still holds the
 * previous clip's value. The list is therefore read front to back: indexing walks from the start,
 * and push_back decodes and re-encodes every clip.
 */
#include "log/clip.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"

namespace ovrel {
namespace {

// The order here must match the Feld enum, since the switch below maps the callback's field index
// through those enum values.
constexpr std::array<std::string_view, 9> felder = {"name",  "dauer",    "breite",   "hoehe", "fps",
                                                    "codec", "timecode", "vorschau", "sync"};
enum Feld : std::size_t { Name, Dauer, Breite, Hoehe, Fps, Codec, Timecode, Vorschau, Sync };
// Timecode, preview and sync are not required.
constexpr std::array<std::size_t, 6> pflicht = {Name, Dauer, Breite, Hoehe, Fps, Codec};

Gelesen<std::optional<std::string>> vorschau_lesen(const JsonWert& w) {
  // A JSON null means no preview; any type other than null or string is an error.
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
  // A failure in any field is returned as it is, and the partly filled clip is dropped.
  if (!ok) return std::unexpected(ok.error());
  return c;
}

// The compact form of a clip list: per clip its texts as a length (a varint)
// and their bytes, the numbers as they are in memory. The codec, which one
// card's clips nearly all share, is the length 0 when it equals the clip
// before's; other texts have their length plus one.
void zahl_anhaengen(std::string& aus, std::uint64_t z) {
  // Seven bits go into each byte, lowest first, with the high bit set on every byte but the last:
  // 300 becomes 0xAC 0x02.
  while (z >= 0x80) {
    aus += static_cast<char>((z & 0x7f) | 0x80);
    z >>= 7;
  }
  aus += static_cast<char>(z);
}

std::uint64_t zahl_lesen(const std::string& d, std::size_t& pos) {
  std::uint64_t z = 0;
  for (int schieben = 0;; schieben += 7) {
    const auto b = static_cast<unsigned char>(d[pos++]);
    // Each byte adds its low seven bits at the next position; a byte without the high bit ends the
    // number.
    z |= std::uint64_t{b & 0x7fu} << schieben;
    if (!(b & 0x80)) return z;
  }
}

void text_anhaengen(std::string& aus, std::string_view t) {
  // The stored length is one more than the size, which keeps 0 free for "same codec" and "no
  // preview": "abc" is 4 and its bytes, and an empty text is 1.
  zahl_anhaengen(aus, t.size() + 1);
  aus += t;
}

void text_lesen_nach(const std::string& d, std::size_t& pos, std::uint64_t laenge_plus_eins, std::string& t) {
  t.assign(d, pos, laenge_plus_eins - 1);
  pos += laenge_plus_eins - 1;
}

void text_lesen_nach(const std::string& d, std::size_t& pos, std::string& t) {
  text_lesen_nach(d, pos, zahl_lesen(d, pos), t);
}

void kommazahl_anhaengen(std::string& aus, double z) {
  char b[sizeof z];
  std::memcpy(b, &z, sizeof z);
  aus.append(b, sizeof b);
}

double kommazahl_lesen(const std::string& d, std::size_t& pos) {
  double z;
  std::memcpy(&z, d.data() + pos, sizeof z);
  pos += sizeof z;
  return z;
}

void clip_anhaengen(std::string& aus, const Clip& c, const std::string* codec_davor) {
  text_anhaengen(aus, c.name);
  kommazahl_anhaengen(aus, c.dauer);
  zahl_anhaengen(aus, c.breite);
  zahl_anhaengen(aus, c.hoehe);
  kommazahl_anhaengen(aus, c.fps);
  // Leaving the codec out works only because the decoder keeps the previous clip's codec in the
  // Clip it reuses.
  if (codec_davor && *codec_davor == c.codec) zahl_anhaengen(aus, 0);
  else text_anhaengen(aus, c.codec);
  text_anhaengen(aus, c.timecode);
  // No preview is 0, while an empty preview is 1, so the two stay apart.
  if (c.vorschau) text_anhaengen(aus, *c.vorschau);
  else zahl_anhaengen(aus, 0);
  text_anhaengen(aus, c.sync);
}

// Decodes the clip at `pos` into `c`, which holds the clip before (for its codec).
void clip_dekodieren(const std::string& d, std::size_t& pos, Clip& c) {
  text_lesen_nach(d, pos, c.name);
  c.dauer = kommazahl_lesen(d, pos);
  c.breite = static_cast<std::uint32_t>(zahl_lesen(d, pos));
  c.hoehe = static_cast<std::uint32_t>(zahl_lesen(d, pos));
  c.fps = kommazahl_lesen(d, pos);
  // A zero keeps the codec already in `c`, which is the previous clip's; the first clip always
  // stores its codec because codec_davor starts null.
  if (std::uint64_t n = zahl_lesen(d, pos); n != 0) text_lesen_nach(d, pos, n, c.codec);
  text_lesen_nach(d, pos, c.timecode);
  if (std::uint64_t n = zahl_lesen(d, pos); n == 0) {
    c.vorschau.reset();
  } else {
    if (!c.vorschau) c.vorschau.emplace();
    text_lesen_nach(d, pos, n, *c.vorschau);
  }
  text_lesen_nach(d, pos, c.sync);
}

std::shared_ptr<const std::string> kodieren(const std::vector<Clip>& clips) {
  // An empty list has no buffer; the iterator decodes nothing when the count is zero, so the null
  // pointer is never read.
  if (clips.empty()) return nullptr;
  auto d = std::make_shared<std::string>();
  std::size_t schaetzung = 0;
  // The estimate is rough: it counts 40 bytes per clip beyond name, timecode and sync, and
  // shrink_to_fit releases what is unused.
  for (const Clip& c : clips) schaetzung += 40 + c.name.size() + c.timecode.size() + c.sync.size();
  d->reserve(schaetzung);
  const std::string* codec_davor = nullptr;
  for (const Clip& c : clips) {
    clip_anhaengen(*d, c, codec_davor);
    codec_davor = &c.codec;
  }
  d->shrink_to_fit();
  return d;
}

}  // namespace

ClipListe::Iterator::Iterator(const ClipListe* liste, std::size_t index) : liste_(liste), index_(index) {
  // The first clip is decoded at construction, so dereferencing reads a clip that is already
  // decoded.
  if (index_ < liste_->anzahl_) clip_dekodieren(*liste_->daten_, pos_, clip_);
}

ClipListe::Iterator& ClipListe::Iterator::operator++() {
  // Decoding continues from pos_, where the last clip ended, so the iterator can only advance one
  // clip at a time.
  if (++index_ < liste_->anzahl_) clip_dekodieren(*liste_->daten_, pos_, clip_);
  return *this;
}

ClipListe::ClipListe(const std::vector<Clip>& clips) : daten_(kodieren(clips)), anzahl_(clips.size()) {}

ClipListe::ClipListe(std::initializer_list<Clip> clips) : ClipListe(std::vector<Clip>(clips)) {}

ClipListe::Iterator ClipListe::end() const {
  Iterator it;
  it.liste_ = this;
  it.index_ = anzahl_;
  return it;
}

const Clip ClipListe::operator[](std::size_t i) const {
  auto it = begin();
  // Each step decodes one clip, so the i-th clip costs i+1 decodes.
  for (std::size_t n = 0; n < i; ++n) ++it;
  return *it;
}

void ClipListe::push_back(const Clip& c) {
  // The whole list is decoded, extended and encoded again, and the new buffer replaces the old
  // one.
  std::vector<Clip> clips = liste();
  clips.push_back(c);
  *this = ClipListe(clips);
}

bool ClipListe::operator==(const ClipListe& o) const {
  if (anzahl_ != o.anzahl_) return false;
  // Lists that share one buffer are equal without decoding; otherwise their clips are compared one
  // by one.
  if (daten_ == o.daten_) return true;
  return std::equal(begin(), end(), o.begin(), o.end());
}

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
  // No preview is written as JSON null, which vorschau_lesen reads back as none.
  if (c.vorschau) aus.text(*c.vorschau);
  else aus.null();
  aus.feld("sync", c.sync);
  aus.objekt_ende();
}

}  // namespace ovrel
