#include "sync/laufwerkspruefung.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <vector>

#include "base/anzahl_text.h"
#include "base/pfad_text.h"
#include "base/groesse_text.h"
#include "base/xml_zeichen.h"
#include "detect/laufwerke.h"
#include "mhl/kartenordner_finden.h"
#include "mhl/mhl_generation.h"
#include "offload/kartenlauf.h"
#include "platform/laufwerke.h"
#include "sync/karte_pruefen.h"
#include "sync/kartenpruefung.h"
#include "sync/pruefreferenz.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

struct Vorbereitet {
  fs::path ordner;
  std::expected<std::vector<Dateieintrag>, std::string> referenz;
  // Its drive as the check found it before reading any file.
  PruefLaufwerk laufwerk;
};

// A drive that went away during the check, and how many of its cards were
// not read to their end.
struct Verloren {
  std::string id;
  std::string name;
  std::size_t karten = 0;
};

// The errors of a drive whose device or driver is gone.
bool fehler_eines_fortgegangenen(const std::error_code& fehler) {
  return fehler == std::errc::no_such_device || fehler == std::errc::not_connected ||
         fehler == std::errc::no_such_device_or_address || fehler == std::errc::connection_aborted ||
         fehler.value() == ESHUTDOWN || fehler.value() == ESTALE;
}

}  // namespace

void pruefung_melden(MonoZeit& letzte, MonoZeit jetzt, Ereignisse& ereignisse,
                     std::uint64_t erledigt, std::uint64_t gesamt, std::string_view karte) {
  auto vergangen = jetzt > letzte ? jetzt - letzte : MonoZeit::duration::zero();
  if (vergangen < pruefung_meldeabstand) return;
  letzte = jetzt;
  double fortschritt = static_cast<double>(erledigt) / static_cast<double>(gesamt == 0 ? 1 : gesamt);
  ereignisse.senden("check", {{"card", karte}, {"progress", fortschritt}, {"state", "running"}});
}

PruefLaufwerk pruef_laufwerk(const fs::path& ordner, const Laufwerke& lw) {
  const auto k = lw.dateisystem(ordner);
  if (!k || k->id.empty()) return {};
  std::string name = laufwerk_name(k->wurzel, lw);
  if (name.empty()) name = pfad_text(k->wurzel);
  std::string_view id = k->id;
  std::string kennung;
  if (id.starts_with("uuid:")) kennung = fmt::format("UUID {}", id.substr(5));
  else if (id.starts_with("fsid:")) kennung = fmt::format("file system {}", id.substr(5));
  else if (id.starts_with("dev:")) kennung = fmt::format("device {}", id.substr(4));
  else kennung = k->id;
  return {fmt::format("{} ({})", name, kennung), k->id, name, k->wurzel, k->quelle};
}

bool pruef_laufwerk_weg(const fs::path& ordner, const PruefLaufwerk& vorher, std::error_code fehler,
                        const Umgebung& umgebung) {
  if (fehler && fehler_eines_fortgegangenen(fehler)) return true;
  if (vorher.id.empty()) {
    const auto da = umgebung.fs().status(ordner);
    return !da || da->art != fs::file_type::directory;
  }
  // Unmounted, its mount folder left behind, gives the file system below.
  const auto jetzt = umgebung.lw().dateisystem(vorher.wurzel);
  if (!jetzt || jetzt->id != vorher.id || jetzt->wurzel != vorher.wurzel) return true;
  // A device pulled while its file system stays mounted.
  if (vorher.quelle.starts_with("/dev/") && !umgebung.fs().status(vorher.quelle)) return true;
  return false;
}

std::string pruef_anzeige(const fs::path& wurzel, const fs::path& ordner) {
  auto relativ = ordner.lexically_relative(wurzel);
  const std::string& text = relativ.native();
  // The folder chosen is the card folder itself: named by its own name, as
  // the cards below a chosen folder are named by theirs.
  if (text.empty() || text == ".") {
    const fs::path name = eigener_name(ordner);
    return name.empty() ? pfad_text(ordner) : utf8_ersetzt(name.native());
  }
  if (*relativ.begin() == "..") return pfad_text(ordner);
  return utf8_ersetzt(text);
}

