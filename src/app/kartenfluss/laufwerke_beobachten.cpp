#include "app/kartenfluss/laufwerke_beobachten.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <ranges>

#include "app/dienste/abgleich_stand.h"
#include "app/kartenfluss/geparkte_karten.h"
#include "app/kartenfluss/karten_thread.h"
#include "base/meldung.h"
#include "base/utf8.h"
#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"
#include "karte/ziele_pruefen.h"
#include "log/log_datei.h"
#include "ordner/produktionsordner.h"
#include "platform/dateien.h"
#include "sync/abgleich_sicht.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// True when a destination of `config` lies on the volume at `wurzel`.
bool traegt_ziel(const Config& config, const fs::path& wurzel) {
  if (!config.dest_a.empty() && pfad_enthaelt(wurzel, config.dest_a)) return true;
  for (const auto& b : config.backups)
    if (!b.empty() && pfad_enthaelt(wurzel, b)) return true;
  return false;
}

// True when the volume at `wurzel` holds nothing but what its file system
// or the system keeps there (lost+found, hidden and system folders): a
// freshly formatted card or drive, where there is nothing to copy.
bool leer(const fs::path& wurzel, Dateisystem& ablage) {
  const auto lost_found = wurzel / "lost+found";
  return !karte_durchlaufen(
      ablage, wurzel, 0, 0, false, [](const fs::path&, fs::file_type, int) { return true; },
      [&](const fs::path& p) { return p == lost_found; });
}

// At most this many card folders of the card log on one volume are looked at,
// the newest first.
constexpr std::size_t geprueft_hoechstens = 16;

// True when the volume at `wurzel` is a drive of a project ovrel knows, though
// no destination of the open project lies on it now (a backup taken out of
// the project, another project's drive): a production folder of the open or
// a stored project is there, or a card folder the card log names. Its card
// folders look like cards, but the drive is none to copy.
bool projektplatte(AppState& app, const Config& config, const fs::path& wurzel) {
  Dateisystem& ablage = app.umgebung.fs();
  auto da = [&](const fs::path& p) { return !p.empty() && pfad_enthaelt(wurzel, p) && ist_ordner(ablage, p); };
  auto produktion_da = [&](const std::string& name, const fs::path& dest_a, const std::vector<fs::path>& backups) {
    if (name.empty()) return false;
    Config k;
    k.production = name;
    k.dest_a = dest_a;
    k.backups = backups;
    return std::ranges::any_of(alle_produktionsordner(k), da);
  };
  if (produktion_da(config.production, config.dest_a, config.backups)) return true;
  for (const Projekt& p : config.projekte)
    if (produktion_da(p.name, p.dest_a, p.backups)) return true;
  // Only the paths are taken under the log lock; they are looked at after it.
  // A large production's log names tens of thousands of card folders, and
  // the page's snapshot and the running cards wait for that lock: a folder
  // is compared with the volume only when its text holds the volume's own
  // folder name, which every path below the volume does.
  const std::string name = wurzel.lexically_normal().filename().native();
  auto vielleicht_drauf = [&](const std::string& o) {
    return !o.empty() && (name.empty() || o.find(name) != std::string::npos);
  };
  std::vector<fs::path> kartenordner;
  if (auto entries = app.entries.sperren_wenn_da()) {
    for (const Entry& e : std::views::reverse((*entries)->eintraege())) {
      auto nehmen = [&](const std::string& o) {
        if (kartenordner.size() < geprueft_hoechstens && vielleicht_drauf(o) && pfad_enthaelt(wurzel, fs::path(o)))
          kartenordner.emplace_back(o);
      };
      // As sicherungen_von gives them, without copying every entry's list.
      if (!e.backups.empty())
        for (const std::string& b : e.backups) nehmen(b);
      else
        nehmen(e.dest_b);
      nehmen(e.dest_a);
      if (kartenordner.size() >= geprueft_hoechstens) break;
    }
  }
  return std::ranges::any_of(kartenordner, da);
}

