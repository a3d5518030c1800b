/*
 * Reads and writes Projekt records and the small values around them. projekt_lesen fills a default
 * Projekt key by key through the shared strict reader, and projekt_schreiben writes a fixed member
 * order. The compact functions produce single-line text for the state snapshot after checking
 * paths for valid UTF-8. Config's reader and writer use this file for the project list, the naming
 * mode and the identity maps.
 */
#include "config/projekt.h"

#include <array>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"
#include "base/utf8.h"

namespace ovrel {
namespace {

// Indexed by the Benennung value (Operator 0, Camera 1), so this order must follow the enum.
constexpr std::array<std::string_view, 2> benennung_namen = {"operator", "camera"};

constexpr std::array<std::string_view, 10> felder = {"name",     "dest_a",    "backups", "benennung",    "ordner",
                                                     "angelegt", "kennungen", "notiz",   "dateisysteme", "etiketten"};
// Must list the keys in the same order as felder, because the index picks the switch case.
enum Feld : std::size_t {
  Name, DestA, Backups, BenennungF, Ordner, Angelegt, KennungenF, Notiz, DateisystemeF, EtikettenF
};
// name and dest_a are required; every other member keeps its default when absent.
constexpr std::array<std::size_t, 2> pflicht = {Name, DestA};

// Every path of the project, for the compact writer's UTF-8 check.
std::expected<void, std::string> pfade_pruefen(const Projekt& p) {
  if (!utf8_gueltig(p.dest_a.native())) return std::unexpected("path contains invalid UTF-8 characters");
  for (const auto& b : p.backups)
    if (!utf8_gueltig(b.native())) return std::unexpected("path contains invalid UTF-8 characters");
  return {};
}

void kennungen_wert(JsonSchreiber& aus, const Kennungen& k) {
  aus.objekt_anfang();
  // std::map iterates in key order, so the object is sorted by path text and the same map always
  // gives the same text.
  for (const auto& [pfad, kennung] : k) aus.feld(pfad, kennung);
  aus.objekt_ende();
}

}  // namespace

// Indexes the array directly with the enum's value.
std::string_view benennung_text(Benennung b) { return benennung_namen[static_cast<std::size_t>(b)]; }

std::expected<Benennung, std::string> benennung_lesen(const JsonWert& wert) {
  auto text = text_lesen(wert);
  if (!text) return std::unexpected(text.error());
  for (std::size_t i = 0; i < benennung_namen.size(); ++i)
    if (*text == benennung_namen[i]) return static_cast<Benennung>(i);
  return std::unexpected(variantenfehler(*text, benennung_namen));
}

std::expected<Projekt, std::string> projekt_lesen(const JsonWert& wert) {
  Projekt p;
  auto ok = felder_lesen(wert, "struct Projekt", felder, pflicht,
                         [&](std::size_t feld, const JsonWert& w) -> Gelesen<void> {
                           switch (feld) {
                             case Name: return setzen(p.name, text_lesen(w));
                             case Ordner: return setzen(p.ordner, text_lesen(w));
                             case DestA: return setzen(p.dest_a, pfad_lesen(w));
                             case Backups: return setzen(p.backups, pfadliste_lesen(w));
                             case BenennungF: return setzen(p.benennung, benennung_lesen(w));
                             case Angelegt: return setzen(p.angelegt, text_lesen(w));
                             case KennungenF: return setzen(p.kennungen, textmap_lesen(w));
                             case DateisystemeF: return setzen(p.dateisysteme, textmap_lesen(w));
                             case EtikettenF: return setzen(p.etiketten, textmap_lesen(w));
                             // Notiz is the only index without its own case, so it lands here.
                             default: return setzen(p.notiz, text_lesen(w));
                           }
                         });
  if (!ok) return std::unexpected(ok.error());
  return p;
}

std::expected<Projekt, std::string> projekt_aus_wert(const nlohmann::json& wert) {
  return projekt_lesen(json_aus_nlohmann(wert));
}

void kennungen_feld(JsonSchreiber& aus, const Kennungen& k) {
  // Unlike dateisysteme and etiketten, kennungen is written even when empty, as an empty object.
  aus.schluessel("kennungen");
  kennungen_wert(aus, k);
}

void dateisysteme_feld(JsonSchreiber& aus, const Kennungen& d) {
  if (d.empty()) return;
  aus.schluessel("dateisysteme");
  kennungen_wert(aus, d);
}

void etiketten_feld(JsonSchreiber& aus, const Kennungen& e) {
  if (e.empty()) return;
  aus.schluessel("etiketten");
  kennungen_wert(aus, e);
}

void projekt_schreiben(JsonSchreiber& aus, const Projekt& p) {
  aus.objekt_anfang();
  aus.feld("name", p.name);
  aus.feld("dest_a", p.dest_a);
  aus.feld("backups", p.backups);
  aus.feld("benennung", benennung_text(p.benennung));
  aus.feld("ordner", p.ordner);
  aus.feld("angelegt", p.angelegt);
  kennungen_feld(aus, p.kennungen);
  aus.feld("notiz", p.notiz);
  dateisysteme_feld(aus, p.dateisysteme);
  etiketten_feld(aus, p.etiketten);
  aus.objekt_ende();
}

std::expected<std::string, std::string> projekt_json_kompakt(const Projekt& p) {
  // Paths are checked first, so nothing is built for a project that fails.
  if (auto ok = pfade_pruefen(p); !ok) return std::unexpected(ok.error());
  JsonSchreiber aus(false);
  projekt_schreiben(aus, p);
  return aus.nehmen();
}

std::expected<std::string, std::string> projekte_json_kompakt(const std::vector<Projekt>& projekte) {
  std::string aus = "\"projekte\":[";
  // Any failing project fails the whole list; an empty list gives "projekte":[].
  for (std::size_t i = 0; i < projekte.size(); ++i) {
    auto text = projekt_json_kompakt(projekte[i]);
    if (!text) return std::unexpected(text.error());
    // A comma goes before every project except the first.
    if (i) aus += ',';
    aus += *text;
  }
  return aus + "]";
}

std::string benennung_json_kompakt(Benennung b) { return json_textform(benennung_text(b)); }

std::string kennungen_kompakt(const Kennungen& k) {
  JsonSchreiber aus(false);
  kennungen_wert(aus, k);
  return aus.nehmen();
}

}  // namespace ovrel
