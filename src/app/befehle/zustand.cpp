#include "app/befehle/zustand.h"

#include <algorithm>

#include <xxhash.h>

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "app/dienste/frameio_status.h"
#include "base/json_schreiben.h"
#include "detect/platten.h"
#include "karte/karten_identitaet.h"
#include "karte/ziele_pruefen.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

// The project's own verified cards give the forecast its card size: a folder
// backup (no card number) is no card, and another production's cards are
// other cards, so the figure moves only as this project's cards do.
bool zaehlt(const Config& c, const Entry& e) {
  return e.bytes != 0 && e.card_no != 0 && e.status.art == Kartenstatus::Art::Verifiziert &&
         e.production == c.production;
}

std::optional<std::uint64_t> mittlere_karte(const Config& c, const std::vector<Entry>& entries) {
  unsigned __int128 summe = 0;
  std::uint64_t anzahl = 0;
  for (const Entry& e : entries)
    if (zaehlt(c, e)) {
      summe += e.bytes;
      ++anzahl;
    }
  if (anzahl == 0) return std::nullopt;
  return static_cast<std::uint64_t>(summe / anzahl);
}

std::vector<std::string> operator_namen(AppState& app) {
  std::vector<std::string> namen;
  {
    auto registry = app.registry.sperren();
    for (const auto& [key, name] : registry->operators) namen.push_back(name);
  }
  std::ranges::sort(namen);
  namen.erase(std::unique(namen.begin(), namen.end()), namen.end());
  return namen;
}

void optionale_zahl(JsonSchreiber& aus, std::string_view name, const std::optional<std::uint64_t>& wert) {
  aus.schluessel(name);
  if (wert) aus.zahl(*wert);
  else aus.null();
}

// The free space of every destination, with the average card `karte`.
Platz platz_mit(const Config& c, std::optional<std::uint64_t> karte, const Laufwerke& lw) {
  Platz p;
  p.karte = karte;
  std::vector<std::filesystem::path> ziele{c.dest_a};
  ziele.insert(ziele.end(), c.backups.begin(), c.backups.end());
  for (const auto& ziel : ziele)
    if (!ziel.empty())
      if (auto eintrag = freier_platz(ziel, lw)) p.platten.push_back(*eintrag);
  if (p.platten.empty()) return p;
  auto knapp = std::ranges::min_element(p.platten, {}, &Laufwerkseintrag::frei);
  p.engpass = knapp->name;
  if (p.karte && *p.karte != 0) p.karten = knapp->frei / *p.karte;
  return p;
}

}  // namespace

Platz platz_berechnen(const Config& c, const std::vector<Entry>& entries, const Laufwerke& lw) {
  return platz_mit(c, mittlere_karte(c, entries), lw);
}

std::string platz_json(const Platz& p) {
  JsonSchreiber aus(false);
  aus.objekt_anfang();
  aus.schluessel("platten");
  aus.feld_anfang();
  for (const Laufwerkseintrag& e : p.platten) {
    aus.objekt_anfang();
    aus.feld("name", e.name);
    aus.feld("frei", e.frei);
    aus.objekt_ende();
  }
  aus.feld_ende();
  optionale_zahl(aus, "karte", p.karte);
  optionale_zahl(aus, "karten", p.karten);
  aus.feld("engpass", p.engpass);
  aus.objekt_ende();
  return aus.nehmen();
}

