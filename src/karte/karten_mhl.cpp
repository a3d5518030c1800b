/*
 * Builds the ASC MHL record of a card's copy. mhl_gelistet parses every generation in a source's
 * "ascmhl" folder and collects the file and folder paths it lists. mhl_historie_kopieren copies
 * those generation files into the card folder, checking each against what reads back. mhl_aufnahme
 * splits the copied records into recordable ones and named omissions. karten_mhl_schreiben runs
 * mhl_schreiben, which either writes a first generation or copies the history, creates its listed
 * folders and then writes the next one. Every failure passes through mhl_fehler, so it reads as
 * one message naming the card folder once.
 */
#include "karte/karten_mhl.h"

#include <fmt/format.h>

#include <pugixml.hpp>

#include "base/xml_zeichen.h"
#include "karte/pruefsummen_listen.h"
#include "mhl/mhl_datei.h"
#include "mhl/mhl_lesen.h"
#include "mhl/mhl_xml.h"
#include "offload/kartenlauf.h"
#include "ordner/zertifikat.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Each matched node's text is taken as a path, and only paths mhl_pfad_zulaessig accepts enter the
// set, so a path listed by several generations appears once.
void pfade_sammeln(const pugi::xml_document& doc, const char* xpath, std::set<std::string>& aus) {
  for (const auto& knoten : doc.select_nodes(xpath)) {
    std::string pfad = knoten.node().text().get();
    if (mhl_pfad_zulaessig(pfad)) aus.insert(std::move(pfad));
  }
}

std::string pfadfehler(const fs::path& pfad, std::error_code fehler) {
  return fmt::format("{}: {}", utf8_ersetzt(pfad.native()), fehler.message());
}

// The reason of a failed ASC MHL in the program's words, the card folder
// named once: paths inside it are given from it.
std::string mhl_fehler(const fs::path& kartenordner, std::string grund) {
  // With card folder "/V/Card1" and reason "/V/Card1/ascmhl: Permission denied" the result ends in
  // "ascmhl: Permission denied"; an empty folder string strips nothing.
  const std::string ordner = utf8_ersetzt(kartenordner.native());
  if (!ordner.empty()) {
    // The trailing separator keeps "/V/Card10/x" from being cut by "/V/Card1"; the loop removes
    // every occurrence, not just the first.
    const std::string davor = ordner.ends_with('/') ? ordner : ordner + "/";
    for (std::size_t stelle; (stelle = grund.find(davor)) != std::string::npos;) grund.erase(stelle, davor.size());
  }
  return fmt::format("Couldn't write the ASC MHL to {}: {}", ordner, grund);
}

// A failed status counts as not a regular file.
bool ist_datei(Dateisystem& ablage, const fs::path& p) {
  auto st = ablage.status(p);
  return st && st->art == fs::file_type::regular;
}

}  // namespace

// Matching on local-name() ignores namespace prefixes; a generation that can't be read or parsed
// is skipped rather than failing the whole result.
MhlGelistet mhl_gelistet(const fs::path& quelle, Dateisystem& ablage) {
  MhlGelistet aus;
  for (const auto& datei : mhl_generationen(ablage, quelle)) {
    auto text = mhl_datei_lesen(ablage, datei);
    if (!text) continue;
    pugi::xml_document doc;
    if (!doc.load_buffer(text->data(), text->size())) continue;
    pfade_sammeln(doc, "//*[local-name()='hash']/*[local-name()='path']", aus.dateien);
    pfade_sammeln(doc, "//*[local-name()='directoryhash']/*[local-name()='path']", aus.ordner);
  }
  return aus;
}

// The source listing comes before creating the target, so a missing source leaves no empty
// "ascmhl" folder behind.
std::expected<void, std::string> mhl_historie_kopieren(const fs::path& quelle, const fs::path& ziel,
                                                       Dateisystem& ablage) {
  const fs::path von = quelle / "ascmhl";
  const fs::path nach = ziel / "ascmhl";
  auto eintraege = ablage.eintraege(von);
  if (!eintraege) return std::unexpected(pfadfehler(von, eintraege.error()));
  if (auto ok = ablage.ordner_anlegen(nach); !ok) return std::unexpected(pfadfehler(nach, ok.error()));
  for (const auto& eintrag : *eintraege) {
    const std::string& name = eintrag.name;
    if (name.starts_with('.') || ist_systemeintrag(name) || !ist_datei(ablage, von / name)) continue;
    auto inhalt = mhl_datei_lesen(ablage, von / name);
    if (!inhalt)
      return std::unexpected(mhl_abgelehnt(von / name, inhalt.error()).value_or(pfadfehler(von / name, inhalt.error())));
    if (auto ok = ablage.neu_schreiben(nach / name, *inhalt); !ok)
      return std::unexpected(pfadfehler(nach / name, ok.error()));
    // Each written file is read back and compared byte for byte; the first difference stops the
    // copy.
    auto zurueck = ablage.lesen(nach / name);
    if (!zurueck) return std::unexpected(pfadfehler(nach / name, zurueck.error()));
    if (*zurueck != *inhalt) return std::unexpected(fmt::format("ASC MHL history mismatch: {}", (nach / name).string()));
  }
  return {};
}

