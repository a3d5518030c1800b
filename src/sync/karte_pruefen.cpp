/*
 * Checks one card folder against its reference list. Each recorded path is first looked up one
 * component at a time without following links, and small matching files are handed to a
 * read-ahead. Each entry is then classed as intact, missing, changed or unreadable, and `schritt`
 * is called with its size. Before an entry is marked missing or unreadable, the caller's `weg` is
 * asked whether the drive went away, and a yes stops the check. Finally, files in the folder that
 * the list doesn't name are collected as new or as names the ASC MHL can't hold.
 */
#include "sync/karte_pruefen.h"

#include <optional>
#include <set>
#include <string_view>

#include "base/xml_zeichen.h"
#include "offload/ausgerichteter_puffer.h"
#include "offload/datei_pruefsummen.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "sync/vorausleser.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// `Unlesbar`: a part of the path couldn't be looked at for another reason
// than its absence.
enum class Fund { Fehlt, Unlesbar, KeineDatei, Datei };

struct Gefunden {
  Fund fund = Fund::Fehlt;
  std::uint64_t groesse = 0;
  std::error_code fehler;  // why it wasn't found
};

// These errors mean the path is simply not there. Any other error marks the entry unreadable.
bool abwesend(const std::error_code& fehler) {
  return fehler == std::errc::no_such_file_or_directory || fehler == std::errc::not_a_directory ||
         fehler == std::errc::filename_too_long || fehler == std::errc::too_many_symbolic_link_levels;
}

// Looks the "/"-separated path up below `kartenordner` without following a link.
Gefunden finden(Dateisystem& dfs, const fs::path& kartenordner, std::string_view relativ) {
  // "A/B/c.mov" checks A, then A/B, then A/B/c.mov, each with a status call of its own.
  fs::path pfad = kartenordner;
  for (;;) {
    std::size_t strich = relativ.find('/');
    pfad /= relativ.substr(0, strich);
    auto status = dfs.status(pfad);
    if (!status) return {abwesend(status.error()) ? Fund::Fehlt : Fund::Unlesbar, 0, status.error()};
    if (strich == std::string_view::npos) {
      // The last component must be a regular file; a folder or a link there is treated as a
      // changed file.
      if (status->art != fs::file_type::regular) return {Fund::KeineDatei};
      return {Fund::Datei, status->groesse};
    }
    // A middle component that is a link or a file makes the entry missing, with not_a_directory as
    // its error.
    if (status->art != fs::file_type::directory)
      return {Fund::Fehlt, 0, std::make_error_code(std::errc::not_a_directory)};
    relativ.remove_prefix(strich + 1);
  }
}

}  // namespace

bool karte_pruefen(const fs::path& kartenordner, std::span<const Dateieintrag> referenz,
                   Kartenpruefung& ergebnis, const PruefSchritt& schritt, Dateisystem& dfs, const LaufwerkWeg& weg) {
  std::vector<Gefunden> funde;
  // Only small files whose size already matches get a path here; every other slot stays empty, so
  // the read-ahead touches nothing else.
  std::vector<std::optional<fs::path>> klein(referenz.size());
  funde.reserve(referenz.size());
  for (std::size_t i = 0; i < referenz.size(); ++i) {
    funde.push_back(finden(dfs, kartenordner, referenz[i].pfad));
    const Gefunden& g = funde.back();
    if (g.fund == Fund::Datei && g.groesse == referenz[i].groesse && g.groesse < block_groesse)
      klein[i] = kartenordner / referenz[i].pfad;
  }
  Vorausleser vorausleser(std::move(klein), dfs);

  // Without `weg` the check never stops early. A yes from `weg` marks the card not read and ends
  // the check.
  const auto fort = [&](const std::error_code& fehler) {
    if (!weg || !weg(fehler)) return false;
    ergebnis.nicht_gelesen = true;
    return true;
  };

  // The set holds views into the reference entries, which stay alive for the whole call.
  std::set<std::string_view> bekannt;
  for (std::size_t i = 0; i < referenz.size(); ++i) {
    const Dateieintrag& e = referenz[i];
    const Gefunden& g = funde[i];
    bekannt.insert(e.pfad);
    // Every entry is counted, whether it turns out found, missing or unreadable.
    ++ergebnis.dateien;
    // Not there or not readable: first whether the drive itself is gone.
    if (g.fund == Fund::Fehlt || g.fund == Fund::Unlesbar) {
      // Returning here leaves every later entry uncounted; the header marks such a result as
      // incomplete.
      if (fort(g.fehler)) return false;
      (g.fund == Fund::Fehlt ? ergebnis.fehlend : ergebnis.unlesbar).push_back(e.pfad);
      schritt(e.groesse, false);
      continue;
    }
    bool intakt = false;
    // A size mismatch or a non-regular file is never read: `intakt` stays false and the entry
    // counts as changed.
    if (g.fund == Fund::Datei && g.groesse == e.groesse) {
      std::expected<std::uint64_t, std::error_code> wert;
      // Small files take their prefetched hash by index. Larger ones are hashed here, and a value
      // that did not come from the medium marks the result as partly from cache.
      if (g.groesse < block_groesse) {
        wert = vorausleser.holen(i);
      } else if (auto gross = datei_pruefsummen(kartenordner / e.pfad, {}, nullptr, dfs)) {
        wert = gross->xxh3;
        if (!gross->vom_medium) ergebnis.aus_cache = true;
      } else {
        wert = std::unexpected(gross.error());
      }
      if (!wert) {
        if (fort(wert.error())) return false;
        ergebnis.unlesbar.push_back(e.pfad);
        schritt(e.groesse, false);
        continue;
      }
      intakt = *wert == e.xxh3;
    }
    if (intakt)
      ++ergebnis.ok;
    else
      ergebnis.abweichend.push_back(e.pfad);
    schritt(e.groesse, true);
  }

  // The read-ahead may also have served values from cache.
  if (vorausleser.aus_cache()) ergebnis.aus_cache = true;

  // The card flow's own documents beside the copy are no new files.
  const std::string ordnername = eigener_name(kartenordner).native();
  // Files under "ascmhl/", files the list names and the card flow's own extras are skipped. Only
  // files left over are reported.
  for (const fs::path& datei : dateien_sammeln(dfs, kartenordner)) {
    auto relativ = datei.lexically_relative(kartenordner);
    // If no relative path can be formed, the full path is used instead.
    std::string text = relativ.empty() ? mhl_pfad(datei) : mhl_pfad(relativ);
    if (text.starts_with("ascmhl/") || bekannt.contains(text) || ist_kartenbeigabe(relativ, ordnername)) continue;
    // A name the ASC MHL can't hold is named once, on the card's note.
    if (!utf8_gueltig(relativ.native()) || xml_name_fehler(text))
      ergebnis.unaufnehmbar.push_back(zeichen_anzeigen(text));
    else
      ergebnis.neu.push_back(std::move(text));
  }
  // True means every entry was checked and the result is complete.
  return true;
}

}  // namespace ovrel
