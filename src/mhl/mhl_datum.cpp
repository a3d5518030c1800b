/*
 * Formats UTC times as ASC MHL date text and as file-name stamps, and parses such date text back.
 * zerlegen splits a time into calendar and clock fields at whole seconds for both formatters. The
 * parser walks the text with one position that ziffern and zeichen move only on success, and it
 * fails on anything outside the expected form.
 */
#include "mhl/mhl_datum.h"

#include <fmt/format.h>

namespace ovrel {
namespace {

using namespace std::chrono;

struct Teile {
  int jahr;
  unsigned monat, tag;
  long stunde, minute, sekunde;
};

Teile zerlegen(UtcZeit zeit) {
  // Rounded down, so times before the epoch land on the right day and second; the part below a
  // second is dropped.
  auto sekunden = floor<seconds>(zeit);
  auto tage = floor<days>(sekunden);
  year_month_day datum{tage};
  hh_mm_ss uhr{sekunden - tage};
  return {static_cast<int>(datum.year()), static_cast<unsigned>(datum.month()),
          static_cast<unsigned>(datum.day()), uhr.hours().count(), uhr.minutes().count(),
          static_cast<long>(uhr.seconds().count())};
}

// Reads exactly `n` decimal digits at `pos` and moves past them.
std::optional<int> ziffern(std::string_view t, std::size_t& pos, std::size_t n) {
  if (t.size() < pos + n) return std::nullopt;
  int wert = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = t[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    wert = wert * 10 + (c - '0');
  }
  pos += n;
  return wert;
}

bool zeichen(std::string_view t, std::size_t& pos, std::string_view erlaubt) {
  if (pos >= t.size() || erlaubt.find(t[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

}  // namespace

std::string mhl_datum(UtcZeit zeit) {
  Teile t = zerlegen(zeit);
  // The offset is always written as +00:00, since the time is UTC.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", t.jahr, t.monat, t.tag,
                     t.stunde, t.minute, t.sekunde);
}

std::string mhl_namenszeit(UtcZeit zeit) {
  Teile t = zerlegen(zeit);
  return fmt::format("{:04}-{:02}-{:02}_{:02}{:02}{:02}", t.jahr, t.monat, t.tag, t.stunde,
                     t.minute, t.sekunde);
}

std::optional<UtcZeit> mhl_datum_lesen(std::string_view t) {
  std::size_t pos = 0;
  auto jahr = ziffern(t, pos, 4);
  if (!jahr || !zeichen(t, pos, "-")) return std::nullopt;
  auto monat = ziffern(t, pos, 2);
  if (!monat || !zeichen(t, pos, "-")) return std::nullopt;
  auto tag = ziffern(t, pos, 2);
  // The separator between date and time may be T, t or a space.
  if (!tag || !zeichen(t, pos, "Tt ")) return std::nullopt;
  auto stunde = ziffern(t, pos, 2);
  if (!stunde || !zeichen(t, pos, ":")) return std::nullopt;
  auto minute = ziffern(t, pos, 2);
  if (!minute || !zeichen(t, pos, ":")) return std::nullopt;
  auto sekunde = ziffern(t, pos, 2);
  if (!sekunde) return std::nullopt;

  year_month_day datum{year{*jahr}, month{static_cast<unsigned>(*monat)},
                       day{static_cast<unsigned>(*tag)}};
  // UtcZeit counts nanoseconds in 64 bits: about 1678 to 2261.
  if (*jahr < 1678 || *jahr > 2261) return std::nullopt;
  // datum.ok rejects a day past its month's end, and a second of 60 is rejected as well.
  if (!datum.ok() || *stunde > 23 || *minute > 59 || *sekunde > 59) return std::nullopt;

  nanoseconds bruch{0};
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    std::size_t anfang = pos;
    // Digits past the ninth are read but dropped: ".5" gives 500000000 ns, ".1234567891" gives
    // 123456789 ns.
    long long wert = 0, stellen = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      if (stellen < 9) wert = wert * 10 + (t[pos] - '0'), ++stellen;
      ++pos;
    }
    // A dot with no digits after it fails.
    if (pos == anfang) return std::nullopt;
    for (; stellen < 9; ++stellen) wert *= 10;
    bruch = nanoseconds{wert};
  }

  minutes versatz{0};
  // Z or z means an offset of zero.
  if (zeichen(t, pos, "Zz")) {
  } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    int vorzeichen = t[pos] == '-' ? -1 : 1;
    ++pos;
    auto vs = ziffern(t, pos, 2);
    if (!vs || !zeichen(t, pos, ":")) return std::nullopt;
    auto vm = ziffern(t, pos, 2);
    if (!vm || *vs > 23 || *vm > 59) return std::nullopt;
    // Example: "-05:30" gives -330 minutes, and subtracting it adds 5 h 30 min to reach UTC.
    versatz = minutes{vorzeichen * (*vs * 60 + *vm)};
  } else {
    return std::nullopt;
  }
  // Any text after the offset fails.
  if (pos != t.size()) return std::nullopt;

  auto lokal = sys_days{datum} + hours{*stunde} + minutes{*minute} + seconds{*sekunde};
  // The offset is taken from the local clock to reach UTC, and the fraction is added last.
  return UtcZeit{lokal - versatz} + bruch;
}

}  // namespace ovrel
