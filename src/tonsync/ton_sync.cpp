#include "tonsync/ton_sync.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/parallel.h"
#include "log/log_datei.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "tonsync/datei_probe.h"
#include "tonsync/sync_lauf.h"
#include "tonsync/sync_xml.h"
#include "tonsync/timecode_abgleich.h"
#include "tonsync/wellenform_abgleich.h"

namespace ovrel {
namespace {

using Pfade = std::vector<std::filesystem::path>;

void melden(Ereignisse& ereignisse, const std::string& text) {
  ereignisse.senden("notice", nlohmann::json{{"message", text}});
}

void sortieren(Pfade& pfade) {
  std::stable_sort(pfade.begin(), pfade.end(), pfad_kleiner);
  pfade.erase(std::unique(pfade.begin(), pfade.end()), pfade.end());
}

Pfade tondateien(const std::filesystem::path& ordner, Dateisystem& fs) {
  return tondateien_filtern(dateien_sammeln(fs, ordner));
}

// The clips and sound files of the card and, where they find partners there, of the earlier cards.
std::pair<Pfade, Pfade> dateien_sammeln_fuer(const Kartenlog& log, std::string_view production,
                                            const std::filesystem::path& kartenordner, Dateisystem& fs) {
  Pfade frueher = karten_ordner_vorhanden(*log.eintraege.sperren(), production, fs);
  std::erase(frueher, kartenordner);

  Pfade videos = bild_dateien_sortiert(kartenordner, fs);
  Pfade toene = tondateien(kartenordner, fs);
  bool eigene_videos = !videos.empty(), eigene_toene = !toene.empty();
  for (const auto& ordner : frueher) {
    if (eigene_videos)
      for (auto& p : tondateien(ordner, fs)) toene.push_back(std::move(p));
    if (eigene_toene)
      for (auto& p : bild_dateien_sortiert(ordner, fs)) videos.push_back(std::move(p));
  }
  sortieren(videos);
  sortieren(toene);
  return {std::move(videos), std::move(toene)};
}

// Envelopes of the sound files and one waveform match per clip, spread over the cores.
std::vector<SyncTreffer> wellenform_pass(const std::vector<DateiProbe>& toene, const std::vector<DateiProbe>& clips) {
  std::vector<std::optional<Tonspur>> spuren(toene.size());
  parallel_fuer(toene.size(), [&](std::size_t i) { spuren[i] = tonspur_huellkurve(toene[i]); });
  std::vector<Tonspur> items;
  for (auto& s : spuren)
    if (s) items.push_back(std::move(*s));
  if (items.empty()) return {};

  std::vector<std::optional<SyncTreffer>> ergebnisse(clips.size());
  parallel_fuer(clips.size(), [&](std::size_t i) { ergebnisse[i] = wellenform_abgleich(items, clips[i]); });
  std::vector<SyncTreffer> treffer;
  for (auto& e : ergebnisse)
    if (e) treffer.push_back(std::move(*e));
  return treffer;
}

std::string methoden_text(const std::vector<SyncTreffer>& treffer) {
  auto n = treffer.size();
  auto t = static_cast<std::size_t>(std::count_if(treffer.begin(), treffer.end(), [](const SyncTreffer& x) {
    return x.art == Abgleichart::timecode;
  }));
  if (t == n) return fmt::format("{} by timecode", n);
  if (t == 0) return fmt::format("{} by waveform", n);
  return fmt::format("{} by timecode, {} by waveform", t, n - t);
}

// Writes the notes into every clip of the production that takes part in a match, then saves.
void notizen_schreiben(const Kartenlog& log, std::string_view production, const std::vector<SyncTreffer>& treffer,
                       Dateisystem& fs) {
  LogAbzug abzug;
  {
  auto eintraege = log.eintraege.sperren();
  for (std::size_t i = 0; i < eintraege->size(); ++i) {
    const Entry& e = (*eintraege)[i];
    if (e.production != production) continue;
    std::vector<Clip> clips(e.clips.begin(), e.clips.end());
    bool geaendert = false;
    for (auto& clip : clips) {
      auto pfad = std::filesystem::path(e.dest_a) / clip.name;
      std::string notiz;
      for (const auto& t : treffer)
        if (auto text = sync_beschreibung(pfad, t)) notiz += (notiz.empty() ? "" : ", ") + *text;
      if (!notiz.empty() && notiz != clip.sync) {
        clip.sync = std::move(notiz);
        geaendert = true;
      }
    }
    if (geaendert) eintraege->aendern(i, [&](Entry& neu) { neu.clips = std::move(clips); });
  }
  abzug = log_abziehen(*eintraege, log.datei);
  }
  log_abzug_speichern(abzug, fs);
}

void lauf(const Kartenlog& log, Ereignisse& ereignisse, std::string_view production, bool schnitt_xml,
          const std::filesystem::path& kartenordner, std::string_view kartenlabel,
          const std::filesystem::path& ausgabe_ordner, Dateisystem& fs) {
  auto [video_pfade, ton_pfade] = dateien_sammeln_fuer(log, production, kartenordner, fs);
  if (video_pfade.empty() || ton_pfade.empty()) return;
  melden(ereignisse, fmt::format("Syncing sound to picture for {} \u2026", kartenlabel));

  auto videos = dateien_proben(video_pfade, fs);
  auto toene = dateien_proben(ton_pfade, fs);
  std::vector<SyncTreffer> treffer;
  for (const auto& v : videos)
    if (auto t = timecode_abgleich(toene, v)) treffer.push_back(std::move(*t));

  auto uebrig = ohne_timecode_treffer(videos, treffer);
  std::erase_if(uebrig, [](const DateiProbe& p) { return !(p.kanaele > 0 || p.abtastrate > 0 || p.dauer > 0); });
  if (!uebrig.empty())
    for (auto& t : wellenform_pass(toene, uebrig)) treffer.push_back(std::move(t));
  std::stable_sort(treffer.begin(), treffer.end(),
                   [](const SyncTreffer& a, const SyncTreffer& b) { return pfad_kleiner(a.clip.pfad, b.clip.pfad); });

  if (treffer.empty()) {
    melden(ereignisse, fmt::format("Sound sync: no matching clips for {}", kartenlabel));
    return;
  }
  std::string meldung = fmt::format("{} synced with sound ({})", anzahl_text(treffer.size(), "clip"), methoden_text(treffer));
  if (schnitt_xml) {
    auto xml = sync_xml_schreiben(production, fmt::format("Synced \u00b7 {}", kartenlabel), treffer, ausgabe_ordner, fs);
    meldung += xml ? std::string(" \u00b7 XML for Premiere and Resolve in Videos \u203a ovrel")
                   : fmt::format(" \u00b7 Premiere/Resolve XML: {}", xml.error());
  }
  notizen_schreiben(log, production, treffer, fs);
  melden(ereignisse, meldung);
}

}  // namespace

void ton_sync(const Kartenlog& log, Ereignisse& ereignisse, std::string_view production, bool schnitt_xml,
              const std::filesystem::path& kartenordner, std::string_view kartenlabel,
              const std::filesystem::path& ausgabe_ordner, Dateisystem& fs) {
  try {
    lauf(log, ereignisse, production, schnitt_xml, kartenordner, kartenlabel, ausgabe_ordner, fs);
  } catch (const std::exception& e) {
    try {
      melden(ereignisse, fmt::format("Sound sync stopped for {}: {}", kartenlabel, e.what()));
    } catch (...) {
    }
  }
}

}  // namespace ovrel
