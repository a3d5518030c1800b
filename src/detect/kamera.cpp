/*
 * Works out a recording device's key and label from a card by trying sources from the most to the
 * least specific and returning at the first that yields one. The first clip in name order is read
 * through ExifTool for model and serial, and a card without any clip may instead be a sound
 * recorder known by a WAVE header. Next come XML sidecars with a serial attribute, then ARRI
 * camera identifiers or RED camera letters in the clip name. Last is a key built from the root's
 * folder layout and the clip-name prefix. The ExifTool model found first is reused in the labels
 * of the later rules.
 */
#include "detect/kamera.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <vector>

#include "base/utf8.h"
#include "detect/kamera_texte.h"
#include "detect/karte_erkennen.h"
#include "detect/medien_filter.h"
#include "detect/werkzeuge.h"
#include "platform/grossschreibung.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;
// Depth bound for the walks looking for the first clip and for sidecars; the root's own entries
// are depth 1.
constexpr int max_tiefe = 6;
// Sidecar files above 524,288 bytes are not read at all.
constexpr std::uintmax_t max_sidecar = 524'288;

// Depth first, each folder's entries in byte order of their names.
std::optional<fsys::path> erster_clip_in(Dateisystem& fs, const fsys::path& wurzel) {
  std::optional<fsys::path> clip;
  // Sorted walk, so the clip chosen does not depend on the order the file system lists entries;
  // the visitor stops at the first regular file with a clip extension.
  karte_durchlaufen(fs, wurzel, 1, max_tiefe, true, [&](const fsys::path& p, fsys::file_type art, int) {
    if (art != fsys::file_type::regular || !ist_clip_datei(p)) return false;
    clip = p;
    return true;
  });
  return clip;
}

// What ExifTool gave for the clip; each field is none when missing or when json_text rejects it
// (blank or all zeros).
struct ExifAngaben {
  std::optional<std::string> modell, seriennummer;
};

ExifAngaben exif_lesen(const fsys::path& clip, Werkzeugsperre& werkzeuge) {
  ExifAngaben angaben;
  // -j asks for JSON and -n for raw numeric values; the answer is an array with one object per
  // file, so only its first element is used.
  auto json = exiftool_antwort({"-j", "-n", "-Model", "-SerialNumber", "-CameraSerialNumber", "-InternalSerialNumber",
                                "-BodySerialNumber"},
                               {clip}, werkzeuge);
  // No answer, an empty array or a first element that isn't an object leaves both fields none.
  if (!json || json->empty() || !(*json)[0].is_object()) return angaben;
  const auto& o = (*json)[0];
  auto feld = [&](const char* name) -> std::optional<std::string> {
    auto it = o.find(name);
    return it == o.end() ? std::nullopt : json_text(*it);
  };
  angaben.modell = feld("Model");
  // The four serial tags are tried in this order and the first usable text wins; if none gives
  // one, the last assignment leaves seriennummer none.
  for (const char* name : {"SerialNumber", "CameraSerialNumber", "InternalSerialNumber", "BodySerialNumber"})
    if ((angaben.seriennummer = feld(name))) break;
  return angaben;
}

// A sidecar counts only with a serial number; the model may be missing.
struct SidecarAngaben {
  std::string seriennummer;
  std::optional<std::string> modell;
};

bool ist_xml(const fsys::path& p) { return medien_endung(p) == "xml"; }

std::optional<SidecarAngaben> sidecar_lesen(Dateisystem& fs, const fsys::path& datei) {
  auto status = fs.status(datei);
  // Size is checked before reading and again on the bytes read, so a file larger than its status
  // said is still refused; text that isn't valid UTF-8 is dropped.
  if (!status || status->groesse > max_sidecar) return std::nullopt;
  auto inhalt = fs.lesen(datei);
  if (!inhalt || inhalt->size() > max_sidecar || !utf8_gueltig(*inhalt)) return std::nullopt;
  const std::string& text = *inhalt;
  auto seriennummer = sidecar_attribut(text, "serialNo");
  // serialNo is preferred over serialNumber; a file with neither yields none, so the search goes
  // on.
  if (!seriennummer) seriennummer = sidecar_attribut(text, "serialNumber");
  if (!seriennummer) return std::nullopt;
  return SidecarAngaben{*seriennummer, sidecar_attribut(text, "modelName")};
}

