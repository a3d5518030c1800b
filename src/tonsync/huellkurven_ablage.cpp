/*
 * Turns onset envelopes into checked byte files and back, stores them under a key made of a media
 * file's fingerprint and size, and fetches an envelope from the store before falling back to an
 * ffmpeg decode. A file is the 8-byte mark, an 8-byte count n, n 4-byte floats and an XXH3-64 of
 * all bytes before it. huellkurve_holen reads the store first, then asks the run's Werkzeugsperre,
 * and only then decodes; a decode past its time limit locks ffmpeg for the rest of the run.
 */
#include "tonsync/huellkurven_ablage.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <xxhash.h>

#include "offload/fingerabdruck.h"
#include "tonsync/huellkurve.h"

namespace ovrel {
namespace {

constexpr std::string_view marke = "OVRLHK1\n";
constexpr std::size_t kopf = 16;  // mark and count
constexpr std::size_t schluss = 8;

// Counts, values and sums are copied with memcpy in native byte order, so the file layout holds
// only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "envelope files are little-endian");

void zahl_anhaengen(std::string& aus, std::uint64_t n) {
  char b[8];
  std::memcpy(b, &n, 8);
  aus.append(b, 8);
}

std::uint64_t zahl_lesen(std::string_view bytes, std::size_t ab) {
  std::uint64_t n;
  std::memcpy(&n, bytes.data() + ab, 8);
  return n;
}

}  // namespace

// None when no status can be had or the path isn't a regular file; a fingerprint 0x1a2b and 5000
// bytes give "0000000000001a2b-5000".
std::optional<std::string> huellkurven_schluessel(const std::filesystem::path& datei, Dateisystem& fs) {
  auto st = fs.ziel_status(datei);
  if (!st || st->art != std::filesystem::file_type::regular) return std::nullopt;
  return fmt::format("{:016x}-{}", fingerabdruck(datei, fs), st->groesse);
}

// Three values give 16 + 12 + 8 = 36 bytes.
std::string huellkurve_kodieren(std::span<const float> werte) {
  std::string aus;
  aus.reserve(kopf + 4 * werte.size() + schluss);
  aus += marke;
  zahl_anhaengen(aus, werte.size());
  aus.append(reinterpret_cast<const char*>(werte.data()), 4 * werte.size());
  zahl_anhaengen(aus, XXH3_64bits(aus.data(), aus.size()));
  return aus;
}

std::optional<std::vector<float>> huellkurve_dekodieren(std::string_view bytes) {
  if (bytes.size() < kopf + schluss || bytes.substr(0, marke.size()) != marke) return std::nullopt;
  std::uint64_t anzahl = zahl_lesen(bytes, marke.size());
  // Bounding the count by the room left before multiplying keeps 4 * anzahl from wrapping; for 36
  // bytes the room is 12 bytes, so only a count of 3 passes.
  if (anzahl > (bytes.size() - kopf - schluss) / 4 || bytes.size() != kopf + 4 * anzahl + schluss) return std::nullopt;
  std::size_t ende = bytes.size() - schluss;
  if (XXH3_64bits(bytes.data(), ende) != zahl_lesen(bytes, ende)) return std::nullopt;
  std::vector<float> werte(anzahl);
  std::memcpy(werte.data(), bytes.data() + kopf, 4 * anzahl);
  for (float w : werte)
    if (!std::isfinite(w)) return std::nullopt;
  return werte;
}

std::optional<std::vector<float>> HuellkurvenAblage::laden(const std::string& schluessel) const {
  if (ordner_.empty()) return std::nullopt;
  auto bytes = fs_.lesen(ordner_ / (schluessel + ".hk"));
  if (!bytes) return std::nullopt;
  return huellkurve_dekodieren(*bytes);
}

void HuellkurvenAblage::ablegen(const std::string& schluessel, std::span<const float> werte) const {
  if (ordner_.empty() || !fs_.ordner_anlegen(ordner_)) return;
  auto ziel = ordner_ / (schluessel + ".hk");
  // Named after the key and the writing thread, so two threads writing one key never share a
  // temporary file.
  auto temp = ordner_ / fmt::format(".{}.{:x}.tmp", schluessel, std::hash<std::thread::id>{}(std::this_thread::get_id()));
  (void)durch_temp_ersetzen(fs_, ziel, temp, huellkurve_kodieren(werte));
}

std::optional<std::vector<float>> huellkurve_holen(const HuellkurvenAblage& ablage, const std::filesystem::path& datei,
                                                   Dateisystem& fs) {
  // A fresh lock for this call alone, so a hang here bars no later call; zu_spaet is dropped.
  Werkzeugsperre eigene;
  bool zu_spaet = false;
  return huellkurve_holen(ablage, datei, fs, eigene, zu_spaet);
}

std::optional<std::vector<float>> huellkurve_holen(const HuellkurvenAblage& ablage, const std::filesystem::path& datei,
                                                   Dateisystem& fs, Werkzeugsperre& werkzeuge, bool& zu_spaet,
                                                   std::chrono::milliseconds grundzeit) {
  zu_spaet = false;
  auto schluessel = huellkurven_schluessel(datei, fs);
  if (!schluessel) return std::nullopt;
  // A stored empty envelope is an answer too, so a file without usable sound isn't decoded again.
  if (auto werte = ablage.laden(*schluessel)) return werte;
  if (werkzeuge.ffmpeg_gesperrt()) {
    zu_spaet = true;
    return std::nullopt;
  }
  // Without a run of ffmpeg nothing is known of the file's sound, and nothing is kept.
  bool ueber_zeit = false;
  std::optional<std::uint64_t> groesse;
  if (auto st = fs.ziel_status(datei)) groesse = st->groesse;
  auto samples = ton_dekodieren(datei, groesse, grundzeit, &ueber_zeit);
  if (ueber_zeit) {
    werkzeuge.ffmpeg_sperren();
    zu_spaet = true;
  }
  // ffmpeg missing, not starting or hanging: nothing is stored, so the next call tries again.
  if (!samples) return std::nullopt;
  // A file with one second of sound or less is stored as an empty envelope.
  std::vector<float> werte = *samples ? huellkurve(**samples) : std::vector<float>{};
  samples->reset();
  ablage.ablegen(*schluessel, werte);
  return werte;
}

}  // namespace ovrel
