/*
 * Uploads one local file by measuring it, asking the API to create the file in a folder, and then
 * streaming the bytes with one PUT per returned upload URL, in the reply's order. Every part reads
 * on from the same open file, so each part takes the bytes that follow the previous one. A part's
 * length is its "size" when that is a natural number, else all remaining bytes, and the byte count
 * sent must end equal to the measured size. After each part, progress is computed against the
 * whole job through JobStand and throttled by the caller's FrameioFortschritt.
 */
#include "frameio/frameio_datei.h"

#include <cmath>

#include "base/json_schreiben.h"
#include "base/pfad_segment.h"
#include "base/pfad_text.h"
#include "frameio/frameio_antwort.h"
#include "frameio/frameio_projekte.h"

namespace ovrel {
namespace {

// The limit applies to each part's request, not to the whole file.
constexpr std::chrono::seconds teil_zeitlimit{3600};

void fortschritt_melden(FrameioFortschritt& f, double wert) {
  const Monoton::time_point jetzt = f.jetzt();
  // The timestamp moves on even when no event sink is set, so events keep their spacing of at
  // least frameio_meldeabstand.
  if (jetzt - f.letzte_meldung < frameio_meldeabstand) return;
  f.letzte_meldung = jetzt;
  if (!f.ereignisse) return;
  nlohmann::json daten = {{"card", f.kartenname}, {"state", "uploading"}};
  // A non-finite fraction is sent as null rather than as a number.
  daten["progress"] = std::isfinite(wert) ? nlohmann::json(wert) : nlohmann::json(nullptr);
  f.ereignisse->senden("frameio", daten);
}

// Compact body {"data":{"file_size":…,"name":…}}; the size is the one measured before any byte is
// sent.
std::string datei_anlegen_koerper(std::uint64_t groesse, const std::string& name) {
  JsonSchreiber k(false);
  k.objekt_anfang();
  k.schluessel("data");
  k.objekt_anfang();
  k.feld("file_size", groesse);
  k.feld("name", name);
  k.objekt_ende();
  k.objekt_ende();
  return k.nehmen();
}

// Hands out the next `laenge` bytes of the open file, in whatever pieces the
// HTTP client asks for.
HttpQuelle teil_quelle(LeseDatei& datei, const std::filesystem::path& pfad, const std::string& unvollstaendig) {
  // Holds the open file by reference, so it must stay open until the request returns. A read of
  // zero bytes means the file ended before the part did, and it yields the partial-upload text.
  return [&datei, pfad, unvollstaendig](std::span<char> puffer) -> std::expected<std::size_t, std::string> {
    auto n = datei.lesen(std::as_writable_bytes(puffer));
    if (!n) return std::unexpected(pfad_fehler(pfad, n.error()));
    if (*n == 0) return std::unexpected(unvollstaendig);  // the file shrank while it was sent
    return *n;
  };
}

}  // namespace

std::expected<std::string, std::string> datei_hochladen(const FrameioZugang& zugang, const std::string& account_id,
                                                        const std::string& ordner_id,
                                                        const std::filesystem::path& pfad, const JobStand& stand,
                                                        FrameioFortschritt& fortschritt, Dateisystem& ablage) {
  // The size is measured once, here; it goes into the create request and bounds every part.
  auto status = ablage.ziel_status(pfad);
  if (!status) return std::unexpected(pfad_fehler(pfad, status.error()));
  const std::uint64_t groesse = status->groesse;
  // A path without a file name sends an empty name.
  const std::string name = pfad.has_filename() ? pfad_text(pfad.filename()) : std::string();
  const std::string unvollstaendig = "Frame.io: " + name + " only partly uploaded";

  auto antwort = frameio_post(zugang,
                              "/accounts/" + pfad_segment(account_id) + "/folders/" + pfad_segment(ordner_id) +
                                  "/files/local_upload",
                              datei_anlegen_koerper(groesse, name));
  if (!antwort) return std::unexpected(antwort.error());
  const JsonWert* daten = json_member(*antwort, "data");
  // When the reply names no media type, the generic binary type is used.
  const std::string medientyp =
      (daten ? json_text(*daten, "media_type") : std::nullopt).value_or("application/octet-stream");
  // It goes into a request header: a line break there would add headers of the server's choosing.
  if (hat_steuerzeichen(medientyp))
    return std::unexpected("Frame.io: the media type of " + name + " holds a line break or control character");
  const JsonWert* adressen = daten ? json_member(*daten, "upload_urls") : nullptr;
  if (!adressen || adressen->art != JsonWert::Art::Feld) return std::unexpected("Frame.io: no upload URLs");

  auto datei = ablage.lesen_oeffnen(pfad);
  if (!datei) return std::unexpected(pfad_fehler(pfad, datei.error()));
  std::uint64_t gesendet = 0;
  for (const JsonWert& teil : adressen->kinder) {
    auto url = json_text(teil, "url");
    if (!url) return std::unexpected("Frame.io: upload URL missing");
    if (auto zulaessig = adresse_pruefen(*url); !zulaessig)
      return std::unexpected("Frame.io: upload URL refused: " + zulaessig.error());
    // This cannot wrap below zero, because gesendet only grows by lengths already checked against
    // rest.
    const std::uint64_t rest = groesse - gesendet;
    const JsonWert* angabe = json_member(teil, "size");
    // For example, a 10-byte file with parts of size 8 and 8 sends 8 bytes; the second part asks
    // for 8 with only 2 left and fails as partly uploaded.
    const std::uint64_t laenge = angabe && angabe->art == JsonWert::Art::Natuerlich ? angabe->natuerlich : rest;
    // A part beyond the file's end would send bytes the file doesn't have.
    if (laenge > rest) return std::unexpected(unvollstaendig);

    HttpAnfrage put;
    put.methode = "PUT";
    put.adresse = *url;
    put.zeitlimit = teil_zeitlimit;
    // Only these three headers go to the storage address; no Authorization header is set.
    put.kopfzeilen = {{"Content-Type", medientyp}, {"x-amz-acl", "private"},
                      {"Content-Length", std::to_string(laenge)}};
    put.quelle = teil_quelle(**datei, pfad, unvollstaendig);
    put.quelle_laenge = laenge;
    put.antwort_verwerfen = true;  // the storage's reply is never read
    auto gesandt = http_senden(put);
    // A source error (a read failure or an early end of the file) keeps its own text. Other
    // transport failures and 4xx/5xx statuses go through frameio_fehler.
    if (!gesandt && gesandt.error().art == HttpFehler::Art::Quelle) return std::unexpected(gesandt.error().text);
    if (!gesandt || gesandt->status >= 400) return std::unexpected(frameio_fehler(gesandt));
    // Only a success stores the part; a redirection (never followed here) stored nothing.
    if (gesandt->status < 200 || gesandt->status > 299)
      return std::unexpected("Frame.io " + std::to_string(gesandt->status) + ": the storage did not store a part of " +
                             name);
    gesendet += laenge;
    // For example, with 30 of 100 job bytes finished before this file and 20 sent now, the
    // progress is 0.5; gesamt is at least 1.
    fortschritt_melden(fortschritt, (static_cast<double>(stand.erledigt) + static_cast<double>(gesendet)) /
                                        stand.gesamt);
  }
  // This catches a reply whose parts cover too little, such as 8 of 10 bytes. A 0-byte file with
  // no parts passes.
  if (gesendet != groesse) return std::unexpected(unvollstaendig);
  // Empty when the reply has no id; frameio_hochladen keeps such entries and metadaten_setzen
  // drops them.
  return daten ? json_text(*daten, "id").value_or("") : std::string();
}

}  // namespace ovrel
