/*
 * Reads clip metadata with ExifTool as JSON. clip_exif_lesen runs one process per call;
 * ExifSitzung keeps one -stay_open process and reuses it across calls. Both add each file's object
 * to ExifAntworten, keyed by its SourceFile text. A session whose process fails drops it, and the
 * next call starts a new one.
 */
#include "detect/clip_exif.h"

#include "detect/werkzeuge.h"

namespace ovrel {
namespace {

// "-j" asks for JSON output and "-n" for numeric values instead of printed forms, followed by the
// tags that are read.
const std::vector<std::string>& optionen() {
  static const std::vector<std::string> liste = {
      "-j", "-n", "-api", "LargeFileSupport=1", "-Duration", "-ImageWidth", "-ImageHeight", "-VideoFrameRate",
      "-CompressorID", "-VideoCodec", "-StartTimecode", "-TimeCode", "-SampleRate", "-BitsPerSample",
      "-NumChannels", "-MIMEType"};
  return liste;
}

// A file is known by its object's "SourceFile" text; the first object wins.
void aufnehmen(nlohmann::json& json, ExifAntworten& antworten) {
  for (auto& o : json) {
    if (!o.is_object()) continue;
    auto quelle = o.find("SourceFile");
    if (quelle == o.end() || !quelle->is_string()) continue;
    std::string pfad = quelle->get<std::string>();
    // An existing key is never replaced, not even one from an earlier call; the moved-from object
    // stays in `json`.
    antworten.try_emplace(std::move(pfad), std::move(o));
  }
}

// What ExifTool prints once it has answered a command in "-stay_open" mode.
constexpr std::string_view bereit = "{ready}\n";

}  // namespace

std::filesystem::path clip_kartenordner(const std::filesystem::path& kartenordner) {
  std::error_code ec;
  // Absolute and normalised; if making it absolute fails, the path is answered as given.
  auto karte = std::filesystem::absolute(kartenordner, ec).lexically_normal();
  return ec ? kartenordner : karte;
}

bool clip_exif_lesen(const ProzessBefehl& exiftool, const std::vector<std::filesystem::path>& dateien,
                     ExifAntworten& antworten, const std::function<void(std::size_t gegeben)>& bei_datei,
                     std::chrono::milliseconds grundzeit, bool* ueber_zeit, ExifOhneAntwort* grund) {
  auto json = exiftool_json(exiftool, optionen(), dateien, bei_datei, exiftool_grenzen(dateien.size(), grundzeit),
                            ueber_zeit, grund);
  // No JSON, no change: `antworten` stays untouched and the call answers false.
  if (!json) return false;
  aufnehmen(*json, antworten);
  return true;
}

ExifSitzung::ExifSitzung(ProzessBefehl exiftool, std::chrono::milliseconds grundzeit)
    : exiftool_(std::move(exiftool)), grundzeit_(grundzeit) {}

ExifSitzung::~ExifSitzung() = default;

bool ExifSitzung::lesen(const std::vector<std::filesystem::path>& dateien, ExifAntworten& antworten,
                        bool* ueber_zeit) {
  if (ueber_zeit) *ueber_zeit = false;
  // The process is started on first use, and again after a failure dropped it.
  if (!prozess_) {
    ProzessBefehl befehl = exiftool_;
    // "-v0": each file's answer comes as soon as it is read (exiftool_grenzen).
    for (const char* a : {"-stay_open", "True", "-@", "-", "-common_args", "-v0"}) befehl.argumente.emplace_back(a);
    befehl.argumente.insert(befehl.argumente.end(), optionen().begin(), optionen().end());
    auto gestartet = DialogProzess::starten(befehl, "-stay_open\nFalse\n");
    if (!gestartet) return false;
    prozess_ = std::move(*gestartet);
  }
  ExifDateinamen namen(dateien);
  // One file name per line, then "-execute"; the answer is read up to `bereit`.
  const std::string anfrage = namen.zeilen() + "-execute\n";
  const auto grenzen = exiftool_grenzen(dateien.size(), grundzeit_);
  auto antwort = prozess_->fragen(anfrage, bereit, grenzen);
  if (!antwort) {
    if (ueber_zeit) *ueber_zeit = zeitgrenze_erreicht(antwort.error(), exiftool_.programm, grenzen);
    // The process is dropped, so a hung or broken ExifTool is never asked again.
    prozess_.reset();
    return false;
  }
  // A run where no file gave an object prints nothing at all.
  if (antwort->find_first_not_of(" \r\n") == std::string::npos) return true;
  auto json = nlohmann::json::parse(*antwort, nullptr, false);
  // Parsed without exceptions. Invalid or non-array output answers false, but the process is kept.
  if (json.is_discarded() || !json.is_array()) return false;
  namen.zurueck(json);
  aufnehmen(json, antworten);
  return true;
}

}  // namespace ovrel