MhlAufnahme mhl_aufnahme(const fs::path& kartenordner, std::span<const Dateieintrag> records, Dateisystem& ablage) {
  // Only a name the records carry repaired (U+FFFD for bytes that aren't
  // UTF-8) can be another than the copy's own; only such a one is looked up.
  constexpr std::string_view ersatzzeichen = "\xEF\xBF\xBD";
  MhlAufnahme aus;
  aus.aufnehmbar.reserve(records.size());
  for (const auto& r : records) {
    // xml_name_fehler is checked first; only a name it accepts goes on to the U+FFFD test.
    std::optional<std::string_view> grund = xml_name_fehler(r.pfad);
    // A name holding U+FFFD that the card folder doesn't have under that name must have been
    // repaired from bytes that aren't UTF-8, so it is left out; such a name that does exist stays
    // recordable.
    if (!grund && r.pfad.find(ersatzzeichen) != std::string::npos && !ablage.status(kartenordner / r.pfad))
      grund = "isn't valid UTF-8 text";
    if (grund)
      aus.ausgelassen.push_back(fmt::format("{} (the name {})", zeichen_anzeigen(r.pfad), *grund));
    else
      aus.aufnehmbar.push_back(r);
  }
  return aus;
}

namespace {

std::expected<MhlGeneration, std::string> mhl_schreiben(const fs::path& kartenordner, const MhlAufnahme& aufnahme,
                                                       UtcZeit zeit, std::string_view hostname,
                                                       std::string_view version, const fs::path& quelle,
                                                       const std::optional<std::set<std::string>>& historie,
                                                       Dateisystem& ablage) {
  // A name XML can't carry is left out; the caller names it in its warning.
  if (aufnahme.aufnehmbar.empty() && !aufnahme.ausgelassen.empty())
    return std::unexpected(std::string("no file of the card has a name ASC MHL can record"));
  std::span<const Dateieintrag> records = aufnahme.aufnehmbar;
  // The card folder's status is checked before anything is created in it.
  if (auto karte = ablage.ziel_status(kartenordner); !karte) return std::unexpected(karte.error().message());
  if (auto ok = ablage.ordner_anlegen(kartenordner / "ascmhl"); !ok) return std::unexpected(ok.error().message());
  // The certificate and the checksum lists follow the generation into the
  // card folder; the record says so, so that a verifier finds nothing new.
  std::vector<std::string> ignorieren{mhl_ignoriermuster(zertifikat_name(kartenordner))};
  // One ignore pattern is added for each checksum list file name derived from the card folder's
  // name and the records.
  for (const auto& name : pruefsummen_dateinamen(mhl_ordnername(kartenordner), records))
    ignorieren.push_back(mhl_ignoriermuster(name));
  // Without a history, every record is marked "original".
  if (!historie)
    return mhl_generation_schreiben(ablage, kartenordner, records, zeit, hostname, version, "transfer",
                                    [](const Dateieintrag&) -> std::string_view { return "original"; }, ignorieren);
  // The history is copied before its folders are made and before the new generation is written, so
  // that generation follows the copied ones in the card's "ascmhl" folder.
  if (auto ok = mhl_historie_kopieren(quelle, kartenordner, ablage); !ok) return std::unexpected(ok.error());
  for (const auto& ordner : mhl_gelistet(quelle, ablage).ordner)
    if (auto ok = ablage.ordner_anlegen(kartenordner / ordner); !ok)
      return std::unexpected(pfadfehler(kartenordner / ordner, ok.error()));
  const std::set<std::string>& pfade = *historie;
  return mhl_generation_schreiben(ablage, kartenordner, records, zeit, hostname, version, "transfer",
                                  [&pfade](const Dateieintrag& d) { return mhl_aktion(pfade, d); }, ignorieren);
}

}  // namespace

std::expected<MhlGeneration, std::string> karten_mhl_schreiben(const fs::path& kartenordner,
                                                              const MhlAufnahme& aufnahme,
                                                              UtcZeit zeit, std::string_view hostname,
                                                              std::string_view version, const fs::path& quelle,
                                                              const std::optional<std::set<std::string>>& historie,
                                                              Dateisystem& ablage) {
  auto generation = mhl_schreiben(kartenordner, aufnahme, zeit, hostname, version, quelle, historie, ablage);
  // Only failures are reworded; a successful generation is returned as is.
  if (!generation) return std::unexpected(mhl_fehler(kartenordner, std::move(generation.error())));
  return generation;
}

}  // namespace ovrel
