// The sound of a file as waveform matching compares it: decoded by ffmpeg to
// 8 kHz mono, then reduced to an onset envelope of 1000 values per second
// (how much the loudness rises), normalised to mean 0 and spread 1. Safe
// from any thread; each call runs its own ffmpeg.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/prozess.h"

namespace ovrel {

// The first audio stream as signed 16-bit samples, mono at 8000 Hz; none
// without ffmpeg, when it can't start, or for one second of audio or less.
std::optional<std::vector<std::int16_t>> ton_extrahieren(const std::filesystem::path& pfad);

// The same, telling a file whose sound ffmpeg can't give (none) from ffmpeg
// missing, not starting or hanging (an error). ffmpeg hangs when it passes
// `dekodier_grenzen` of the file's `groesse` in bytes: `ueber_zeit`, when
// given, tells so.
std::expected<std::optional<std::vector<std::int16_t>>, std::string> ton_dekodieren(
    const std::filesystem::path& pfad, std::optional<std::uint64_t> groesse,
    std::chrono::milliseconds grundzeit = std::chrono::seconds(30), bool* ueber_zeit = nullptr);

// What one decode of a file of `groesse` bytes may take: `grundzeit`
// (werkzeuge.h) without a second of sound (ffmpeg gives it as it decodes;
// one that only trickles bytes gives none), and in all `grundzeit` and the
// time to read the file at 4 MiB/s from the standard base limit of 30 s, at
// most 40 base limits (20 min; also for a file of unknown size); a day of
// sound.
ProzessGrenzen dekodier_grenzen(std::optional<std::uint64_t> groesse, std::chrono::milliseconds grundzeit);

// One value per block of 8 samples (the last may be shorter): the rise of
// ln(1 + mean |x|) over the last 10 blocks (never negative), normalised.
std::vector<float> huellkurve(std::span<const std::int16_t> samples);

}  // namespace ovrel
