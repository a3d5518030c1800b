/*
 * Sets a job's metadata on its uploaded files in three steps. It reads the account's field
 * definitions page by page and keeps the text fields whose names are wanted. It then creates a
 * text field for each name still missing. Finally it sends one PATCH that applies every value to
 * every nonempty file id. The first failed request stops the step and returns its error text;
 * success returns nothing.
 */
#include "frameio/frameio_metadaten.h"

#include <algorithm>
#include <set>

#include "base/json_schreiben.h"
#include "base/pfad_segment.h"
#include "frameio/frameio_antwort.h"
#include "frameio/frameio_projekte.h"

namespace ovrel {
namespace {

bool gesucht(const FrameioMetadaten& metadaten, const std::string& name) {
  return std::ranges::any_of(metadaten, [&](const auto& paar) { return paar.first == name; });
}

// Fills `felder` from the field definitions, page by page.
std::optional<std::string> felder_lesen(const FrameioZugang& zugang, const std::string& definitionen,
                                        const FrameioMetadaten& metadaten, FrameioFelder& felder) {
  // The first page asks for 100 entries; naechste_seite adds the same size to each later page.
  std::string pfad = definitionen + "?page_size=100";
  // Links already followed; a repeated link ends the paging, as does the page cap.
  std::set<std::string> gesehen;
  for (std::size_t seite = 0; seite < feldseiten_hoechstens; ++seite) {
    auto antwort = frameio_get(zugang, pfad);
    if (!antwort) return antwort.error();
    for (const JsonWert& d : daten_liste(*antwort)) {
      const std::string name = json_text(d, "name").value_or("");
      const std::string id = json_text(d, "id").value_or("");
      // Only text fields with an id count. For a name that appears twice, the id seen first is
      // kept.
      if (json_text(d, "field_type") == "text" && !id.empty() && gesucht(metadaten, name) && !felder.contains(name))
        felder.emplace(name, id);
    }
    const JsonWert* links = json_member(*antwort, "links");
    auto link = links ? json_text(*links, "next") : std::nullopt;
    // A missing or empty next link marks the last page.
    if (!link || link->empty() || !gesehen.insert(*link).second) break;
    auto weiter = naechste_seite(*link);
    // A link that is no plain path ends the paging without an error; wanted names not found by
    // then get new fields below.
    if (!weiter) break;
    pfad = *weiter;
  }
  return std::nullopt;
}

std::string feld_anlegen_koerper(const std::string& name) {
  JsonSchreiber k(false);
  k.objekt_anfang();
  k.schluessel("data");
  k.objekt_anfang();
  k.feld("field_type", "text");
  k.feld("name", name);
  k.objekt_ende();
  k.objekt_ende();
  return k.nehmen();
}

std::string werte_koerper(const std::vector<std::string>& ids, const std::vector<std::string>& werte) {
  JsonSchreiber k(false);
  k.objekt_anfang();
  k.schluessel("data");
  k.objekt_anfang();
  k.feld("file_ids", ids);
  k.schluessel("values");
  k.feld_anfang();
  // Each value is already compact JSON from metadaten_wert and goes in unchanged.
  for (const std::string& w : werte) k.roh(w);
  k.feld_ende();
  k.objekt_ende();
  k.objekt_ende();
  return k.nehmen();
}

}  // namespace

std::optional<std::string> metadaten_wert(const FrameioFelder& felder,
                                          const std::pair<std::string, std::string>& paar) {
  auto id = felder.find(paar.first);
  if (id == felder.end()) return std::nullopt;
  JsonSchreiber k(false);
  k.objekt_anfang();
  k.feld("field_definition_id", id->second);
  k.feld("value", paar.second);
  k.objekt_ende();
  return k.nehmen();
}

// For example, "/v4/accounts/a/fields?after=x" becomes "/accounts/a/fields?after=x&page_size=100".
// Bytes at or below space, at or above 0x7F, and '#' refuse the link, so it can't break the
// request line or carry a fragment.
std::optional<std::string> naechste_seite(const std::string& link) {
  std::string_view pfad = link;
  while (pfad.starts_with("/v4")) pfad.remove_prefix(3);
  if (!pfad.starts_with('/')) return std::nullopt;
  for (unsigned char c : pfad)
    if (c <= 0x20 || c >= 0x7F || c == '#') return std::nullopt;
  return std::string(pfad) + "&page_size=100";
}

std::optional<std::string> metadaten_setzen(const FrameioZugang& zugang, const Konto& konto,
                                            const std::vector<std::string>& datei_ids,
                                            const FrameioMetadaten& metadaten) {
  std::vector<std::string> ids;
  // Ids left empty by uploads whose reply named none are dropped.
  for (const std::string& id : datei_ids)
    if (!id.empty()) ids.push_back(id);
  // With no pairs, or no file to set them on, nothing is requested and success is reported.
  if (metadaten.empty() || ids.empty()) return std::nullopt;

  const std::string konto_pfad = "/accounts/" + pfad_segment(konto.account_id);
  const std::string definitionen = konto_pfad + "/metadata/field_definitions";
  FrameioFelder felder;
  if (auto fehler = felder_lesen(zugang, definitionen, metadaten, felder)) return fehler;

  for (const auto& [name, wert] : metadaten) {
    if (felder.contains(name)) continue;  // found, or created for an earlier pair of the same name
    auto neu = frameio_post(zugang, definitionen, feld_anlegen_koerper(name));
    if (!neu) return neu.error();
    auto id = daten_id(*neu);
    if (!id) return "Frame.io: metadata field not created";
    felder[name] = *id;
  }

  // Every name now has a definition, so every pair yields one value, in the job's order.
  std::vector<std::string> werte;
  for (const auto& paar : metadaten)
    if (auto w = metadaten_wert(felder, paar)) werte.push_back(std::move(*w));
  HttpAnfrage patch = frameio_anfrage(zugang, "PATCH",
                                      konto_pfad + "/projects/" + pfad_segment(konto.projekt_id) + "/metadata/values");
  patch.kopfzeilen.emplace_back("Content-Type", "application/json");
  patch.koerper = werte_koerper(ids, werte);
  patch.antwort_verwerfen = true;  // the reply is not read
  auto antwort = http_senden(patch);
  // A transport failure or any status outside 2xx becomes the one-line error text.
  if (!antwort || !frameio_erfolg(antwort->status)) return frameio_fehler(antwort);
  return std::nullopt;
}

}  // namespace ovrel
