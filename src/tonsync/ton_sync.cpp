#include "tonsync/ton_sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/parallel.h"
#include "log/log_datei.h"
#include "offload/kartenlauf.h"
#include "tonsync/datei_probe.h"
#include "tonsync/huellkurven_ablage.h"
#include "tonsync/kandidaten.h"
#include "tonsync/karten_medien.h"
#include "tonsync/offene_syncs.h"
#include "tonsync/sync_fortschritt.h"
#include "tonsync/sync_lauf.h"
#include "tonsync/sync_xml.h"
#include "tonsync/timecode_abgleich.h"
#include "tonsync/ton_paare.h"
#include "tonsync/ursachen.h"
#include "tonsync/wellenform_abgleich.h"

namespace ovrel {
namespace {

void melden(Ereignisse& ereignisse, const std::string& text) {
  ereignisse.senden("notice", nlohmann::json{{"message", text}});
}

// A card as the notices name it, the way its tile does: "Ilvy · Card 02".
// The run's label ("Ilvy Card 02") names its bin in the synced XML.
std::string karten_anzeige(std::string_view kartenlabel) {
  const std::size_t karte = kartenlabel.rfind(" Card ");
  if (karte == std::string_view::npos) return std::string(kartenlabel);
  return fmt::format("{} \u00b7{}", kartenlabel.substr(0, karte), kartenlabel.substr(karte));
}

// What the run takes from the card log, read under its lock.
struct LogAuszug {
  std::vector<FruehereKarte> fruehere;
  std::string fingerprint;                          // of this card's entry
  std::set<std::filesystem::path> eigene_vermerkt;  // this card's clips that carry a sync note
};

LogAuszug log_auszug(const Kartenlog& log, std::string_view production, const std::filesystem::path& kartenordner) {
  LogAuszug a;
  // The entries are taken under the log lock, their clip lists read after it.
  std::vector<std::shared_ptr<const Entry>> eintraege = log.eintraege.sperren()->geteilt();
  a.fruehere = fruehere_karten(eintraege, production);
  for (const auto& k : a.fruehere)
    if (k.ordner == kartenordner) {
      a.fingerprint = k.fingerprint;
      for (const auto& name : k.vermerkt) a.eigene_vermerkt.insert(k.ordner / name);
    }
  std::erase_if(a.fruehere, [&](const FruehereKarte& k) { return k.ordner == kartenordner; });
  return a;
}

// The earlier cards' files from their stored records; cards without one are
// walked and probed now (in groups, one ExifTool run per group, the groups
// side by side) and their records kept. After a probe past ExifTool's time
// limit (`nur_auflisten`) they are walked only.
std::vector<KartenMedien> fruehere_medien(const std::vector<FruehereKarte>& karten, const KartenVerzeichnis& verzeichnis,
                                          bool nur_auflisten, Dateisystem& fs, const std::stop_token& halt) {
  constexpr std::size_t gruppe = 64;
  std::vector<KartenMedien> medien(karten.size());
  std::vector<char> geladen(karten.size(), 0);
  parallel_fuer(karten.size(), [&](std::size_t i) {
    if (auto m = verzeichnis.laden(karten[i].ordner, karten[i].fingerprint)) {
      medien[i] = std::move(*m);
      geladen[i] = 1;
    }
  });
  std::vector<std::size_t> fehlend;
  for (std::size_t i = 0; i < karten.size(); ++i)
    if (!geladen[i]) fehlend.push_back(i);
  parallel_fuer((fehlend.size() + gruppe - 1) / gruppe, [&](std::size_t g) {
    if (halt.stop_requested()) return;
    std::vector<std::size_t> teil(fehlend.begin() + static_cast<std::ptrdiff_t>(g * gruppe),
                                  fehlend.begin() + static_cast<std::ptrdiff_t>(std::min(fehlend.size(), (g + 1) * gruppe)));
    std::vector<std::filesystem::path> ordner;
    for (std::size_t i : teil) ordner.push_back(karten[i].ordner);
    auto proben = nur_auflisten ? karten_medien_ungelesen(ordner, fs) : karten_medien_proben(ordner, fs);
    for (std::size_t j = 0; j < teil.size(); ++j) {
      medien[teil[j]] = std::move(proben[j]);
      verzeichnis.ablegen(karten[teil[j]].ordner, karten[teil[j]].fingerprint, medien[teil[j]]);
    }
  });
  return medien;
}

// Envelopes of the sound files that can meet a remaining clip, and
// one waveform match per clip, spread over the cores.
// `zu_spaet` counts the files whose envelope is missing because ffmpeg hung
// (`werkzeuge`: from then on none is decoded).
std::vector<SyncTreffer> wellenform_pass(const std::vector<DateiProbe>& toene, const std::vector<DateiProbe>& clips,
                                         const HuellkurvenAblage& ablage, Ereignisse& ereignisse,
                                         std::string_view kartenlabel, Dateisystem& fs, const std::stop_token& halt,
                                         Werkzeugsperre& werkzeuge, std::atomic<std::size_t>& zu_spaet) {
  auto huelle_holen = [&](const HuellkurvenAblage& a, const std::filesystem::path& pfad,
                          Dateisystem& d) -> std::shared_ptr<const Huellkurve> {
    bool haengt = false;
    auto werte = huellkurve_holen(a, pfad, d, werkzeuge, haengt);
    if (haengt) ++zu_spaet;
    if (!werte || werte->empty()) return nullptr;
    return std::make_shared<const Huellkurve>(std::move(*werte));
  };
  std::vector<const DateiProbe*> noetig;
  for (const auto& t : toene)
    if (std::any_of(clips.begin(), clips.end(), [&](const DateiProbe& c) { return kann_treffen(c, t); }))
      noetig.push_back(&t);
  SyncFortschritt fortschritt(ereignisse, kartenlabel, noetig.size() + clips.size());
  std::vector<std::shared_ptr<const Huellkurve>> huellen(noetig.size());
  parallel_fuer(noetig.size(), [&](std::size_t i) {
    if (halt.stop_requested()) return;
    huellen[i] = huelle_holen(ablage, noetig[i]->pfad, fs);
    fortschritt.eins_fertig();
  });
  std::vector<Tonspur> items;
  for (std::size_t i = 0; i < noetig.size(); ++i)
    if (huellen[i]) items.push_back(Tonspur{noetig[i], std::move(huellen[i])});
  if (items.empty() || halt.stop_requested() || werkzeuge.ffmpeg_gesperrt()) return {};

  std::vector<std::optional<SyncTreffer>> ergebnisse(clips.size());
  parallel_fuer(clips.size(), [&](std::size_t i) {
    if (halt.stop_requested()) return;
    // A clip that can meet no sound item is never decoded.
    if (std::any_of(items.begin(), items.end(), [&](const Tonspur& t) { return kann_treffen(clips[i], *t.probe); }))
      if (auto huelle = huelle_holen(ablage, clips[i].pfad, fs)) ergebnisse[i] = wellenform_abgleich(items, clips[i], *huelle);
    fortschritt.eins_fertig();
  });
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

// The note of a sound file: each clip synced to it, from `paare`.
std::string ton_notiz(const std::filesystem::path& ton, const std::vector<TonPaar>& paare) {
  std::string notiz;
  for (const auto& p : paare)
    if (auto text = sync_beschreibung(ton, SyncTreffer{.clip = {.pfad = p.clip}, .ton = {.pfad = ton}, .art = p.art}))
      notiz += (notiz.empty() ? "" : ", ") + *text;
  return notiz;
}

// Writes the notes into every clip of the production that takes part in a
// match, then saves. A sound file's note names the clips of this run's
// matches and those earlier runs synced to it (kept in `paare`, updated
// here under the log's lock).
void notizen_schreiben(const Kartenlog& log, std::string_view production, const std::vector<SyncTreffer>& treffer,
                       const PaarVerzeichnis& paare, Dateisystem& fs) {
  LogAbzug abzug;
  {
  auto eintraege = log.eintraege.sperren();
  std::map<std::filesystem::path, std::string> ton_notizen;
  for (const auto& t : treffer) {
    if (ton_notizen.contains(t.ton.pfad)) continue;
    // Without its record the pairs come from the notes of both sides.
    auto gespeichert = paare.laden(t.ton.pfad);
    if (!gespeichert) gespeichert = paare_aus_notizen(t.ton.pfad, *eintraege, production);
    // A clip removed from its card since takes no part.
    std::erase_if(*gespeichert, [&](const TonPaar& p) { return !fs.existiert(p.clip); });
    auto alle = paare_vereinen(std::move(*gespeichert), t.ton.pfad, treffer);
    paare.ablegen(t.ton.pfad, alle);
    ton_notizen.emplace(t.ton.pfad, ton_notiz(t.ton.pfad, alle));
  }
  // Only a clip that is one side of a match gets a note: a run whose card
  // folder holds none of them is passed over without reading its clips, so
  // the lock is held for the few runs concerned, however long the log.
  std::vector<std::string> beteiligt;
  for (const auto& t : treffer) {
    beteiligt.push_back(t.clip.pfad.native());
    beteiligt.push_back(t.ton.pfad.native());
  }
  std::ranges::sort(beteiligt);
  auto kann_halten = [&beteiligt](const Entry& e) {
    if (e.dest_a.empty()) return true;
    auto erster = std::ranges::lower_bound(beteiligt, e.dest_a);
    return erster != beteiligt.end() && erster->starts_with(e.dest_a);
  };
  for (std::size_t i = 0; i < eintraege->size(); ++i) {
    const Entry& e = (*eintraege)[i];
    if (e.production != production || !kann_halten(e)) continue;
    std::vector<Clip> clips(e.clips.begin(), e.clips.end());
    bool geaendert = false;
    for (auto& clip : clips) {
      auto pfad = std::filesystem::path(e.dest_a) / clip.name;
      std::string notiz;
      if (auto ton = ton_notizen.find(pfad); ton != ton_notizen.end())
        notiz = ton->second;
      else
        for (const auto& t : treffer)
          if (auto text = sync_beschreibung(pfad, t)) notiz += (notiz.empty() ? "" : ", ") + *text;
      if (!notiz.empty() && notiz != clip.sync) {
        clip.sync = std::move(notiz);
        geaendert = true;
      }
    }
    if (geaendert) eintraege->aendern(i, [&](Entry& neu) { neu.clips = std::move(clips); });
  }
  abzug = log_abziehen(eintraege->geteilt(), log.datei);
  }
  log_abzug_speichern(abzug, fs);
}

// The timecode match of the waveform match's clip when both place it in the
// same sound file within a second, else the waveform match.
SyncTreffer bestaetigt(const std::vector<SyncTreffer>& zu_pruefen, SyncTreffer welle) {
  for (const auto& t : zu_pruefen)
    if (t.clip.pfad == welle.clip.pfad && t.ton.pfad == welle.ton.pfad && std::abs(t.versatz - welle.versatz) <= 1.0)
      return t;
  return welle;
}

// How a run ended: done, cut short by a tool's time limit (to be taken up
// again), or stopped by its owner.
enum class Ausgang { fertig, zu_spaet, angehalten };

std::size_t dateien_anzahl(const KartenMedien& m) { return m.videos.size() + m.toene.size(); }

// The clips paired with this card's sound files by earlier runs.
std::size_t schon_gepaart(const std::vector<DateiProbe>& toene, const PaarVerzeichnis& paare) {
  std::set<std::filesystem::path> clips;
  for (const auto& t : toene)
    if (auto gespeichert = paare.laden(t.pfad))
      for (const auto& p : *gespeichert) clips.insert(p.clip);
  return clips.size();
}

// The days the production's sound files touch, this card's and the earlier
// cards' alike: whether the sound of a clip's day is in.
class TonTage {
 public:
  void dazu(const std::vector<DateiProbe>& toene) {
    for (const auto& t : toene) {
      if (auto spanne = tagesspanne(t))
        spannen_.push_back(*spanne);
      else
        unbekannt_ = true;
    }
  }
  // True only when no sound file can be of that day: every one's day is known
  // and none touches it.
  bool fehlt(std::int64_t tag) const {
    return !unbekannt_ && std::none_of(spannen_.begin(), spannen_.end(),
                                       [&](const Tagesspanne& s) { return s.von <= tag && tag <= s.bis; });
  }

 private:
  std::vector<Tagesspanne> spannen_;
  bool unbekannt_ = false;
};

bool liegt_in(const std::filesystem::path& pfad, const std::filesystem::path& ordner) {
  auto [o, p] = std::mismatch(ordner.begin(), ordner.end(), pfad.begin(), pfad.end());
  return o == ordner.end() && p != pfad.end();
}

Ausgang lauf(const Kartenlog& log, Ereignisse& ereignisse, const OffenerSync& sync, Dateisystem& fs,
             const std::stop_token& halt, Werkzeugsperre& werkzeuge, Ursachen* ursachen) {
  const std::string_view production = sync.production;
  const std::string anzeige = karten_anzeige(sync.kartenlabel);
  const std::string_view kartenlabel = anzeige;
  const std::filesystem::path& kartenordner = sync.kartenordner;
  const std::filesystem::path ablage = log.datei.parent_path() / "Tonsync";
  const KartenVerzeichnis verzeichnis(ablage / "Karten", fs);
  const HuellkurvenAblage huellkurven(ablage / "Huellkurven", fs);
  const PaarVerzeichnis paare(ablage / "Paare", fs);

  LogAuszug auszug = log_auszug(log, production, kartenordner);
  auszug.fruehere = vorhandene_karten(std::move(auszug.fruehere), fs);
  KartenMedien eigene = karten_medien_proben(kartenordner, fs, &werkzeuge);
  verzeichnis.ablegen(kartenordner, auszug.fingerprint, eigene);
  // Clips of this card another card's run has synced are in that run's XML already.
  std::erase_if(eigene.videos, [&](const DateiProbe& p) { return auszug.eigene_vermerkt.contains(p.pfad); });
  if (eigene.videos.empty() && eigene.toene.empty()) return Ausgang::fertig;

  std::vector<KartenMedien> fruehere = fruehere_medien(auszug.fruehere, verzeichnis, eigene.zu_spaet, fs, halt);
  if (halt.stop_requested()) return Ausgang::angehalten;
  if (!partner_moeglich(eigene, fruehere)) return Ausgang::fertig;
  melden(ereignisse, fmt::format("Syncing sound to picture for {} \u2026", kartenlabel));

  // Files ExifTool couldn't read in time lack their days and times: nothing
  // is paired without them, the run is taken up again.
  std::size_t ungelesen = eigene.zu_spaet ? dateien_anzahl(eigene) : 0;
  for (const auto& m : fruehere)
    if (m.zu_spaet) ungelesen += dateien_anzahl(m);
  if (ungelesen > 0) {
    melden(ereignisse, fmt::format("Sound sync for {}: {} could not be read in time", kartenlabel,
                                   anzahl_text(ungelesen, "file")));
    return Ausgang::zu_spaet;
  }
  // Files ExifTool's answer left out are counted, and the run taken up again for them.
  std::size_t ausgelassen = eigene.ausgelassen;
  for (const auto& m : fruehere) ausgelassen += m.ausgelassen;
  if (ausgelassen > 0) {
    melden(ereignisse, fmt::format("Sound sync for {}: {} could not be read (ExifTool left {} out)", kartenlabel,
                                   anzahl_text(ausgelassen, "file"), ausgelassen == 1 ? "it" : "them"));
    return Ausgang::zu_spaet;
  }
  // Without ExifTool's answer no file has its length or day: the tool is named, not the card.
  std::optional<ExifOhneAntwort> fehler = eigene.exiftool_fehler;
  std::size_t ohne_exiftool = fehler ? dateien_anzahl(eigene) : 0;
  for (const auto& m : fruehere)
    if (m.exiftool_fehler) {
      fehler = m.exiftool_fehler;
      ohne_exiftool += dateien_anzahl(m);
    }
  if (fehler) {
    melden(ereignisse, fmt::format("Sound sync for {}: {} \u2013 {} not read", kartenlabel,
                                   exiftool_grund_text(*fehler), anzahl_text(ohne_exiftool, "file")));
    return Ausgang::fertig;
  }

  std::set<std::filesystem::path> vermerkt;
  for (const auto& k : auszug.fruehere)
    for (const auto& name : k.vermerkt) vermerkt.insert(k.ordner / name);
  TonTage ton_tage;
  ton_tage.dazu(eigene.toene);
  for (const auto& m : fruehere) ton_tage.dazu(m.toene);
  auto [videos, toene] = kandidaten_waehlen(eigene, fruehere, vermerkt);
  fruehere.clear();
  fruehere.shrink_to_fit();
  // A file removed from an earlier card since its record was made takes no part.
  for (auto* liste : {&videos, &toene})
    std::erase_if(*liste, [&](const DateiProbe& p) { return !fs.existiert(p.pfad); });

  // Timecode matches the days don't agree with wait for the waveform pass to confirm them.
  std::vector<SyncTreffer> treffer, zu_pruefen;
  for (const auto& v : videos)
    if (auto t = timecode_abgleich(toene, v)) (tage_stimmen(*t) ? treffer : zu_pruefen).push_back(std::move(*t));

  auto uebrig = ohne_timecode_treffer(videos, treffer);
  std::erase_if(uebrig, [](const DateiProbe& p) { return !(p.kanaele > 0 || p.abtastrate > 0 || p.dauer > 0); });
  std::atomic<std::size_t> nicht_dekodiert{0};
  if (!uebrig.empty())
    for (auto& t : wellenform_pass(toene, uebrig, huellkurven, ereignisse, kartenlabel, fs, halt, werkzeuge,
                                   nicht_dekodiert))
      treffer.push_back(bestaetigt(zu_pruefen, std::move(t)));
  if (halt.stop_requested()) return Ausgang::angehalten;
  // ffmpeg that hung left sound undecoded: nothing is noted, the run is taken up again.
  if (nicht_dekodiert > 0 || werkzeuge.ffmpeg_gesperrt()) {
    melden(ereignisse, fmt::format("Sound sync for {}: the sound of {} could not be read in time", kartenlabel,
                                   anzahl_text(std::max<std::size_t>(nicht_dekodiert, 1), "file")));
    return Ausgang::zu_spaet;
  }
  // Each clip not synced is told of once, by its card and why: its day's
  // sound isn't in yet; its timecode meets only sound of another day while
  // its day's sound is in (the camera's date); else no sound file meets it.
  // They go to `ursachen`, which tells them by the clip's card when no card
  // that could bring their sound is still coming; without it, the causes
  // are told here and the clips no sound file meets are counted in the
  // outcome.
  std::set<std::filesystem::path> gepaart, anderer_tag;
  for (const auto& t : treffer) gepaart.insert(t.clip.pfad);
  for (const auto& t : zu_pruefen) anderer_tag.insert(t.clip.pfad);
  auto karte_von = [&](const std::filesystem::path& clip) {
    if (!liegt_in(clip, kartenordner))
      for (const auto& k : auszug.fruehere)
        if (liegt_in(clip, k.ordner)) return k.anzeige;
    return anzeige;
  };
  std::vector<ClipBefund> befunde;
  std::size_t ungehoert = 0, mit_ursache = 0;
  for (const auto& v : videos) {
    ClipBefund& b = befunde.emplace_back(ClipBefund{v.pfad, karte_von(v.pfad), std::nullopt});
    if (gepaart.contains(v.pfad)) continue;
    if (auto tag = tag_nummer(v.tag); tag && ton_tage.fehlt(*tag))
      b.ursache = Ursache::tag_fehlt;
    else if (anderer_tag.contains(v.pfad))
      b.ursache = Ursache::anderer_tag;
    else if (ursachen)
      b.ursache = Ursache::ohne_ton;  // held too: a card still coming may bring its sound
    else
      ++ungehoert;
    if (b.ursache) ++mit_ursache;
  }
  if (ursachen) {
    ursachen->aufnehmen(befunde);
  } else {
    Ursachen hier;
    hier.aufnehmen(befunde);
    for (const std::string& zeile : hier.ausgeben()) melden(ereignisse, zeile);
  }
  std::stable_sort(treffer.begin(), treffer.end(),
                   [](const SyncTreffer& a, const SyncTreffer& b) { return pfad_kleiner(a.clip.pfad, b.clip.pfad); });

  const std::string ungehoert_text =
      ungehoert == 0 ? std::string() : fmt::format(" \u00b7 {} without sound", anzahl_text(ungehoert, "clip"));
  if (treffer.empty()) {
    // A recorder card whose sound an earlier run has synced already says so.
    if (eigene.videos.empty() && !eigene.toene.empty())
      if (const std::size_t gepaart = schon_gepaart(eigene.toene, paare); gepaart > 0) {
        melden(ereignisse, fmt::format("Sound sync for {}: its sound is synced with {} already{}", kartenlabel,
                                       anzahl_text(gepaart, "clip"), ungehoert_text));
        return Ausgang::fertig;
      }
    // Clips told of by their cause are not told of again.
    if (ungehoert > 0 || mit_ursache == 0)
      melden(ereignisse, fmt::format("Sound sync: no matching clips for {}{}", kartenlabel, ungehoert_text));
    return Ausgang::fertig;
  }
  // A clip is noted as synced only together with the XML that carries it.
  std::string xml_text;
  if (sync.schnitt_xml) {
    auto xml = sync_xml_schreiben(production, fmt::format("Synced \u00b7 {}", sync.kartenlabel), treffer,
                                  sync.ausgabe_ordner, fs);
    if (!xml) {
      melden(ereignisse, xml.error().zu_spaet
                             ? fmt::format("Sound sync for {}: {}", kartenlabel, xml.error().text)
                             : fmt::format("Sound sync for {}: Premiere/Resolve XML: {}", kartenlabel, xml.error().text));
      return xml.error().zu_spaet ? Ausgang::zu_spaet : Ausgang::fertig;
    }
    std::erase_if(treffer, [&](const SyncTreffer& t) {
      return std::find(xml->gelesen.begin(), xml->gelesen.end(), t.clip.pfad) == xml->gelesen.end();
    });
    xml_text = " \u00b7 XML for Premiere and Resolve in Videos \u203a ovrel";
  }
  notizen_schreiben(log, production, treffer, paare, fs);
  melden(ereignisse, fmt::format("Sound sync for {}: {} synced with sound ({}){}{}", kartenlabel,
                                 anzahl_text(treffer.size(), "clip"), methoden_text(treffer), ungehoert_text, xml_text));
  return Ausgang::fertig;
}

// One run. It is recorded as open before it begins and forgotten only once
// it is done: a run a tool's limit cuts short stays open, and so does one
// the program's end stops or cuts off (a decode that doesn't come back
// before the process goes), so the next start takes it up. A run that
// throws is reported and ends, open only if it was before.
void einmal(const Kartenlog& log, Ereignisse& ereignisse, const OffenerSync& sync, const OffeneSyncs& offen,
            Dateisystem& fs, const std::stop_token& halt, Werkzeugsperre& werkzeuge, Ursachen* ursachen) {
  const bool war_offen = offen.offen(sync.kartenordner);
  try {
    offen.merken(sync);
    switch (lauf(log, ereignisse, sync, fs, halt, werkzeuge, ursachen)) {
      case Ausgang::fertig: offen.vergessen(sync.kartenordner); break;
      case Ausgang::zu_spaet: break;
      case Ausgang::angehalten: break;  // the program ends: its next start goes on
    }
  } catch (const std::exception& e) {
    try {
      if (!war_offen) offen.vergessen(sync.kartenordner);
      melden(ereignisse, fmt::format("Sound sync stopped for {}: {}", karten_anzeige(sync.kartenlabel), e.what()));
    } catch (...) {
    }
  }
}

OffeneSyncs offene_syncs(const Kartenlog& log, Dateisystem& fs) {
  return OffeneSyncs(log.datei.parent_path() / "Tonsync" / "Offen", fs);
}

void nachholen(const Kartenlog& log, Ereignisse& ereignisse, const OffeneSyncs& offen,
               const std::filesystem::path& ausser, Dateisystem& fs, const std::stop_token& halt,
               Ursachen* ursachen) {
  for (const auto& sync : offen.alle()) {
    if (halt.stop_requested()) return;
    if (sync.kartenordner == ausser) continue;
    // Each card taken up again has its own tools that hang.
    Werkzeugsperre werkzeuge;
    einmal(log, ereignisse, sync, offen, fs, halt, werkzeuge, ursachen);
  }
}

}  // namespace

void ton_sync(const Kartenlog& log, Ereignisse& ereignisse, std::string_view production, bool schnitt_xml,
              const std::filesystem::path& kartenordner, std::string_view kartenlabel,
              const std::filesystem::path& ausgabe_ordner, Dateisystem& fs, std::stop_token halt,
              std::shared_ptr<Werkzeugsperre> werkzeuge, Ursachen* ursachen) {
  try {
    if (!werkzeuge) werkzeuge = std::make_shared<Werkzeugsperre>();
    const OffeneSyncs offen = offene_syncs(log, fs);
    // The runs cut short before come first: their cards came first.
    nachholen(log, ereignisse, offen, kartenordner, fs, halt, ursachen);
    if (halt.stop_requested()) return;
    einmal(log, ereignisse,
           OffenerSync{std::string(production), schnitt_xml, kartenordner, std::string(kartenlabel), ausgabe_ordner},
           offen, fs, halt, *werkzeuge, ursachen);
  } catch (...) {
  }
}

void ton_sync_aufschieben(const Kartenlog& log, std::string_view production, bool schnitt_xml,
                          const std::filesystem::path& kartenordner, std::string_view kartenlabel,
                          const std::filesystem::path& ausgabe_ordner, Dateisystem& fs) {
  try {
    offene_syncs(log, fs).merken(
        OffenerSync{std::string(production), schnitt_xml, kartenordner, std::string(kartenlabel), ausgabe_ordner});
  } catch (...) {
  }
}

void ton_sync_nachholen(const Kartenlog& log, Ereignisse& ereignisse, Dateisystem& fs, std::stop_token halt,
                        Ursachen* ursachen) {
  try {
    nachholen(log, ereignisse, offene_syncs(log, fs), {}, fs, halt, ursachen);
  } catch (...) {
  }
}

}  // namespace ovrel
