/*
 * Finds which sound file a clip's audio matches, and at what offset, by cross-correlating onset
 * envelopes. tonspur_huellkurve decodes each sound file once into a shared Huellkurve, whose
 * spectra are cached per transform size. kreuzkorrelation scores every lag from the FFT
 * correlation divided by the square root of the overlap, then measures Pearson r over the best
 * lag's overlap. wellenform_abgleich runs this against every sound that kann_treffen allows and
 * keeps the highest r of at least 0.3.
 */
#include "tonsync/wellenform_abgleich.h"

#include <algorithm>
#include <cmath>

#include "tonsync/huellkurve.h"

namespace ovrel {
namespace {

// Expects spans of equal length; fewer than two values, or a constant span (zero variance), gives
// 0 instead of dividing by zero, and the negated tests also catch NaN.
double pearson(std::span<const float> a, std::span<const float> b) {
  std::size_t k = a.size();
  if (k < 2) return 0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < k; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= static_cast<double>(k);
  mb /= static_cast<double>(k);
  double produkte = 0, qa = 0, qb = 0;
  for (std::size_t i = 0; i < k; ++i) {
    double x = a[i] - ma, y = b[i] - mb;
    produkte += x * y;
    qa += x * x;
    qb += y * y;
  }
  if (!(qa > 0) || !(qb > 0)) return 0;
  return produkte / std::sqrt(qa * qb);
}

}  // namespace

// The cache is searched linearly and never shrinks; the spectrum is computed while the lock is
// held, so concurrent callers wait instead of computing it twice.
Spektrum Huellkurve::spektrum(std::size_t n) const {
  std::lock_guard lock(sperre_);
  for (const auto& s : spektren_)
    if (s.n == n) return s;
  spektren_.push_back(ovrel::spektrum(werte_, n));
  return spektren_.back();
}

std::optional<Tonspur> tonspur_huellkurve(const DateiProbe& ton) {
  auto samples = ton_extrahieren(ton.pfad);
  if (!samples) return std::nullopt;
  // Const and shared, so one decoded envelope can serve many clips and threads.
  auto huelle = std::make_shared<const Huellkurve>(huellkurve(*samples));
  return Tonspur{&ton, std::move(huelle)};
}

std::optional<Korrelationsergebnis> kreuzkorrelation(const Huellkurve& clip, const Tonspur& ton) {
  auto c = clip.werte();
  auto s = ton.huelle->werte();
  auto p = static_cast<std::int64_t>(c.size()), q = static_cast<std::int64_t>(s.size());
  if (p < 1000 || q < 1000) return std::nullopt;
  std::size_t n = zweierpotenz_ab(c.size() + s.size());
  Korrelation korrelation(ton.huelle->spektrum(n), clip.spektrum(n));

  // Example: p 3000 and q 60000 need an overlap of at least 1500.
  std::int64_t mindest = std::max<std::int64_t>(std::min(p, q) / 2, 1000);
  std::int64_t gezaehlt = 0, bester = 0;
  double beste_wertung = 0;
  for (std::int64_t l = 1 - p; l <= q - 1; ++l) {
    // At lag l the overlap runs over sound indices max(l, 0) to min(q, l + p); with l = -1000 it
    // is 2000, which counts.
    std::int64_t ueberlappung = std::min(q, l + p) - std::max<std::int64_t>(l, 0);
    if (ueberlappung < mindest) continue;
    // Dividing by √overlap keeps long overlaps from winning merely by summing more values.
    double wertung = korrelation.bei(l) / std::sqrt(static_cast<double>(ueberlappung));
    // The first counted lag is always taken, and >= lets a later lag win a tie.
    if (gezaehlt++ == 0 || wertung >= beste_wertung) {
      bester = l;
      beste_wertung = wertung;
    }
  }
  if (gezaehlt < 10) return std::nullopt;

  // Lag 500 starts the overlap at sound value 500 and clip value 0; lag -500 starts it at clip
  // value 500.
  std::int64_t ton_ab = std::max<std::int64_t>(bester, 0), clip_ab = std::max<std::int64_t>(-bester, 0);
  // The overlap length is limited by whichever envelope runs out first.
  auto k = static_cast<std::size_t>(std::min(q - ton_ab, p - clip_ab));
  double r = pearson(s.subspan(static_cast<std::size_t>(ton_ab), k), c.subspan(static_cast<std::size_t>(clip_ab), k));
  return Korrelationsergebnis{ton.probe, bester, r};
}

std::optional<SyncTreffer> wellenform_abgleich(const std::vector<Tonspur>& toene, const DateiProbe& clip) {
  auto samples = ton_extrahieren(clip.pfad);
  if (!samples) return std::nullopt;
  Huellkurve huelle(huellkurve(*samples));
  // The decoded samples are freed before the correlations; only the envelope is kept.
  samples.reset();
  return wellenform_abgleich(toene, clip, huelle);
}

std::optional<SyncTreffer> wellenform_abgleich(const std::vector<Tonspur>& toene, const DateiProbe& clip,
                                               const Huellkurve& huelle) {
  std::optional<Korrelationsergebnis> bestes;
  for (const auto& ton : toene) {
    if (!kann_treffen(clip, *ton.probe)) continue;
    auto ergebnis = kreuzkorrelation(huelle, ton);
    // The >= lets a later sound with equal r replace the earlier one.
    if (ergebnis && ergebnis->r >= 0.3 && (!bestes || ergebnis->r >= bestes->r)) bestes = ergebnis;
  }
  if (!bestes) return std::nullopt;
  // The lag in ms becomes seconds with its sign flipped: lag 2500 gives versatz -2.5.
  return SyncTreffer{clip, *bestes->ton, static_cast<double>(bestes->lag) / -1000.0, bestes->r, Abgleichart::waveform};
}

}  // namespace ovrel
