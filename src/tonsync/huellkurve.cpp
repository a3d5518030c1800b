#include "tonsync/huellkurve.h"

#include <algorithm>
#include <cmath>

#include "detect/werkzeuge.h"
#include "platform/prozess.h"

namespace ovrel {

ProzessGrenzen dekodier_grenzen(std::optional<std::uint64_t> groesse, std::chrono::milliseconds grundzeit) {
  // The file read at 4 MiB/s from the standard base limit (a slow drive
  // shared by the decodes side by side), at most 40 base limits (20 min).
  const auto hoechstens = grundzeit * 40;
  const auto zeit =
      groesse ? std::min(hoechstens, grundzeit + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     grundzeit * (static_cast<double>(*groesse) / (1 << 20) / 120.0)))
              : hoechstens;
  // The sound comes as it is decoded: a second of it (16,000 bytes) is an
  // answer. A day of sound at 8 kHz is the most a recording gives.
  constexpr std::size_t ein_tag = std::size_t{24} * 3600 * 8000 * 2;
  return {zeit, ein_tag + (std::size_t{1} << 20), grundzeit, {}, 8000 * 2};
}

std::expected<std::optional<std::vector<std::int16_t>>, std::string> ton_dekodieren(
    const std::filesystem::path& pfad, std::optional<std::uint64_t> groesse, std::chrono::milliseconds grundzeit,
    bool* ueber_zeit) {
  if (ueber_zeit) *ueber_zeit = false;
  auto ffmpeg = ffmpeg_pfad();
  if (!ffmpeg) return std::unexpected(std::string("ffmpeg not found"));
  std::error_code ec;
  auto absolut = pfad.is_absolute() ? pfad : std::filesystem::absolute(pfad, ec);
  // "file:" keeps a name such as "concat:a|b" or "http:x" from being read as a protocol.
  const ProzessGrenzen grenzen = dekodier_grenzen(groesse, grundzeit);
  const ProzessBefehl befehl{ffmpeg->string(),
                             {"-v", "error", "-i", "file:" + absolut.string(), "-map", "0:a:0", "-ac", "1", "-ar",
                              "8000", "-f", "s16le", "-"}};
  auto lauf = prozess_ausfuehren(befehl, grenzen);
  if (!lauf) {
    if (ueber_zeit) *ueber_zeit = zeitgrenze_erreicht(lauf.error(), befehl.programm, grenzen);
    return std::unexpected(lauf.error());
  }
  const std::string& roh = lauf->ausgabe;
  std::size_t anzahl = roh.size() / 2;
  if (anzahl <= 8000) return std::nullopt;
  std::vector<std::int16_t> samples(anzahl);
  for (std::size_t i = 0; i < anzahl; ++i) {
    auto lo = static_cast<unsigned char>(roh[2 * i]), hi = static_cast<unsigned char>(roh[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
  }
  return samples;
}

std::optional<std::vector<std::int16_t>> ton_extrahieren(const std::filesystem::path& pfad) {
  auto samples = ton_dekodieren(pfad, std::nullopt);
  return samples ? std::move(*samples) : std::nullopt;
}

std::vector<float> huellkurve(std::span<const std::int16_t> samples) {
  std::vector<float> e;
  e.reserve((samples.size() + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); i += 8) {
    std::size_t ende = std::min(i + 8, samples.size());
    float summe = 0;
    for (std::size_t j = i; j < ende; ++j) summe += static_cast<float>(std::abs(static_cast<int>(samples[j])));
    e.push_back(std::log(1.0f + summe / static_cast<float>(ende - i)));
  }

  std::vector<float> o(e.size());
  for (std::size_t j = 0; j < e.size(); ++j) o[j] = std::max(e[j] - e[j - std::min<std::size_t>(j, 10)], 0.0f);
  if (o.empty()) return o;

  float summe = 0;
  for (float x : o) summe += x;
  float mittel = summe / static_cast<float>(o.size());
  float quadrate = 0;
  for (float x : o) quadrate += (x - mittel) * (x - mittel);
  float streuung = std::max(std::sqrt(quadrate / static_cast<float>(o.size())), 1e-6f);
  for (float& x : o) x = (x - mittel) / streuung;
  return o;
}

}  // namespace ovrel