// The first XML sidecar with a serial number, in the order the file system lists them.
std::optional<SidecarAngaben> sidecar_suchen(Dateisystem& fs, const fsys::path& wurzel) {
  std::optional<SidecarAngaben> fund;
  karte_durchlaufen(fs, wurzel, 1, max_tiefe, false, [&](const fsys::path& p, fsys::file_type art, int) {
    // Each XML file read overwrites fund, so one without a serial sets it back to none and the
    // walk continues; the first with a serial stops it.
    if (art == fsys::file_type::regular && ist_xml(p)) fund = sidecar_lesen(fs, p);
    return fund.has_value();
  });
  return fund;
}

// Upper-cases the model by Unicode rules and looks for any word as a substring, so the words must
// be given upper case; e.g. "Alexa Mini" becomes "ALEXA MINI" and matches ALEXA. False when there
// is no model.
bool enthaelt_gross(const std::optional<std::string>& modell, std::initializer_list<std::string_view> woerter) {
  if (!modell) return false;
  std::string gross = unicode_gross(*modell);
  return std::any_of(woerter.begin(), woerter.end(), [&](auto w) { return gross.find(w) != std::string::npos; });
}

// The camera letter of a RED clip name such as A001_C002_0101XY.R3D.
std::optional<char> red_kamera(const fsys::path& clip) {
  if (medien_endung(clip) != "r3d") return std::nullopt;
  std::string name = clip.filename().string();
  if (!utf8_gueltig(name) || name.size() < 6) return std::nullopt;
  if (!ascii_buchstabe(name[0]) || !ascii_ziffer(name[1]) || !ascii_ziffer(name[2]) || !ascii_ziffer(name[3]) ||
      name[4] != '_')
    return std::nullopt;
  // Lower-case ASCII letters become upper case, so A001_C002_0101XY.R3D and a001_C002_0101XY.R3D
  // both give 'A'.
  return static_cast<char>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
}

std::string modell_aus_name(const std::optional<fsys::path>& clip) {
  std::string praefix = clipname_praefix(clip);
  while (!praefix.empty() && (praefix.back() == '_' || praefix.back() == ' ')) praefix.pop_back();
  // A prefix that still holds a blank is taken as the model text itself.
  if (praefix.find(' ') != std::string::npos) return praefix;
  std::string gross = unicode_gross(praefix);
  // Only these exact prefixes name a maker: "GOPR" from GOPR0042.MP4 gives GoPro, while any other
  // prefix such as "VID" gives an empty model.
  if (gross == "GX" || gross == "GH" || gross == "GL" || gross == "GOPR") return "GoPro";
  if (gross == "DJI") return "DJI";
  return {};
}

// Maps a raw clip extension to a maker name; empty without a clip or for an extension not in the
// table.
std::string modell_aus_endung(const std::optional<fsys::path>& clip) {
  if (!clip) return {};
  auto endung = medien_endung(*clip).value_or("");
  struct Hersteller { std::string_view endung, name; };
  for (auto [e, name] : {Hersteller{"cine", "Phantom"}, Hersteller{"braw", "Blackmagic"}, Hersteller{"r3d", "RED"},
                         Hersteller{"ari", "ARRI"}, Hersteller{"arx", "Codex"}, Hersteller{"crm", "Canon"},
                         Hersteller{"rmf", "Canon"}, Hersteller{"nev", "Nikon"}})
    if (endung == e) return std::string(name);
  return {};
}

KameraKennung mit_seriennummer(const std::string& modell, const std::string& seriennummer, bool audio) {
  // The key holds only the serial, so a device keeps its key whichever source named its model;
  // model FX6 with serial 123456 gives key "SN:123456" and label "FX6 · SN 123456".
  return {fmt::format("SN:{}", seriennummer), fmt::format("{} · SN {}", modell, seriennummer), audio};
}

// The EBU unique source identifier carries the serial number in characters 6 to 17.
std::optional<std::string> seriennummer_aus_referenz(const std::string& referenz) {
  if (referenz.size() != 32 ||
      !std::all_of(referenz.begin(), referenz.end(), [](char c) { return ascii_buchstabe(c) || ascii_ziffer(c); }))
    return std::nullopt;
  // substr(5, 12) takes characters 6 to 17 counted from one.
  std::string nummer = referenz.substr(5, 12);
  // Leading zeros go: characters 6 to 17 reading "000012345678" give "12345678", and twelve zeros
  // give none.
  nummer.erase(0, nummer.find_first_not_of('0'));
  if (nummer.empty()) return std::nullopt;
  return nummer;
}