// What the backup sync's state is made of besides the drives and the last
// cycle: the open project and the settings it depends on.
std::string abgleich_grundlage(AppState& app, const Config& config) {
  return fmt::format("{}{}{}", app.projekt_offen.kopie() ? 'o' : '-', config.sync ? 's' : '-',
                     abgleich_ziele(config).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

bool ziele_da(const Config& config, const Laufwerke& lw, Dateisystem& ablage) {
  if (!config.dest_a.empty() && !ist_ordner(ablage, config.dest_a)) return false;
  for (const auto& b : config.backups)
    if (!b.empty() && !ist_ordner(ablage, b)) return false;
  return fehlende_ziele(config, lw, ablage).empty();
}

Laufwerkswaechter::Laufwerkswaechter(AppState& app, Ereignisse& ereignisse, KartenStarter starten)
    : app_(app), ereignisse_(ereignisse), starten_(std::move(starten)), lw_(app.umgebung.lw()) {}

Laufwerkswaechter::Volumes Laufwerkswaechter::auflisten() {
  Volumes aus;
  std::map<fs::path, Gelesen> gelesen;
  for (const fs::path& wurzel : laufwerke_auflisten(lw_)) {
    const std::optional<std::uint64_t> mount = lw_.mount_nummer(wurzel);
    if (auto alt = gelesen_.find(wurzel); mount && alt != gelesen_.end() && alt->second.volume.mount == mount) {
      aus.emplace(alt->second.volume, alt->second.name);
      gelesen.insert(*alt);
      continue;
    }
    std::string kennung = lw_.volume_nummer(wurzel).value_or("");
    const std::optional<VolumeInfo> info = lw_.volume_info(wurzel);
    if (info && info->seriennummer) kennung += fmt::format("/{:08X}", *info->seriennummer);
    Volume v{wurzel, std::move(kennung), mount};
    std::string name = laufwerk_name(wurzel, info);
    if (mount) gelesen.emplace(wurzel, Gelesen{v, name});
    aus.emplace(std::move(v), std::move(name));
  }
  gelesen_ = std::move(gelesen);
  return aus;
}

void Laufwerkswaechter::durchgang() {
  const Config config = app_.config.kopie();
  const Volumes jetzt = auflisten();
  std::set<Volume> kandidaten;
  for (const auto& [v, name] : jetzt)
    if (!traegt_ziel(config, v.wurzel)) kandidaten.insert(v);

  // Vanished volumes first: the cards parked on a card that was swapped under
  // the same root are forgotten before its successor starts.
  verschwunden(jetzt);
  std::map<Volume, std::uint64_t> wartend;
  for (const Volume& v : kandidaten) {
    if (auto alt = wartend_.find(v); alt != wartend_.end()) {
      // Started once the record it waits for is gone, or parked for a drive
      // (then this mount takes it up, as an insert does). Another record in
      // its place is a run that has taken this card up since.
      const std::uint64_t halter = kartennummer(v.wurzel);
      if ((halter == 0 || halter == alt->second) && !karte_beginnen(app_, starten_, v.wurzel)) wartend.insert(*alt);
    } else if (kandidaten_.contains(v) || projektplatte(app_, config, v.wurzel)) {
      continue;
    } else if (karte_erkennen(v.wurzel, app_.umgebung.fs())) {
      if (!karte_beginnen(app_, starten_, v.wurzel)) wartend.emplace(v, kartennummer(v.wurzel));
    } else if (leer(v.wurzel, app_.umgebung.fs())) {
      // No card, and nothing that would make it one: said once per mount, so
      // an empty card inserted is not met with silence.
      ereignisse_.senden("notice", {{"message", fmt::format("{} holds no files to copy", jetzt.at(v))}});
    }
  }
  wartend_ = std::move(wartend);

  const bool da = ziele_da(config, lw_, app_.umgebung.fs());
  // A destination remounted read-only, or writable again, changes no volume:
  // whether each can be written is asked every pass.
  std::vector<fs::path> gesperrt = schreibgeschuetzte_ziele(config, app_.umgebung.fs());
  bool anders = da != ziele_da_ || gesperrt != gesperrt_ || jetzt.size() != laufwerke_.size();
  for (const auto& [v, name] : jetzt) anders = anders || !laufwerke_.contains(v);
  if (anders) ereignisse_.senden("laufwerke", {{"da", da}});
  // The phone hears the backup sync's state as the window shows it, anew
  // once the destinations, the settings or the open project changed.
  std::string grundlage = abgleich_grundlage(app_, config);
  if (anders || grundlage != abgleich_grundlage_) abgleich_mitteilen(app_);
  // What the parked cards wait for may have changed (the read-only drive
  // unplugged, the missing one back but read-only): their tiles say it anew.
  const bool ziele_anders = da != ziele_da_ || gesperrt != gesperrt_;
  if (da || ziele_anders) platte_wartende_starten(config, jetzt, ziele_anders);

  laufwerke_ = jetzt;
  kandidaten_ = std::move(kandidaten);
  ziele_da_ = da;
  gesperrt_ = std::move(gesperrt);
  abgleich_grundlage_ = std::move(grundlage);
}

void Laufwerkswaechter::verschwunden(const Volumes& jetzt) {
  for (const auto& [v, name] : laufwerke_) {
    if (jetzt.contains(v)) continue;
    app_.karten.sperren()->aufgeben(v.wurzel, KartenZustand::wartet_auf_platte);
    // Their questions close on the page, and the next card's shows.
    for (const AufgegebeneKarte& k : geparkte_aufgeben(app_, v.wurzel))
      ereignisse_.senden("karte_aufgegeben", {{"id", k.kachel}, {"volume", utf8_ersetzt(k.quelle.native())}});
    ereignisse_.senden("ejected", {{"volume", name}});
  }
}

void Laufwerkswaechter::platte_wartende_starten(const Config& config, const Volumes& jetzt, bool ziele_anders) {
  std::map<fs::path, Kartenquelle> wartende;
  {
    auto karten = app_.karten.sperren();
    for (const fs::path& q : karten->wartende(KartenZustand::wartet_auf_platte)) wartende.emplace(q, karten->art(q));
  }
  if (wartende.empty()) return;
  // Still not right, or not writable yet: the parked cards show why. Where
  // that changed, they start again only to pass their destination gate,
  // which parks them with what they wait for now.
  const bool bereit = !ziele_fehler(config, lw_, app_.umgebung.fs());
  if (!bereit && !ziele_anders) return;
  for (const auto& [quelle, art] : wartende) {
    bool gelistet = false;
    for (const auto& [v, name] : jetzt) gelistet = gelistet || v.wurzel == quelle;
    // An added folder promised to start by itself too, when it is still there.
    const bool da = gelistet || (ist_ordnerquelle(art) && ist_ordner(app_.umgebung.fs(), quelle));
    bool los = false;
    {
      auto karten = app_.karten.sperren();
      if (da) los = karten->fortsetzen(quelle, KartenZustand::wartet_auf_platte);
      else karten->aufgeben(quelle, KartenZustand::wartet_auf_platte);  // gone with its drive: given up
    }
    if (los && starten_) starten_(quelle);
  }
  if (bereit) ereignisse_.senden("laufwerke", {{"da", true}});
}

std::uint64_t Laufwerkswaechter::kartennummer(const fs::path& quelle) {
  auto karten = app_.karten.sperren();
  const Karte* k = karten->karte(quelle);
  return k ? k->nummer : 0;
}

namespace {

// Until the next pass: the pause, or with the mounts watched the first change
// of them after `laufwerke_abstand`. False once the watcher is to stop.
bool naechster_durchgang(Pause& pause, Mountwechsel* wechsel) {
  if (!wechsel) return pause.warten();
  const auto ende = std::chrono::steady_clock::now() + pause.dauer();
  if (!pause.kurz_warten(std::min(laufwerke_abstand, pause.dauer()))) return false;
  for (auto jetzt = std::chrono::steady_clock::now(); jetzt < ende; jetzt = std::chrono::steady_clock::now()) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(ende - jetzt);
    const bool geaendert = wechsel->abwarten(std::min(laufwerke_blick, rest));
    if (pause.gestoppt()) return false;
    if (geaendert) return true;
  }
  return !pause.gestoppt();
}

}  // namespace

void laufwerke_beobachten(AppState& app, Ereignisse& ereignisse, KartenStarter starten, Pause& pause,
                          Mountwechsel* wechsel) {
  Laufwerkswaechter waechter(app, ereignisse, std::move(starten));
  std::string zuletzt;
  do {
    std::string fehler;
    try {
      waechter.durchgang();
    } catch (const std::exception& e) {
      fehler = e.what();
    } catch (...) {
      fehler = "unexpected failure";
    }
    // Reported once, not every 2 s while it lasts.
    if (!fehler.empty() && fehler != zuletzt) melden("drive watcher: " + fehler);
    zuletzt = fehler;
    app.laufwerke_durchgaenge.fetch_add(1);
  } while (naechster_durchgang(pause, wechsel));
}

}  // namespace ovrel
