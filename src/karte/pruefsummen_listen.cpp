/*
 * Builds the plain checksum lists of a card folder from the copy's records and writes them into
 * that folder. pruefsummen_zeile formats one line, pruefsummen_liste joins one algorithm's lines
 * for all records, and pruefsummen_listen_schreiben writes each list that exists;
 * pruefsummen_dateinamen names those same lists by the same rule.
 */
#include "karte/pruefsummen_listen.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/pfad_text.h"
#include "mhl/mhl_xml.h"
#include "ordner/exklusiv_schreiben.h"

namespace ovrel {
namespace {

// The three xxHash algorithms get the xxhsum line rule; every other algorithm gets the GNU rule.
bool ist_xxh(Pruefsumme p) { return p == Pruefsumme::Xxh32 || p == Pruefsumme::Xxh64 || p == Pruefsumme::Xxh128; }

}  // namespace

std::string_view pruefsummen_endung(Pruefsumme p) { return pruefsumme_name(p); }

std::string pruefsummen_zeile(std::string_view digest, std::string_view ordnername, std::string_view pfad,
                              bool gnu) {
  std::string name = fmt::format("{}/{}", ordnername, pfad);
  // md5sum and its kin read a line that starts with a backslash as escaped,
  // and take a carriage return at the end of a plain line for its ending.
  const bool escapen = name.find_first_of(gnu ? "\\\n\r" : "\n") != std::string::npos;
  std::string zeile;
  // Once a line is escaped, every backslash is doubled in both modes, while a carriage return
  // becomes "\r" only in GNU lists. Example: "A001" and "x\ny" give "\{digest}  A001/x\ny", with a
  // literal backslash and n.
  if (escapen) {
    zeile += '\\';
    std::string maskiert;
    for (char c : name) {
      if (c == '\\') maskiert += "\\\\";
      else if (c == '\n') maskiert += "\\n";
      else if (c == '\r' && gnu) maskiert += "\\r";
      else maskiert += c;
    }
    name = std::move(maskiert);
  }
  zeile += digest;
  zeile += "  ";
  zeile += name;
  zeile += '\n';
  return zeile;
}

std::optional<std::string> pruefsummen_liste(std::span<const Dateieintrag> records, Pruefsumme p,
                                             std::string_view ordnername) {
  // No records, or any record without a digest of `p`, means no list at all rather than a partial
  // one.
  if (records.empty()) return std::nullopt;
  std::string text;
  for (const auto& r : records) {
    auto wert = std::ranges::find_if(r.pruefwerte, [&](const Pruefwert& w) { return w.first == p; });
    if (wert == r.pruefwerte.end()) return std::nullopt;
    // The path is the bytes eigene_bytes gives for the record, not converted text.
    text += pruefsummen_zeile(wert->second, ordnername, eigene_bytes(r), !ist_xxh(p));
  }
  return text;
}

std::vector<std::string> pruefsummen_dateinamen(std::string_view ordnername, std::span<const Dateieintrag> records) {
  std::vector<std::string> aus;
  for (Pruefsumme p : alle_pruefsummen) {
    // all_of is true on an empty range, so the explicit empty test keeps this rule equal to
    // pruefsummen_liste's.
    bool alle = !records.empty() && std::ranges::all_of(records, [p](const Dateieintrag& r) {
      return std::ranges::any_of(r.pruefwerte, [p](const Pruefwert& w) { return w.first == p; });
    });
    if (alle) aus.push_back(fmt::format("{}.{}", ordnername, pruefsummen_endung(p)));
  }
  return aus;
}

std::expected<void, std::string> pruefsummen_listen_schreiben(const std::filesystem::path& kartenordner,
                                                              std::span<const Dateieintrag> records,
                                                              Dateisystem& ablage) {
  const std::string ordnername = mhl_ordnername(kartenordner);
  for (Pruefsumme p : alle_pruefsummen) {
    auto liste = pruefsummen_liste(records, p, ordnername);
    // Algorithms the records don't fully carry are skipped, not counted as failures.
    if (!liste) continue;
    auto datei = kartenordner / fmt::format("{}.{}", ordnername, pruefsummen_endung(p));
    // A list this copy wrote before it was cut off is kept as it is.
    if (auto da = ablage.lesen(datei); da && *da == *liste) continue;
    // The first failing write returns at once; lists written before it stay on disk.
    if (auto ok = exklusiv_schreiben(ablage, datei, *liste); !ok)
      return std::unexpected(fmt::format("Couldn't write the checksum lists to {}: {}",
                                         pfad_text(kartenordner), ok.error()));
  }
  return {};
}

}  // namespace ovrel
