/*
 * Turns what a clip's tools report into the values of its record. Four-character codes become
 * codec names, and sample rates and counts become a sound description. Sample offsets and second
 * offsets become timecodes. ExifTool numbers are taken whether they come as JSON numbers or as
 * decimal text, and range checks turn unusable values into 0 or empty text. Raw frame sequences
 * are folded using a frame count per folder, built beforehand, and a set of folders already listed
 * that `bildfolge_zaehlen` fills as it goes, so the first frame of a folder to arrive is the one
 * kept.
 */
#include "detect/clip_werte.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/dezimalzahl.h"
#include "base/utf8.h"
#include "detect/medien_filter.h"

namespace ovrel {
namespace {

// A whole number without a fraction, anything else as the shortest text that reads back.
std::string zahl_text(double x) {
  // The 1e15 bound keeps the cast to long long in range: 48.0 prints "48", while 44.1 takes the
  // shortest general form.
  if (x == std::floor(x) && std::abs(x) < 1e15) return fmt::format("{}", static_cast<long long>(x));
  return fmt::format("{}", x);
}

}  // namespace

std::string codec_name(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> namen = {{
      {"avc1", "H.264"}, {"avc3", "H.264"}, {"hvc1", "H.265"}, {"hev1", "H.265"},
      {"apch", "ProRes 422 HQ"}, {"apcn", "ProRes 422"}, {"apcs", "ProRes 422 LT"},
      {"apco", "ProRes 422 Proxy"}, {"ap4h", "ProRes 4444"}, {"ap4x", "ProRes 4444 XQ"},
      {"aprn", "ProRes RAW"}, {"aprh", "ProRes RAW"},
  }};
  for (auto& [c, name] : namen)
    if (c == code) return std::string(name);
  return std::string(code);
}

std::string ton_beschreibung(std::string_view endung, double abtastrate, double bits, double kanaele) {
  std::string text = ascii_gross(endung);
  if (abtastrate > 0) {
    double khz = abtastrate / 1000.0;
    // 48000 gives 48.0, whole, so "48 kHz"; 44100 gives 44.1, so "44.1 kHz" with one decimal.
    text += khz == std::floor(khz) ? fmt::format(" · {} kHz", zahl_text(khz)) : fmt::format(" · {:.1f} kHz", khz);
  }
  if (bits > 0) text += fmt::format(" · {}-bit", zahl_text(bits));
  if (kanaele > 0) text += fmt::format(" · {} ch", zahl_text(kanaele));
  return text;
}

std::string bext_timecode(std::uint64_t zeitreferenz, std::uint32_t abtastrate) {
  // Whole seconds since midnight, hours wrapping at 24: 172800000 samples at 48000 give 3600 s,
  // "01:00:00". A rate of 0 is kept out by the clip list's check before this call.
  std::uint64_t s = zeitreferenz / abtastrate;
  return fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

std::string start_timecode(double sekunden, double fps) {
  // 3661.5 s at 23.976 fps: n is 24, total 87876 frames, so s is 3661 and f is 12, giving
  // "01:01:01:12". A negative start gives all zeros.
  auto n = static_cast<std::uint64_t>(std::max(1.0, std::round(fps)));
  double gesamt = std::round(sekunden * static_cast<double>(n));
  auto total = gesamt > 0 ? static_cast<std::uint64_t>(gesamt) : 0;
  std::uint64_t s = total / n, f = total % n;
  return fmt::format("{:02}:{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60, f);
}

std::optional<double> json_zahl_wert(const nlohmann::json& objekt, const char* feld) {
  if (!objekt.is_object()) return std::nullopt;
  auto it = objekt.find(feld);
  if (it == objekt.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return std::nullopt;
  return dezimalzahl(it->get_ref<const std::string&>());
}

std::uint32_t als_anzahl(double x) {
  // The negated test also sends NaN to 0.
  if (!(x > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(x, double(std::numeric_limits<std::uint32_t>::max())));
}

double json_zahl(const nlohmann::json& objekt, const char* feld) { return json_zahl_wert(objekt, feld).value_or(0); }

double im_bereich(double x, double hoechstens) { return std::isfinite(x) && x >= 0 && x <= hoechstens ? x : 0; }

std::string hoechstens(std::string text, std::size_t bytes) { return text.size() <= bytes ? std::move(text) : std::string(); }

std::string json_erster_text(const nlohmann::json& objekt, std::initializer_list<const char*> felder) {
  if (!objekt.is_object()) return {};
  for (const char* feld : felder) {
    auto it = objekt.find(feld);
    if (it == objekt.end() || !it->is_string()) continue;
    auto text = leerraum_trimmen(it->get_ref<const std::string&>());
    if (!text.empty()) return std::string(text);
  }
  return {};
}

bool ist_sequenzbild(const std::filesystem::path& pfad) {
  auto endung = medien_endung(pfad);
  if (endung != "ari" && endung != "dng") return false;
  for (auto& teil : pfad) {
    std::string t = teil.string();
    // Only the letters a–z are raised, so "dcim" and "Dcim" match too.
    if (t.size() == 4 && std::equal(t.begin(), t.end(), "DCIM", [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
        }))
      return false;
  }
  return true;
}

std::optional<ClipPosten> bildfolge_zaehlen(const std::map<std::filesystem::path, std::uint64_t>& bilder_je_ordner,
                                            std::set<std::filesystem::path>& gelistet,
                                            const std::filesystem::path& pfad) {
  auto ordner = pfad.parent_path();
  auto it = bilder_je_ordner.find(ordner);
  // A folder with fewer than 24 frames keeps each frame as its own item with count 0.
  if (it == bilder_je_ordner.end() || it->second < 24 || !ist_sequenzbild(pfad)) return ClipPosten{pfad, 0};
  // The insert fails for a folder already listed, so later frames of it are dropped.
  if (!gelistet.insert(ordner).second) return std::nullopt;
  return ClipPosten{pfad, it->second};
}

}  // namespace ovrel
