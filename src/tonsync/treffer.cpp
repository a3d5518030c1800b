/*
 * Turns "YYYY-MM-DD" day keys into day numbers counted from 1970-01-01 and uses them to decide
 * whether a clip and a sound file can have been recorded together. tag_nummer checks a key and
 * converts it through std::chrono. tagesspanne widens a sound file's day into the range of days
 * its recording covers, using its start offset and length. kann_treffen accepts a pair when that
 * range reaches the clip's day or a day beside it, and accepts any pair whose day is unknown.
 */
#include "tonsync/treffer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace ovrel {
namespace {

constexpr double tag_sekunden = 86400;

// Accepts only when from_chars consumes every character, so "05x" or an empty view gives none; a
// leading minus still parses.
std::optional<int> zahl(std::string_view text) {
  int n = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
  return n;
}

// Whole days in `sekunden`, for spans no recording reaches beyond.
std::int64_t tage(double sekunden) {
  // Clamping to ±1e9 s keeps the int64 cast in range; floor rounds down, so -1 s gives day -1 and
  // 86399 s gives day 0.
  return static_cast<std::int64_t>(std::floor(std::clamp(sekunden, -1e9, 1e9) / tag_sekunden));
}

}  // namespace

std::string_view art_wort(Abgleichart art) { return art == Abgleichart::timecode ? "timecode" : "waveform"; }

std::optional<std::int64_t> tag_nummer(const std::optional<std::string>& tag) {
  // Only the exact shape "2024-05-17" passes: ten characters with dashes at positions 4 and 7.
  if (!tag || tag->size() != 10 || (*tag)[4] != '-' || (*tag)[7] != '-') return std::nullopt;
  auto j = zahl(std::string_view(*tag).substr(0, 4)), m = zahl(std::string_view(*tag).substr(5, 2)),
       t = zahl(std::string_view(*tag).substr(8, 2));
  // Month or day of zero or below is rejected before the unsigned casts.
  if (!j || !m || !t || *m < 1 || *t < 1) return std::nullopt;
  std::chrono::year_month_day datum{std::chrono::year(*j), std::chrono::month(static_cast<unsigned>(*m)),
                                    std::chrono::day(static_cast<unsigned>(*t))};
  // ok() rejects impossible dates such as "2023-02-30" or month 13.
  if (!datum.ok()) return std::nullopt;
  // The sys_days count is days since 1970-01-01, so "1970-01-02" gives 1.
  return std::chrono::sys_days(datum).time_since_epoch().count();
}

std::optional<Tagesspanne> tagesspanne(const DateiProbe& ton) {
  auto tag = tag_nummer(ton.tag);
  if (!tag) return std::nullopt;
  // A negative or non-finite length counts as zero.
  double dauer = std::isfinite(ton.dauer) ? std::max(ton.dauer, 0.0) : 0.0;
  // Start 90000 s and length 3600 s give tage 1 for both ends, so the span is {tag+1, tag+1}.
  if (ton.start && std::isfinite(*ton.start))
    return Tagesspanne{*tag + tage(*ton.start), *tag + tage(*ton.start + dauer)};
  // Begun at some time of its day, it may end as late as its length after that day.
  return Tagesspanne{*tag, *tag + static_cast<std::int64_t>(std::ceil(std::min(dauer, 1e9) / tag_sekunden))};
}

bool kann_treffen(const DateiProbe& clip, const DateiProbe& ton) {
  auto tag = tag_nummer(clip.tag);
  auto spanne = tagesspanne(ton);
  // With clip day 100, span {98, 98} fails because 98 < 99, while {101, 102} passes.
  return !tag || !spanne || (spanne->von <= *tag + 1 && spanne->bis >= *tag - 1);
}

}  // namespace ovrel