nlohmann::json laufwerkspruefung(const std::string& wurzel, const Umgebung& umgebung, const Pruefauftrag& u) {
  MonoZeit letzte = u.monoton() - std::chrono::seconds(1);
  const UtcZeit erstellt = std::chrono::time_point_cast<std::chrono::nanoseconds>(umgebung.jetzt());
  Dateisystem& dfs = umgebung.fs();

  Kartensuche suche = kartenordner_finden(dfs, wurzel);
  std::vector<Vorbereitet> karten;
  std::uint64_t gesamt = 0;
  for (const auto& ordner : suche.kartenordner) {
    // The drive it reads: what it finds belongs to that drive, not to
    // another one mounted at the same place before or after.
    Vorbereitet v{ordner, referenz_lesen(ordner, dfs), pruef_laufwerk(ordner, umgebung.lw())};
    if (v.referenz)
      for (const Dateieintrag& e : *v.referenz) gesamt += e.groesse;
    karten.push_back(std::move(v));
  }

  std::vector<Kartenpruefung> ergebnisse;
  for (const std::string& fehler : suche.fehler) {
    Kartenpruefung k;
    k.ordner = fehler;
    k.fehler = "Folder couldn't be read – cards inside it weren't checked";
    ergebnisse.push_back(std::move(k));
  }

  std::uint64_t erledigt = 0, dateien = 0, bytes = 0;
  std::vector<Verloren> verloren;
  // The drive of `v` went away: the card tells nothing, and its drive's
  // later cards aren't read.
  const auto nicht_gelesen = [&](const Vorbereitet& v, Kartenpruefung& k) {
    auto weg = std::ranges::find_if(verloren, [&](const Verloren& l) { return !l.id.empty() && l.id == v.laufwerk.id; });
    if (weg == verloren.end()) {
      std::string name = v.laufwerk.name.empty() ? fmt::format("The drive of {}", k.ordner) : v.laufwerk.name;
      verloren.push_back({v.laufwerk.id, std::move(name), 0});
      weg = std::prev(verloren.end());
    }
    ++weg->karten;
    Kartenpruefung leer;
    leer.ordner = std::move(k.ordner);
    leer.laufwerk = std::move(k.laufwerk);
    leer.laufwerk_id = std::move(k.laufwerk_id);
    leer.nicht_gelesen = true;
    leer.fehler = fmt::format("Not read \u2013 {} went away during the check", weg->name);
    k = std::move(leer);
  };
  for (const Vorbereitet& v : karten) {
    Kartenpruefung k;
    k.ordner = pruef_anzeige(wurzel, v.ordner);
    k.laufwerk = v.laufwerk.anzeige;
    k.laufwerk_id = v.laufwerk.id;
    if (!v.referenz) {
      k.fehler = v.referenz.error();
      ergebnisse.push_back(std::move(k));
      continue;
    }
    std::uint64_t groesse_der_karte = 0;
    for (const Dateieintrag& e : *v.referenz) groesse_der_karte += e.groesse;
    const std::uint64_t erledigt_vorher = erledigt, bytes_vorher = bytes;
    const bool schon_weg = std::ranges::any_of(
        verloren, [&](const Verloren& l) { return !l.id.empty() && l.id == v.laufwerk.id; });
    if (schon_weg || pruef_laufwerk_weg(v.ordner, v.laufwerk, {}, umgebung)) {
      nicht_gelesen(v, k);
      erledigt += groesse_der_karte;
      ergebnisse.push_back(std::move(k));
      continue;
    }
    pruefung_melden(letzte, u.monoton(), u.ereignisse, erledigt, gesamt, k.ordner);
    const bool gelesen = karte_pruefen(
        v.ordner, *v.referenz, k,
        [&](std::uint64_t groesse, bool gefunden) {
          erledigt += groesse;
          if (!gefunden) return;
          bytes += groesse;
          pruefung_melden(letzte, u.monoton(), u.ereignisse, erledigt, gesamt, k.ordner);
        },
        dfs, [&](std::error_code fehler) { return pruef_laufwerk_weg(v.ordner, v.laufwerk, fehler, umgebung); });
    if (!gelesen) {
      // What it read of the card before its drive went counts nowhere.
      nicht_gelesen(v, k);
      erledigt = erledigt_vorher + groesse_der_karte;
      bytes = bytes_vorher;
      ergebnisse.push_back(std::move(k));
      continue;
    }
    dateien += k.dateien;
    if (k.hat_befund()) u.beanstandet(v.ordner, k);
    else if (!k.fehler) u.ganz(v.ordner, k);
    if (!k.hat_probleme()) {
      auto neu = mhl_generation_schreiben(dfs, v.ordner, *v.referenz, erstellt, u.hostname, u.version,
                                          "in-place", mhl_immer_verifiziert);
      if (!neu) {
        k.hinweis = fmt::format("ASC MHL history not updated: {}", neu.error());
        k.historie_fehlt = true;
      }
    }
    // A drive mounted through a FUSE driver whose device this user may not
    // open: its driver reads through the device's cache, which can't be emptied.
    if (k.aus_cache) {
      const std::string warnung =
          "its reads may come from the cache: the drive's FUSE driver reads through a cache that can't be "
          "emptied without rights to the drive's device \u2013 the kernel's own driver for the drive, or rights "
          "to its device (the group disk), let a check read its medium";
      k.hinweis = k.hinweis ? fmt::format("{} \u00b7 {}", *k.hinweis, warnung) : warnung;
    }
    // Verified on the card's own run, yet no ASC MHL can vouch for them.
    if (!k.unaufnehmbar.empty()) {
      std::string namen;
      for (const auto& n : k.unaufnehmbar) namen += (namen.empty() ? "" : ", ") + n;
      std::string warnung = fmt::format("not in the ASC MHL, its name can't be recorded: {}", namen);
      k.hinweis = k.hinweis ? fmt::format("{} · {}", *k.hinweis, warnung) : warnung;
    }
    // A device number the next such mount gets: what it found whole may be
    // another drive's copy.
    if (!k.laufwerk_id.empty() && !laufwerk_unterscheidbar(k.laufwerk_id)) {
      const std::string warnung(ununterscheidbar_hinweis);
      k.hinweis = k.hinweis ? fmt::format("{} \u00b7 {}", *k.hinweis, warnung) : warnung;
    }
    ergebnisse.push_back(std::move(k));
  }

  pruefung_melden(letzte, u.monoton(), u.ereignisse, gesamt, gesamt, "");

  std::size_t mit_problemen = 0, mit_warnungen = 0;
  nlohmann::json liste = nlohmann::json::array();
  for (const Kartenpruefung& k : ergebnisse) {
    // "All good" promises that every card's history now records the check
    // and that its ASC MHL holds every file.
    if (k.hat_probleme() || k.historie_fehlt) ++mit_problemen;
    else if (k.hinweis) ++mit_warnungen;
    liste.push_back(kartenpruefung_json(k));
  }
  nlohmann::json ergebnis = {{"bytes", bytes}, {"dateien", dateien}, {"karten", std::move(liste)}};
  // Said once per drive: what the check couldn't read, and what to do.
  std::string fort;
  if (!verloren.empty()) {
    nlohmann::json zeilen = nlohmann::json::array();
    for (const Verloren& l : verloren) {
      std::string zeile = fmt::format(
          "{} went away during the check; nothing was recorded for the {} not read. Connect it and check again.",
          l.name, anzahl_text(l.karten, "card"));
      fort += (fort.empty() ? "" : " ") + zeile;
      zeilen.push_back(zeichen_anzeigen(zeile));
    }
    ergebnis["verloren"] = std::move(zeilen);
  }
  nlohmann::json fertig = {{"path", wurzel}, {"result", std::move(ergebnis)}, {"state", "done"}};
  u.ereignisse.senden("check", fertig);

  std::string titel =
      verloren.size() == 1 ? fmt::format("Drive check: {} went away", verloren.front().name)
      : !verloren.empty()  ? fmt::format("Drive check: {} drives went away", verloren.size())
      : mit_problemen > 0  ? fmt::format("Drive check: {} with problems", anzahl_text(mit_problemen, "card"))
      : mit_warnungen > 0  ? fmt::format("Drive check: {} with warnings", anzahl_text(mit_warnungen, "card"))
                           : std::string("Drive check: all good");
  const std::string zahlen = fmt::format("{} · {} · {}", anzahl_text(ergebnisse.size(), "card"),
                                         anzahl_text(dateien, "file"), groesse_text(bytes));
  u.mitteilen(titel, fort.empty() ? zahlen : fmt::format("{} {}", fort, zahlen));
  return fertig;
}

}  // namespace ovrel