KameraKennung rekorder(Dateisystem& fs, const fsys::path& wurzel, const fsys::path& datei, const WaveInfo& info) {
  // Model from the bext originator, else the iXML AUDIO_RECORDER_MODEL tag, else a generic name.
  std::string modell = !info.originator.empty() ? info.originator
                                                : ixml_wert(info.ixml, "AUDIO_RECORDER_MODEL").value_or("Audio recorder");
  // The serial from the originator reference comes first; only when that fails are the three iXML
  // tags tried in order, the first found kept.
  auto seriennummer = seriennummer_aus_referenz(info.originator_reference);
  for (const char* tag : {"SERIAL_NUMBER", "SERIAL", "DEVICE_SERIAL"})
    if (!seriennummer) seriennummer = ixml_wert(info.ixml, tag);
  if (seriennummer) return mit_seriennummer(modell, *seriennummer, true);
  // Without a serial the key is the card's layout pattern, built with the sound file's name
  // prefix, plus the upper-cased model, so two recorder models on otherwise alike cards get
  // different keys.
  return {fmt::format("{}|{}", muster_schluessel(wurzel, datei, fs), unicode_gross(modell)),
          fmt::format("{} · no serial number", modell), true};
}

}  // namespace

std::string muster_schluessel(const fsys::path& wurzel, const std::optional<fsys::path>& clip, Dateisystem& fs) {
  std::set<std::string> ordner;  // std::string orders by bytes
  // Depth 1 only, and the visitor never stops the walk, so every readable folder directly under
  // the root is collected while files are ignored.
  karte_durchlaufen(fs, wurzel, 1, 1, false, [&](const fsys::path& p, fsys::file_type art, int) {
    if (art != fsys::file_type::directory) return false;
    std::string name = unicode_gross(p.filename().string());
    // Every reel folder ending in .RDM collapses into one entry, so the key doesn't change with
    // the number or names of reels.
    ordner.insert(name.ends_with(".RDM") ? "*.RDM" : name);
    return false;
  });
  std::string liste;
  // The set gives byte order without repeats: folders A001.RDM, a002.rdm and Misc give
  // "*.RDM,MISC", and with clip GX010123.MP4 the key is "MUSTER:*.RDM,MISC|GX".
  for (auto& name : ordner) liste += (liste.empty() ? "" : ",") + name;
  return fmt::format("MUSTER:{}|{}", liste, unicode_gross(clipname_praefix(clip)));
}

KameraKennung kamera_erkennen(const fsys::path& wurzel, Dateisystem& fs, Werkzeugsperre* werkzeuge) {
  auto clip = erster_clip_in(fs, wurzel);
  ExifAngaben exif;
  if (clip) {
    // Lock record local to this call when the caller passed none, so a hang here is remembered
    // only during this recognition.
    Werkzeugsperre eigene;
    exif = exif_lesen(*clip, werkzeuge ? *werkzeuge : eigene);
    // An ExifTool serial ends the search at once; the model defaults to "Camera".
    if (exif.seriennummer) return mit_seriennummer(exif.modell.value_or("Camera"), *exif.seriennummer, false);
  } else if (auto ton = tonkarte_finden(wurzel, fs)) {
    // A card with no clip file but a suitable WAVE header is taken as a sound recorder and never
    // reaches the later rules.
    return rekorder(fs, wurzel, ton->first, ton->second);
  }

  // Sidecar serial next; the label prefers the ExifTool model over the sidecar's modelName.
  if (auto sidecar = sidecar_suchen(fs, wurzel))
    return mit_seriennummer(exif.modell ? *exif.modell : sidecar->modell.value_or("Camera"), sidecar->seriennummer,
                            false);

  // Camera identifiers in the first clip's name, ARRI before RED; the ExifTool model names the
  // label only when it mentions that maker or one of its model lines.
  if (clip) {
    if (auto id = clipname_kamera_id(*clip)) {
      std::string modell = enthaelt_gross(exif.modell, {"ALEXA", "ARRI"}) ? *exif.modell : "ARRI";
      return {fmt::format("ARRI:{}", *id), fmt::format("{} · camera ID {}", modell, *id), false};
    }
    if (auto buchstabe = red_kamera(*clip)) {
      std::string modell = enthaelt_gross(exif.modell, {"RED", "KOMODO", "V-RAPTOR"}) ? *exif.modell : "RED";
      return {fmt::format("RED:{}", *buchstabe), fmt::format("{} · camera {}", modell, *buchstabe), false};
    }
  }

  // Model for the pattern label: ExifTool's, else the name prefix, else the extension's maker,
  // else a generic text; the key does not depend on it.
  std::string modell = exif.modell.value_or("");
  if (modell.empty()) modell = modell_aus_name(clip);
  if (modell.empty()) modell = modell_aus_endung(clip);
  if (modell.empty()) modell = "Unknown device";
  return {muster_schluessel(wurzel, clip, fs), fmt::format("{} · no serial number", modell), false};
}

}  // namespace ovrel
