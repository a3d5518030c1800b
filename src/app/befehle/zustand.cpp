#include "app/befehle/zustand.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>

#include <xxhash.h>

#include "app/befehle/bereiche.h"
#include "app/befehle/einstellungen.h"
#include "app/befehle/verteilen.h"
#include "base/geschuetzt.h"
#include "app/dienste/abgleich_stand.h"
#include "app/dienste/frameio_status.h"
#include "base/json_schreiben.h"
#include "base/pfad_text.h"
#include "base/utf8.h"
#include "detect/laufwerke.h"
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
  return e.bytes != 0 && e.card_no != 0 && e.status.art == Kartenstatus::Art::Verifiziert && !e.teils_gelesen &&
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

// The snapshot's stand of a production's entries: their stand in the card
// log, and the production itself, in 16 hex digits.
// "{line}.{stand}.{check}": the card log's line and the production's stand
// in hex, and a check of both with the production, so that a stand the page
// names is taken only for the production it was given for.
std::uint64_t stand_pruefung(std::string_view production, std::uint64_t linie, std::uint64_t stand) {
  return XXH3_64bits_withSeed(production.data(), production.size(), linie * 0x9e3779b97f4a7c15ull ^ stand);
}

std::string stand_text(const Logbuch& log, std::string_view production) {
  const std::uint64_t stand = log.stand(production);
  return fmt::format("{:x}.{:x}.{}", log.linie(), stand, hex16(stand_pruefung(production, log.linie(), stand)));
}

// The line and stand a stand text names, when it is one given for `production`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> stand_lesen(std::string_view text, std::string_view production) {
  auto zahl = [&](std::uint64_t& wert) {
    auto punkt = text.find('.');
    if (punkt == std::string_view::npos) return false;
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + punkt, wert, 16);
    if (fehler != std::errc() || ende != text.data() + punkt) return false;
    text.remove_prefix(punkt + 1);
    return true;
  };
  std::uint64_t linie = 0, stand = 0;
  if (!zahl(linie) || !zahl(stand) || text != hex16(stand_pruefung(production, linie, stand))) return std::nullopt;
  return std::pair{linie, stand};
}

// The page's entries of the production brought up to date: the runs
// removed, and the entries added or changed in log order.
void entries_aenderungen(std::string& aus, const Logbuch& log, const Logbuch::Aenderungen& a,
                         std::string_view production) {
  JsonSchreiber schreiber(false);
  schreiber.objekt_anfang();
  schreiber.schluessel("removed");
  schreiber.feld_anfang();
  for (const Logbuch::Lauf& l : a.entfernt) {
    schreiber.objekt_anfang();
    schreiber.feld("fingerprint", l.fingerprint);
    schreiber.feld("started", l.started);
    schreiber.objekt_ende();
  }
  schreiber.feld_ende();
  std::size_t anzahl = 0;
  for (const Entry& e : log)
    if (e.production == production) ++anzahl;
  schreiber.feld("count", static_cast<std::uint64_t>(anzahl));
  std::string geaendert(1, '[');
  for (std::size_t i = 0; i < a.geaendert.size(); ++i) {
    if (i > 0) geaendert += ',';
    entry_json_seite(geaendert, log[a.geaendert[i]]);
  }
  geaendert += ']';
  schreiber.schluessel("changed");
  schreiber.roh(geaendert);
  schreiber.objekt_ende();
  aus += schreiber.ergebnis();
}

// The average card of the last snapshot, kept while the card log and the
// production are the same (stands are never given twice).
struct MittelVorrat {
  std::uint64_t stand = 0;
  std::string production;
  std::optional<std::uint64_t> karte;
};

std::optional<std::uint64_t> mittlere_karte_gemerkt(const Config& c, const Logbuch& log) {
  static auto* vorrat = new Geschuetzt<std::optional<MittelVorrat>>;
  auto v = vorrat->sperren();
  if (*v && (*v)->stand == log.stand() && (*v)->production == c.production) return (*v)->karte;
  *v = MittelVorrat{log.stand(), c.production, mittlere_karte(c, log.eintraege())};
  return (*v)->karte;
}

// The labels of the destinations' drives as last seen connected, by the
// destination's path: an unplugged drive is then named as the user knows it.
// Kept while the program runs; a path never seen with its drive has none.
Geschuetzt<std::map<std::string, std::string>>& gesehene_laufwerke() {
  static auto* namen = new Geschuetzt<std::map<std::string, std::string>>;
  return *namen;
}

