/*
 * Reads and writes the Config record. Reading starts from a default Config and fills the member
 * for each known key through feld_lesen, so absent optional keys keep their defaults (sync and
 * ton_sync true, the standard folder template). Writing emits members in a fixed order through
 * JsonSchreiber: pretty for the file, or compact after a UTF-8 check of every written path.
 * config_reparieren normalizes older settings after loading.
 */
#include "config/config.h"

#include <algorithm>
#include <array>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"
#include "base/utf8.h"
#include "config/store_datei.h"
#include "offload/pruefsummen_json.h"

namespace ovrel {
namespace {

// Key names indexed by Feld: this order and the enum's must match, because the index handed to
// feld_lesen picks its switch case.
constexpr std::array<std::string_view, 22> felder = {
    "production", "dest_a",      "backups",   "dest_b",      "final_cut", "sync",      "notifications",
    "schnitt_xml", "ton_sync",   "frameio",   "auswerfen",   "sha256",    "pruefsummen", "companion",
    "benennung",  "projekte",    "ordner",    "kennungen",   "bericht_logo", "bericht_notiz", "dateisysteme",
    "etiketten"};
enum Feld : std::size_t {
  Production, DestA, Backups, DestB, FinalCut, Sync, Notifications, SchnittXml, TonSync, Frameio,
  Auswerfen, Sha256, Pruefsummen, Companion, BenennungF, Projekte, Ordner, KennungenF, BerichtLogo,
  BerichtNotiz, DateisystemeF, EtikettenF
};
// Only production and dest_a are required; every other key is optional.
constexpr std::array<std::size_t, 2> pflicht = {Production, DestA};

Gelesen<void> feld_lesen(Config& c, std::size_t feld, const JsonWert& w) {
  switch (feld) {
    case Production: return setzen(c.production, text_lesen(w));
    case DestA: return setzen(c.dest_a, pfad_lesen(w));
    case Backups: return setzen(c.backups, pfadliste_lesen(w));
    case DestB: return setzen(c.dest_b, pfad_lesen(w));
    case FinalCut: return setzen(c.final_cut, wahrheit_lesen(w));
    case Sync: return setzen(c.sync, wahrheit_lesen(w));
    case Notifications: return setzen(c.notifications, wahrheit_lesen(w));
    case SchnittXml: return setzen(c.schnitt_xml, wahrheit_lesen(w));
    case TonSync: return setzen(c.ton_sync, wahrheit_lesen(w));
    case Frameio: return setzen(c.frameio, wahrheit_lesen(w));
    case Auswerfen: return setzen(c.auswerfen, wahrheit_lesen(w));
    case Sha256: return setzen(c.sha256, wahrheit_lesen(w));
    case Pruefsummen: return setzen(c.pruefsummen, pruefsummen_lesen(w));
    case Companion: return setzen(c.companion, wahrheit_lesen(w));
    case BenennungF: return setzen(c.benennung, benennung_lesen(w));
    case Projekte: return setzen(c.projekte, liste_lesen<Projekt>(w, projekt_lesen));
    case Ordner: return setzen(c.ordner, text_lesen(w));
    case KennungenF: return setzen(c.kennungen, textmap_lesen(w));
    case BerichtLogo: return setzen(c.bericht_logo, pfad_lesen(w));
    case DateisystemeF: return setzen(c.dateisysteme, textmap_lesen(w));
    case EtikettenF: return setzen(c.etiketten, textmap_lesen(w));
    // BerichtNotiz is the only index without its own case, so it lands here.
    default: return setzen(c.bericht_notiz, text_lesen(w));
  }
}

}  // namespace

std::expected<Config, std::string> config_aus_json(const JsonWert& wert) {
  Config c;
  auto ok = felder_lesen(wert, "struct Config", felder, pflicht,
                         [&](std::size_t feld, const JsonWert& w) { return feld_lesen(c, feld, w); });
  if (!ok) return std::unexpected(ok.error());
  return c;
}

std::expected<Config, std::string> config_lesen(std::string_view text) {
  auto wert = json_parsen(text);
  if (!wert) return std::unexpected(wert.error());
  return config_aus_json(*wert);
}

std::expected<Config, std::string> config_aus_wert(const nlohmann::json& wert) {
  // Converts to JsonWert so both entry points share the one strict reader.
  return config_aus_json(json_aus_nlohmann(wert));
}

namespace {

// Member order here is the file's order; dest_b is never written, and the helpers skip
// dateisysteme and etiketten when they are empty.
std::string config_schreiben(const Config& c, bool huebsch) {
  JsonSchreiber aus(huebsch);
  aus.objekt_anfang();
  aus.feld("production", c.production);
  aus.feld("dest_a", c.dest_a);
  aus.feld("backups", c.backups);
  aus.feld("final_cut", c.final_cut);
  aus.feld("sync", c.sync);
  aus.feld("notifications", c.notifications);
  aus.feld("schnitt_xml", c.schnitt_xml);
  aus.feld("ton_sync", c.ton_sync);
  aus.feld("frameio", c.frameio);
  aus.feld("auswerfen", c.auswerfen);
  aus.feld("sha256", c.sha256);
  pruefsummen_feld(aus, c.pruefsummen);
  aus.feld("companion", c.companion);
  aus.feld("benennung", benennung_text(c.benennung));
  aus.schluessel("projekte");
  aus.feld_anfang();
  for (const Projekt& p : c.projekte) projekt_schreiben(aus, p);
  aus.feld_ende();
  aus.feld("ordner", c.ordner);
  kennungen_feld(aus, c.kennungen);
  aus.feld("bericht_logo", c.bericht_logo);
  aus.feld("bericht_notiz", c.bericht_notiz);
  dateisysteme_feld(aus, c.dateisysteme);
  etiketten_feld(aus, c.etiketten);
  aus.objekt_ende();
  return aus.nehmen();
}

// Covers the paths config_schreiben writes: dest_a, bericht_logo, backups and each project's
// dest_a and backups; dest_b is neither written nor checked.
bool pfade_gueltig(const Config& c) {
  auto gueltig = [](const std::filesystem::path& p) { return utf8_gueltig(p.native()); };
  if (!gueltig(c.dest_a) || !gueltig(c.bericht_logo) || !std::ranges::all_of(c.backups, gueltig)) return false;
  for (const Projekt& p : c.projekte)
    if (!gueltig(p.dest_a) || !std::ranges::all_of(p.backups, gueltig)) return false;
  return true;
}

}  // namespace

std::string config_text(const Config& c) { return config_schreiben(c, true); }

std::expected<std::string, std::string> config_json_kompakt(const Config& c) {
  // Only the compact form is checked; config_text writes whatever the paths hold.
  if (!pfade_gueltig(c)) return std::unexpected("path contains invalid UTF-8 characters");
  return config_schreiben(c, false);
}

void config_speichern(const Config& c, const std::filesystem::path& ziel, Dateisystem& ablage) {
  (void)store_speichern(ziel, config_text(c), ablage);
}

void config_reparieren(Config& c) {
  // dest_b moves only into an empty backup list and is cleared afterwards, so it cannot be moved
  // twice.
  if (c.backups.empty() && !c.dest_b.empty()) {
    c.backups.push_back(c.dest_b);
    c.dest_b.clear();
  }
  std::erase_if(c.backups, [](const std::filesystem::path& p) { return p.empty(); });
  // The old switch is folded in before de-duplicating: sha256 true with pruefsummen {Sha256}
  // becomes {Sha256, Sha256}, and the sort and unique then leave {Sha256}.
  if (c.sha256) {
    c.sha256 = false;
    c.pruefsummen.push_back(Pruefsumme::Sha256);
  }
  // A list of zero or one entries is already sorted and has no repeats.
  if (c.pruefsummen.size() >= 2) {
    std::ranges::stable_sort(c.pruefsummen);
    auto [anfang, ende] = std::ranges::unique(c.pruefsummen);
    c.pruefsummen.erase(anfang, ende);
  }
}

}  // namespace ovrel
