#include "log/entry.h"

#include <array>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"
#include "offload/pruefsummen_json.h"

namespace ovrel {
namespace {

constexpr std::array<std::string_view, 18> felder = {
    "production", "fingerprint", "probe",  "operator", "device", "card_no",  "folder",
    "dest_a",     "dest_b",      "backups", "files",   "bytes",  "status",   "started",
    "finished",   "clips",       "sha256", "pruefsummen"};
enum Feld : std::size_t {
  Production, Fingerprint, Probe, Operator, Device, CardNo, Folder, DestA, DestB, Backups,
  Files, Bytes, Status, Started, Finished, Clips, Sha256, Pruefsummen
};
constexpr std::array<std::size_t, 13> pflicht = {Production, Fingerprint, Operator, Device, CardNo,
                                                 Folder,     DestA,       DestB,    Files,  Bytes,
                                                 Status,     Started,     Finished};

constexpr std::array<std::string_view, 3> status_namen = {"Laeuft", "Verifiziert", "Fehler"};

Gelesen<void> feld_lesen(Entry& e, std::size_t feld, const JsonWert& w) {
  switch (feld) {
    case Production: return setzen(e.production, text_lesen(w));
    case Fingerprint: return setzen(e.fingerprint, text_lesen(w));
    case Probe: return setzen(e.probe, text_lesen(w));
    case Operator: return setzen(e.kameramann, text_lesen(w));
    case Device: return setzen(e.device, text_lesen(w));
    case CardNo: return setzen(e.card_no, u32_lesen(w));
    case Folder: return setzen(e.folder, text_lesen(w));
    case DestA: return setzen(e.dest_a, text_lesen(w));
    case DestB: return setzen(e.dest_b, text_lesen(w));
    case Backups: return setzen(e.backups, textliste_lesen(w));
    case Files: return setzen(e.files, u64_lesen(w));
    case Bytes: return setzen(e.bytes, u64_lesen(w));
    case Status: return setzen(e.status, kartenstatus_lesen(w));
    case Started: return setzen(e.started, text_lesen(w));
    case Finished: return setzen(e.finished, text_lesen(w));
    case Clips: return setzen(e.clips, clip_lesen(w));
    case Sha256: return setzen(e.sha256, wahrheit_lesen(w));
    default: return setzen(e.pruefsummen, pruefsummen_lesen(w));
  }
}

void status_schreiben(JsonSchreiber& aus, const Kartenstatus& s) {
  if (s.art != Kartenstatus::Art::Fehler) {
    aus.text(status_namen[static_cast<std::size_t>(s.art)]);
    return;
  }
  aus.objekt_anfang();
  aus.feld("Fehler", s.meldung);
  aus.objekt_ende();
}

}  // namespace

std::expected<Kartenstatus, std::string> kartenstatus_lesen(const JsonWert& wert) {
  if (wert.art == JsonWert::Art::Text) {
    if (wert.text == "Laeuft") return Kartenstatus::laeuft();
    if (wert.text == "Verifiziert") return Kartenstatus::verifiziert();
    if (wert.text == "Fehler") return std::unexpected("invalid type: unit variant, expected newtype variant");
    return std::unexpected(variantenfehler(wert.text, status_namen));
  }
  if (wert.art != JsonWert::Art::Objekt) return std::unexpected(typfehler(wert, "enum Kartenstatus"));
  if (wert.kinder.size() != 1) return std::unexpected(typfehler(wert, "map with a single key"));
  const std::string& name = wert.schluessel[0];
  if (name == "Laeuft" || name == "Verifiziert")
    return std::unexpected("invalid type: newtype variant, expected unit variant");
  if (name != "Fehler") return std::unexpected(variantenfehler(name, status_namen));
  auto meldung = text_lesen(wert.kinder[0]);
  if (!meldung) return std::unexpected(meldung.error());
  return Kartenstatus::fehler(std::move(*meldung));
}

std::expected<Entry, std::string> entry_lesen(const JsonWert& wert) {
  Entry e;
  auto ok = felder_lesen(wert, "struct Entry", felder, pflicht,
                         [&](std::size_t feld, const JsonWert& w) { return feld_lesen(e, feld, w); });
  if (!ok) return std::unexpected(ok.error());
  return e;
}

std::expected<std::vector<Entry>, std::string> eintraege_lesen(const JsonWert& wert) {
  return liste_lesen<Entry>(wert, entry_lesen);
}

std::expected<Log, std::string> log_lesen(std::string_view text) {
  auto wert = json_parsen(text);
  if (!wert) return std::unexpected(wert.error());
  constexpr std::array<std::string_view, 1> log_felder = {"entries"};
  constexpr std::array<std::size_t, 1> log_pflicht = {0};
  Log log;
  auto ok = felder_lesen(*wert, "struct Log", log_felder, log_pflicht,
                         [&](std::size_t, const JsonWert& w) { return setzen(log.entries, eintraege_lesen(w)); });
  if (!ok) return std::unexpected(ok.error());
  return log;
}

void entry_schreiben(JsonSchreiber& aus, const Entry& e) {
  aus.objekt_anfang();
  aus.feld("production", e.production);
  aus.feld("fingerprint", e.fingerprint);
  aus.feld("probe", e.probe);
  aus.feld("operator", e.kameramann);
  aus.feld("device", e.device);
  aus.feld("card_no", e.card_no);
  aus.feld("folder", e.folder);
  aus.feld("dest_a", e.dest_a);
  aus.feld("dest_b", e.dest_b);
  aus.feld("backups", e.backups);
  aus.feld("files", e.files);
  aus.feld("bytes", e.bytes);
  aus.schluessel("status");
  status_schreiben(aus, e.status);
  aus.feld("started", e.started);
  aus.feld("finished", e.finished);
  aus.schluessel("clips");
  aus.feld_anfang();
  for (const Clip& c : e.clips) clip_schreiben(aus, c);
  aus.feld_ende();
  aus.feld("sha256", e.sha256);
  pruefsummen_feld(aus, e.pruefsummen);
  aus.objekt_ende();
}

std::string log_text(const std::vector<Entry>& entries) {
  JsonSchreiber aus(true);
  aus.objekt_anfang();
  aus.schluessel("entries");
  aus.feld_anfang();
  for (const Entry& e : entries) entry_schreiben(aus, e);
  aus.feld_ende();
  aus.objekt_ende();
  return aus.nehmen();
}

void entry_json_kompakt(std::string& aus, const Entry& e) {
  JsonSchreiber schreiber(false);
  entry_schreiben(schreiber, e);
  aus += schreiber.ergebnis();
}

void entry_pruefsummen_kompakt(std::string& aus, const std::vector<Pruefsumme>& liste, bool erstes_feld) {
  if (!erstes_feld) aus += ',';
  JsonSchreiber schreiber(false);
  schreiber.objekt_anfang();
  pruefsummen_feld(schreiber, liste);
  // Only the member itself, without the braces around it.
  aus += std::string_view(schreiber.ergebnis()).substr(1);
}

}  // namespace ovrel