void laufwerke_merken(const ZielStaende& staende, const Laufwerke& lw) {
  std::map<std::string, std::string> jetzt;
  for (const auto& [z, stand] : staende) {
    if (stand != ZielStand::da || lw.auf_systemvolume(z)) continue;
    if (auto wurzel = lw.volume_pfad(z))
      if (auto info = lw.volume_info(*wurzel); info && !ist_leer(info->label)) jetzt[pfad_text(z)] = info->label;
  }
  if (jetzt.empty()) return;
  auto namen = gesehene_laufwerke().sperren();
  for (auto& [pfad, name] : jetzt) (*namen)[pfad] = std::move(name);
}

// The missing drive's label as last seen, else what `fehlendes_laufwerk` names.
std::optional<std::string> fehlendes_laufwerk_name(const Config& c, const ZielStaende& staende,
                                                   std::string_view fehler, Dateisystem& fs) {
  auto name = fehlendes_laufwerk(c, staende, fehler, fs);
  if (!name) return name;
  for (const auto& [z, stand] : staende) {
    if (ist_ordner(fs, z) && stand != ZielStand::fehlt) continue;
    auto namen = gesehene_laufwerke().sperren();
    if (auto gesehen = namen->find(pfad_text(z)); gesehen != namen->end()) return gesehen->second;
    break;
  }
  return name;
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
  if (auto entries = app.entries.sperren_wenn_da()) karte = mittlere_karte_gemerkt(c, **entries);
  // The drives and frameio.json are read once and with no lock held.
  const ZielStaende staende = ziel_staende(c, lw, app.umgebung.fs());
  std::optional<std::string> config_error = ziele_pruefen(c, staende, lw, app.umgebung.fs());
  if (!config_error) laufwerke_merken(staende, lw);
  // A drive the system won't let ovrel write to (mounted read-only) is said
  // before a card waits for it. Nothing in ovrel makes it writable: the
  // banner offers nothing to set up.
  bool schreibgeschuetzt = false;
  if (!config_error) {
    config_error = schreibschutz(staende, app.umgebung.fs());
    schreibgeschuetzt = config_error.has_value();
  }
  // A destination that isn't the project's drive (unplugged, another drive
  // at its place) or can't be written has no room to forecast: the folder
  // below it, or the other drive, would be measured. The banner says what is
  // wrong instead.
  const Platz platz = config_error ? Platz{} : platz_mit(c, karte, lw);
  // "Use this drive" is offered only where taking the drive would succeed;
  // else the page says why not.
  bool platte_fremd = false;
  std::optional<std::string> platte_fremd_grund;
  if (!fremde_ziele(staende).empty()) {
    auto neu = uebernommen(c, lw, app.umgebung.fs());
    platte_fremd = neu.has_value();
    if (!neu) platte_fremd_grund = neu.error();
    // The banner says one thing: the drive there can't be taken, so it is not
    // offered; why not follows, without the path named once already.
    if (platte_fremd_grund && config_error && config_error->ends_with(fremd_angebot)) {
      config_error->resize(config_error->size() - fremd_angebot.size());
      std::string_view grund = *platte_fremd_grund;
      const std::string pfad = pfad_text(fremde_ziele(staende).front()) + " can't be used: ";
      if (grund.starts_with(pfad)) grund.remove_prefix(pfad.size());
      *config_error += fmt::format("; this one can't be used: {}", grund);
    }
  }
  const FrameioStatus frameio = frameio_status_lesen(app.datenordner / "frameio.json");
  // The backup sync's state as the phone has it too: paused by the banner's problem.
  const nlohmann::json abgleich = abgleich_sicht_jetzt(app, config_error);

  bool projekt_offen = false, bestaetigt = false, log_da = false;
  std::string stand;
  std::optional<std::string> entries_text, entries_delta;
  {
    auto offen = app.projekt_offen.sperren();
    auto bestaetigt_flag = app.bestaetigt.sperren();
    projekt_offen = *offen;
    bestaetigt = *bestaetigt_flag;
    // While the card log still loads at start, the snapshot says so instead
    // of waiting for it on the window's thread.
    if (auto entries = app.entries.sperren_wenn_da()) {
      log_da = true;
      // The page asks after nearly every action, and a large log's entries
      // are nearly all of the answer: they go only when they changed, which
      // the card log's stand tells without looking at them.
      stand = stand_text(**entries, c.production);
      std::optional<Logbuch::Aenderungen> aenderungen;
      if (stand != bekannter_stand)
        if (auto bekannt = stand_lesen(bekannter_stand, c.production))
          aenderungen = (*entries)->aenderungen_seit(c.production, bekannt->first, bekannt->second);
      if (aenderungen) {
        // The page holds the entries of an earlier stand: only what changed since.
        entries_delta.emplace();
        entries_aenderungen(*entries_delta, **entries, *aenderungen, c.production);
      } else if (stand != bekannter_stand) {
        // Written straight from the log, without copying it and without clip
        // lists: the page draws no clips, and they are nearly all of a large log.
        entries_text.emplace(1, '[');
        bool erstes = true;
        for (const Entry& e : **entries) {
          if (e.production != c.production) continue;
          if (!erstes) *entries_text += ',';
          erstes = false;
          entry_json_seite(*entries_text, e);
        }
        *entries_text += ']';
      }
    }
  }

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
  if (schreibgeschuetzt) aus.feld("schreibschutz", true);
  if (platte_fremd_grund) aus.feld("platte_fremd_grund", *platte_fremd_grund);
  // The destinations whose drive isn't connected, and those where another
  // drive is at the recorded place, each list only when it has one.
  std::vector<std::filesystem::path> fehlen, fremd;
  for (const auto& [z, stand] : staende) {
    if (z.empty()) continue;
    if (stand == ZielStand::fehlt) fehlen.push_back(z);
    if (stand == ZielStand::fremd) fremd.push_back(z);
  }
  if (!fehlen.empty()) aus.feld("fehlen", fehlen);
  if (!fremd.empty()) aus.feld("fremd", fremd);
  // The connected destinations' drives by name (label, else the folder the
  // drive is mounted at), as the space forecast names them.
  std::vector<std::pair<std::string, std::string>> namen;
  for (const auto& [z, stand] : staende)
    if (stand == ZielStand::da && !lw.auf_systemvolume(z))
      if (auto wurzel = lw.volume_pfad(z)) namen.emplace_back(pfad_text(z), laufwerk_name(*wurzel, lw));
  if (!namen.empty()) {
    aus.schluessel("namen");
    aus.objekt_anfang();
    for (const auto& [pfad, name] : namen) aus.feld(pfad, name);
    aus.objekt_ende();
  }
  aus.schluessel("platte_fehlt");
  if (auto name = config_error ? fehlendes_laufwerk_name(c, staende, *config_error, app.umgebung.fs()) : std::nullopt)
    aus.text(*name);
  else
    aus.null();
  if (!log_da) {
    aus.feld("kartenlog_laedt", true);
  } else {
    aus.feld("entries_stand", stand);
    if (entries_text) {
      aus.schluessel("entries");
      aus.roh(*entries_text);
    } else if (entries_delta) {
      aus.schluessel("entries_changes");
      aus.roh(*entries_delta);
    }
  }
  aus.feld("operators", operators);
  aus.schluessel("platz");
  aus.roh(platz_json(platz));
  aus.schluessel("frameio");
  aus.roh(frameio_status_json(frameio));
  aus.schluessel("sync");
  aus.roh(abgleich.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  aus.feld("projekt_offen", projekt_offen);
  aus.feld("bestaetigt", bestaetigt);
  aus.feld("plattform", "linux");
  aus.feld("beiseite_gelegt", app.beiseite_gelegt.kopie());
  aus.schluessel("kartenlog_fehler");
  if (auto fehler = log_speicherfehler(app.log_pfad()))
    aus.text(fmt::format("The card log could not be saved in {}: {} \u2013 it is saved again with the next card",
                         pfad_text(app.datenordner), *fehler));
  else
    aus.null();
  aus.schluessel("registry_fehler");
  if (auto fehler = app.registry_fehler.kopie())
    aus.text(fmt::format(
        "The camera names and card numbers could not be saved in {}: {} \u2013 they are saved again with the next "
        "change",
        pfad_text(app.registry_pfad()), *fehler));
  else
    aus.null();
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
  // On the window's thread: answered off it, a snapshot asked right before
  // the window closes crashed the program as its answer met the page being
  // taken down.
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
  // On the window's thread, as the snapshot is.
  t.eintragen("platten", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    auto liste = platten(u.app->umgebung.lw(), u.app->umgebung.fs(), u.app->kartenbefunde);
    // A card the program is reading or holds for an answer is a card, whatever its folders look like.
    {
      auto karten = u.app->karten.sperren();
      std::erase_if(liste, [&](const Platte& p) { return karten->karten.contains(std::filesystem::path(p.pfad)); });
    }
    return json_antwort(platten_json(liste));
  });
  t.eintragen("beenden", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    u.anwendung->beenden(0);
    return json_null;
  });
}

}  // namespace ovrel
