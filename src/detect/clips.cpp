#include "detect/clips.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/parallel.h"
#include "detect/clip_exif.h"
#include "detect/clip_vorlauf.h"
#include "detect/clip_werte.h"
#include "detect/medien_filter.h"
#include "detect/tmcd.h"
#include "detect/wave.h"
#include "detect/werkzeuge.h"

namespace ovrel {
namespace {

std::string relativer_name(const std::filesystem::path& pfad, const std::filesystem::path& karte) {
  auto rel = pfad.lexically_relative(karte);
  if (rel.empty() || *rel.begin() == "..") return pfad.generic_string();
  return rel.generic_string();
}

// The media files in path order, frame sequences folded into their first frame.
std::vector<ClipPosten> posten_finden(const std::filesystem::path& karte, Dateisystem& fs) {
  auto pfade = clip_dateien(karte, fs);
  std::sort(pfade.begin(), pfade.end());
  std::map<std::filesystem::path, std::uint64_t> bilder;
  for (auto& p : pfade)
    if (ist_sequenzbild(p)) ++bilder[p.parent_path()];
  std::set<std::filesystem::path> gelistet;
  std::vector<ClipPosten> posten;
  for (auto& p : pfade)
    if (auto eintrag = bildfolge_zaehlen(bilder, gelistet, p)) posten.push_back(std::move(*eintrag));
  return posten;
}

// Hands each new stand to the caller, one call at a time, whichever thread moves it.
class StandMelden {
 public:
  StandMelden(const std::function<void(const ClipsStand&)>& melden, std::size_t posten) : melden_(melden) {
    stand_.posten = posten;
    senden();
  }
  void gelesen(std::size_t mehr) {
    if (mehr == 0) return;
    std::lock_guard sperre(mutex_);
    stand_.gelesen = std::min(stand_.posten, stand_.gelesen + mehr);
    senden();
  }
  void alle_gelesen(std::size_t vorschauen, std::size_t ohne_metadaten, std::optional<ExifOhneAntwort> grund) {
    std::lock_guard sperre(mutex_);
    stand_.gelesen = stand_.posten;
    stand_.vorschauen_gesamt = vorschauen;
    stand_.ohne_metadaten = ohne_metadaten;
    stand_.metadaten_grund = grund;
    senden();
  }
  void vorschau_versucht(bool haengt) {
    std::lock_guard sperre(mutex_);
    ++stand_.vorschauen;
    stand_.ohne_vorschau += haengt;
    senden();
  }