std::expected<std::string, std::string> zustand_json(AppState& app, std::string_view version,
                                                     std::string_view bekannter_stand) {
  const Laufwerke& lw = app.umgebung.lw();
  Config c = app.config.kopie();
  std::vector<std::string> operators = operator_namen(app);
  std::optional<std::uint64_t> karte;
  if (auto entries = app.entries.sperren_wenn_da()) karte = mittlere_karte(c, **entries);
  // The drives and frameio.json are read once and with no lock held.
  const Platz platz = platz_mit(c, karte, lw);

  const ZielStaende staende = ziel_staende(c, lw, app.umgebung.fs());
  const std::optional<std::string> config_error = ziele_pruefen(c, staende, lw, app.umgebung.fs());
  const bool platte_fremd = !fremde_ziele(staende).empty();
  const FrameioStatus frameio = frameio_status_lesen(app.datenordner / "frameio.json");

  bool projekt_offen = false, bestaetigt = false, log_da = false;
  std::string entries_text = "[";
  {
    auto offen = app.projekt_offen.sperren();
    auto bestaetigt_flag = app.bestaetigt.sperren();
    projekt_offen = *offen;
    bestaetigt = *bestaetigt_flag;
    // Written straight from the log, without copying it and without clip lists:
    // the page draws no clips, and they are nearly all of a large log.
    // While the card log still loads at start, the snapshot says so instead
    // of waiting for it on the window's thread.
    if (auto entries = app.entries.sperren_wenn_da()) {
      log_da = true;
      bool erstes = true;
      for (const Entry& e : **entries) {
        if (e.production != c.production) continue;
        if (!erstes) entries_text += ',';
        erstes = false;
        entry_json_seite(entries_text, e);
      }
    }
  }
  entries_text += ']';
  // The page asks after nearly every action, and a large log's entries are
  // nearly all of the answer: they go only when they changed.
  const std::string stand = hex16(XXH3_64bits(entries_text.data(), entries_text.size()));

  auto config_text = config_json_kompakt(c);
  if (!config_text) return std::unexpected(json_fehler(config_text.error()));

  JsonSchreiber aus(false);
  aus.objekt_anfang();
  aus.feld("version", version);
  aus.schluessel("config");
  aus.roh(*config_text);
  aus.schluessel("config_error");
  if (config_error) aus.text(*config_error);
  else aus.null();
  aus.feld("platte_fremd", platte_fremd);
  if (!log_da) {
    aus.feld("kartenlog_laedt", true);
  } else {
    aus.feld("entries_stand", stand);
    if (stand != bekannter_stand) {
      aus.schluessel("entries");
      aus.roh(entries_text);
    }
  }
  aus.feld("operators", operators);
  aus.schluessel("platz");
  aus.roh(platz_json(platz));
  aus.schluessel("frameio");
  aus.roh(frameio_status_json(frameio));
  aus.feld("projekt_offen", projekt_offen);
  aus.feld("bestaetigt", bestaetigt);
  aus.feld("plattform", "linux");
  aus.feld("beiseite_gelegt", app.beiseite_gelegt.kopie());
  aus.objekt_ende();
  return aus.nehmen();
}

std::expected<std::string, std::string> eintrag_clips_json(AppState& app, std::string_view production,
                                                           std::string_view fingerprint, std::string_view started) {
  JsonSchreiber aus(false);
  auto entries = app.entries.sperren();
  for (const Entry& e : *entries) {
    if (e.production != production || e.fingerprint != fingerprint || e.started != started) continue;
    aus.feld_anfang();
    for (const Clip& c : e.clips) clip_schreiben(aus, c);
    aus.feld_ende();
    return aus.nehmen();
  }
  return std::unexpected("Card run not found");
}

void befehle_zustand(Befehlstabelle& t) {
  t.eintragen("get_state", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto stand = a.text_oder_nichts("entries_stand");
    if (!stand) return std::unexpected(stand.error());
    return zustand_json(*u.app, u.anwendung->version(), stand->value_or(""));
  });
  t.eintragen("eintrag_clips", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto production = a.text("production");
    if (!production) return std::unexpected(production.error());
    auto fingerprint = a.text("fingerprint");
    if (!fingerprint) return std::unexpected(fingerprint.error());
    auto started = a.text("started");
    if (!started) return std::unexpected(started.error());
    return eintrag_clips_json(*u.app, *production, *fingerprint, *started);
  });
  t.eintragen("platten", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return json_antwort(platten_json(platten(u.app->umgebung.lw(), u.app->umgebung.fs())));
  });
  t.eintragen("beenden", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    u.anwendung->beenden(0);
    return json_null;
  });
}

}  // namespace ovrel