 private:
  void senden() {
    if (!melden_) return;
    try {
      melden_(stand_);
    } catch (...) {
    }
  }
  const std::function<void(const ClipsStand&)>& melden_;
  std::mutex mutex_;
  ClipsStand stand_;
};

// The worse of two reasons for missing answers: a hang, then a missing
// tool, then one that couldn't be started, then an unreadable answer.
void schlimmer(std::optional<ExifOhneAntwort>& grund, ExifOhneAntwort neu) {
  auto rang = [](ExifOhneAntwort g) {
    switch (g) {
      case ExifOhneAntwort::zu_spaet: return 4;
      case ExifOhneAntwort::fehlt: return 3;
      case ExifOhneAntwort::startet_nicht: return 2;
      case ExifOhneAntwort::sonst: break;
    }
    return 1;
  };
  if (!grund || rang(neu) > rang(*grund)) grund = neu;
}

// ExifTool's object for each item, in item order (null where it gave none):
// first what the reading ahead during the copy gave, then the other items,
// consecutive ones in batches of at most `exiftool_stapel_hoechstens`, one
// ExifTool run each, `prozesse` side by side; none once ExifTool has hung
// on this card (`werkzeuge`). `grund` gets why runs gave no answer.
std::vector<nlohmann::json> exif_objekte(const std::vector<ClipPosten>& posten, const ProzessBefehl& exiftool,
                                         std::size_t prozesse, std::chrono::milliseconds grundzeit, ClipVorlauf* vorlauf,
                                         Werkzeugsperre& werkzeuge, StandMelden& stand,
                                         std::optional<ExifOhneAntwort>& grund) {
  std::mutex grund_sperre;
  const std::size_t n = posten.size();
  std::vector<nlohmann::json> objekte(n);
  std::vector<std::size_t> offen;
  if (vorlauf) {
    std::unordered_map<std::string, std::size_t> stelle;
    for (std::size_t i = 0; i < n; ++i) stelle.emplace(posten[i].pfad.string(), i);
    auto antworten = vorlauf->abschliessen([&](const ExifAntworten& gegeben) {
      std::size_t posten_darunter = 0;
      for (const auto& [pfad, objekt] : gegeben) posten_darunter += stelle.contains(pfad);
      stand.gelesen(posten_darunter);
    });
    for (std::size_t i = 0; i < n; ++i) {
      auto it = antworten.find(posten[i].pfad.string());
      if (it != antworten.end()) objekte[i] = std::move(it->second);
      else offen.push_back(i);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) offen.push_back(i);
  }
  const std::size_t stapel =
      std::min(offen.size(), std::max(prozesse, (offen.size() + exiftool_stapel_hoechstens - 1) / exiftool_stapel_hoechstens));
  parallel_fuer(
      stapel,
      [&](std::size_t b) {
        const std::size_t von = offen.size() * b / stapel, bis = offen.size() * (b + 1) / stapel;
        if (werkzeuge.exiftool_gesperrt()) {
          stand.gelesen(bis - von);
          std::lock_guard sperre(grund_sperre);
          schlimmer(grund, ExifOhneAntwort::zu_spaet);
          return;
        }
        std::vector<std::filesystem::path> dateien;
        for (std::size_t k = von; k < bis; ++k) dateien.push_back(posten[offen[k]].pfad);
        std::size_t gemeldet = 0;
        ExifAntworten antworten;
        bool ueber_zeit = false;
        ExifOhneAntwort ohne = ExifOhneAntwort::sonst;
        const bool gegeben = clip_exif_lesen(
            exiftool, dateien, antworten,
            [&](std::size_t gegeben) {
              gegeben = std::min(gegeben, bis - von);
              if (gegeben > gemeldet) stand.gelesen(gegeben - std::exchange(gemeldet, gegeben));
            },
            grundzeit, &ueber_zeit, &ohne);
        if (ueber_zeit) werkzeuge.exiftool_sperren();
        if (!gegeben) {
          std::lock_guard sperre(grund_sperre);
          schlimmer(grund, ohne);
        }
        stand.gelesen(bis - von - gemeldet);
        for (std::size_t k = von; k < bis; ++k) {
          auto it = antworten.find(posten[offen[k]].pfad.string());
          if (it != antworten.end()) objekte[offen[k]] = std::move(it->second);
        }
      },
      std::min(stapel, prozesse));
  return objekte;
}

// The largest values a clip can have; a tool's value beyond is none.
constexpr double laengste_dauer = 7 * 24 * 3600.0;  // seconds
constexpr double groesstes_bild = 100000;           // pixels a side
constexpr double hoechste_bildrate = 1e6;           // frames a second (high-speed cameras)
constexpr std::size_t laengster_codec = 64;         // bytes
constexpr std::size_t laengster_timecode = 32;      // bytes
constexpr double hoechste_abtastrate = 1e7;         // samples a second
constexpr double meiste_bits = 256;                 // a sample
constexpr double meiste_kanaele = 4096;

// Whether ExifTool's object for an item held values for it and not one that
// can be taken (each beyond what a clip can have: a duration of 1e308, a
// codec name of 5,000 bytes …): its answer for the item can't be read. A
// value of 0 or an empty text is no value either way.
bool nichts_lesbar(const nlohmann::json& o) {
  if (!o.is_object()) return false;
  bool verworfen = false;
  auto zahl = [&](const char* feld, double grenze) {
    const auto it = o.find(feld);
    if (it == o.end() || it->is_null()) return false;
    const auto wert = json_zahl_wert(o, feld);
    if (wert && *wert == 0) return false;
    if (wert && im_bereich(*wert, grenze) > 0) return true;
    verworfen = true;
    return false;
  };
  auto text = [&](const char* feld, std::size_t grenze) {
    const std::string wert = json_erster_text(o, {feld});
    if (wert.empty()) return false;
    if (wert.size() <= grenze) return true;
    verworfen = true;
    return false;
  };
  const bool genommen = zahl("Duration", laengste_dauer) || zahl("ImageWidth", groesstes_bild) ||
                        zahl("ImageHeight", groesstes_bild) || zahl("VideoFrameRate", hoechste_bildrate) ||
                        text("CompressorID", laengster_codec) || text("VideoCodec", laengster_codec) ||
                        text("StartTimecode", laengster_timecode) || text("TimeCode", laengster_timecode) ||
                        zahl("SampleRate", hoechste_abtastrate) || zahl("BitsPerSample", meiste_bits) ||
                        zahl("NumChannels", meiste_kanaele);
  return verworfen && !genommen;
}

// The record of one item from ExifTool's object alone.
Clip clip_aus_metadaten(const ClipPosten& posten, const nlohmann::json& o, const std::filesystem::path& karte) {
  const auto& [pfad, bilder] = posten;
  Clip clip;
  clip.name = relativer_name(pfad, karte);
  clip.dauer = im_bereich(json_zahl(o, "Duration"), laengste_dauer);
  clip.breite = als_anzahl(im_bereich(json_zahl(o, "ImageWidth"), groesstes_bild));
  clip.hoehe = als_anzahl(im_bereich(json_zahl(o, "ImageHeight"), groesstes_bild));
  clip.fps = std::round(im_bereich(json_zahl(o, "VideoFrameRate"), hoechste_bildrate) * 1000.0) / 1000.0;
  clip.codec = codec_name(hoechstens(json_erster_text(o, {"CompressorID", "VideoCodec"}), laengster_codec));
  clip.timecode = hoechstens(json_erster_text(o, {"StartTimecode", "TimeCode"}), laengster_timecode);
  if (bilder > 0) {
    clip.name = relativer_name(pfad.parent_path(), karte);
    clip.codec = fmt::format("{} · {} frames", medien_endung(pfad) == "ari" ? "ARRIRAW" : "CinemaDNG", bilder);
    clip.dauer = clip.fps == 0 ? 0 : static_cast<double>(bilder) / clip.fps;
  } else if (ist_tondatei(pfad)) {
    std::string name = pfad.filename().string();
    clip.codec = ton_beschreibung(name.substr(name.rfind('.') + 1),
                                  im_bereich(json_zahl(o, "SampleRate"), hoechste_abtastrate),
                                  im_bereich(json_zahl(o, "BitsPerSample"), meiste_bits),
                                  im_bereich(json_zahl(o, "NumChannels"), meiste_kanaele));
  }
  return clip;
}

// A video clip: neither a frame sequence nor a sound file.
bool ist_video(const ClipPosten& posten) { return posten.bilder == 0 && !ist_tondatei(posten.pfad); }

// Whether ExifTool found the file to hold sound alone ("audio/…"), whatever
// its name says: ffmpeg would find no picture in it for a thumbnail.
bool nur_ton(const nlohmann::json& o) { return json_erster_text(o, {"MIMEType"}).starts_with("audio/"); }

// Writes the thumbnail of a video clip; true when ffmpeg made the file.
// `ueber_zeit` tells whether ffmpeg was ended at its time limit.
bool vorschau_machen(Dateisystem& fs, const std::filesystem::path& ffmpeg, const std::filesystem::path& clip,
                     double dauer, const std::filesystem::path& ziel, std::chrono::milliseconds grundzeit,
                     bool& ueber_zeit) {
  // "file:" keeps a name such as "http:x.mov" or "concat:a|b" from being read as a protocol.
  const ProzessBefehl befehl{ffmpeg.string(),
                             {"-loglevel", "error", "-y", "-ss", fmt::format("{:.2f}", 0.1 * dauer), "-i",
                              "file:" + clip.string(), "-frames:v", "1", "-vf", "scale=240:-2", "-q:v", "5",
                              "file:" + ziel.string()}};
  const auto grenzen = vorschau_grenzen(grundzeit);
  auto lauf = prozess_ausfuehren(befehl, grenzen);
  ueber_zeit = !lauf && zeitgrenze_erreicht(lauf.error(), befehl.programm, grenzen);
  return lauf && lauf->exit_code == 0 && fs.existiert(ziel);
}

}  // namespace

std::filesystem::path vorschau_ordner(const std::filesystem::path& datenordner, const std::string& fingerprint) {
  return datenordner / "Vorschau" / fingerprint;
}

std::vector<Clip> clips_lesen(const std::filesystem::path& kartenordner, const std::filesystem::path& vorschau,
                              Dateisystem& fs, const ClipsOptionen& optionen) {
  const auto karte = clip_kartenordner(kartenordner);
  auto posten = posten_finden(karte, fs);
  if (posten.empty()) return {};

  const std::size_t prozesse = optionen.prozesse ? optionen.prozesse : kerne();
  StandMelden stand(optionen.melden, posten.size());
  // The tools that hang on this card: found while it was copied, or here.
  Werkzeugsperre eigene;
  Werkzeugsperre& werkzeuge = optionen.vorlauf     ? optionen.vorlauf->werkzeuge()
                              : optionen.werkzeuge ? *optionen.werkzeuge
                                                   : eigene;
  std::optional<ExifOhneAntwort> grund;
  // ExifTool that hung while the card was read or copied left what the reading ahead didn't get.
  if (werkzeuge.exiftool_gesperrt()) grund = ExifOhneAntwort::zu_spaet;
  auto objekte = exif_objekte(posten, optionen.exiftool ? *optionen.exiftool : exiftool_pfad(),
                              prozesse, optionen.grundzeit, optionen.vorlauf, werkzeuge, stand, grund);
  // Without metadata: the items ExifTool gave no object for, and those whose
  // object held nothing that could be read (its answer can't be read then).
  const auto unlesbar = static_cast<std::size_t>(std::ranges::count_if(objekte, nichts_lesbar));
  const auto ohne_metadaten =
      unlesbar +
      static_cast<std::size_t>(std::ranges::count_if(objekte, [](const nlohmann::json& o) { return o.is_null(); }));
  if (unlesbar > 0) schlimmer(grund, ExifOhneAntwort::sonst);
  std::optional<std::filesystem::path> ffmpeg = fs.ordner_anlegen(vorschau) ? ffmpeg_pfad() : std::nullopt;

  std::vector<Clip> clips;
  clips.reserve(posten.size());
  // The items whose own file is read once more: sound files for their
  // header, video clips with a duration for their timecode track and
  // thumbnail (unless the file holds no picture).
  std::vector<std::size_t> nachlesen;
  std::vector<bool> mit_vorschau(posten.size());
  std::size_t vorschauen = 0;
  for (std::size_t i = 0; i < posten.size(); ++i) {
    clips.push_back(clip_aus_metadaten(posten[i], objekte[i], karte));
    const bool video = ist_video(posten[i]);
    const bool ton = posten[i].bilder == 0 && !video;
    if (ton || (video && clips[i].dauer > 0)) nachlesen.push_back(i);
    mit_vorschau[i] = video && ffmpeg && clips[i].dauer > 0 && !nur_ton(objekte[i]);
    if (mit_vorschau[i]) ++vorschauen;
  }
  objekte.clear();
  if (ohne_metadaten == 0) grund.reset();
  stand.alle_gelesen(vorschauen, ohne_metadaten, grund);

  parallel_fuer(
      nachlesen.size(),
      [&](std::size_t k) {
        const std::size_t i = nachlesen[k];
        const auto& pfad = posten[i].pfad;
        Clip& clip = clips[i];
        if (!ist_video(posten[i])) {
          auto wave = wave_lesen(pfad, fs);
          if (wave && wave->sample_rate != 0 && (wave->has_bext || !wave->ixml.empty()))
            clip.timecode = bext_timecode(wave->time_reference, wave->sample_rate);
          return;
        }
        if (clip.timecode.empty())
          if (auto start = tmcd_lesen(pfad)) clip.timecode = start_timecode(*start, clip.fps);
        if (!mit_vorschau[i]) return;
        bool haengt = werkzeuge.ffmpeg_gesperrt();
        if (!haengt) {
          auto bild = vorschau / fmt::format("{:04}.jpg", i);
          if (vorschau_machen(fs, *ffmpeg, pfad, clip.dauer, bild, optionen.grundzeit, haengt))
            clip.vorschau = bild.filename().string();
          if (haengt) werkzeuge.ffmpeg_sperren();
        }
        stand.vorschau_versucht(haengt);
      },
      prozesse);
  return clips;
}

}  // namespace ovrel
