/*
 * Runs one backup-sync cycle. It announces "running", passes over each backup in order and adds up
 * their results. It then reports the outcome to the page, to desktop notifications and to the
 * companion link. A cycle that ran to its end keeps its notification list in the melder's shared
 * AbgleichGemeldet, and the next such cycle sends only the notifications that differ from that
 * list. The payload it returns is the one last sent as `sync`.
 */
#include "sync/abgleich_zyklus.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/anzahl_text.h"
#include "base/groesse_text.h"
#include "base/xml_zeichen.h"
#include "offload/kartenlauf.h"

namespace ovrel {
namespace {

// Puts the separator only between parts: {"a", "b"} joined with "\n" gives "a\nb", and an empty
// list gives "".
std::string verbinden(const std::vector<std::string>& teile, std::string_view trenner) {
  std::string aus;
  for (const auto& t : teile) {
    if (!aus.empty()) aus += trenner;
    aus += t;
  }
  return aus;
}

}  // namespace

std::string sicherung_bezeichnung(const std::filesystem::path& sicherungsordner) {
  // Names the backup by the folder above the backup entry, not by the entry itself.
  return utf8_ersetzt(eigener_name(sicherungsordner.parent_path()).native());
}

nlohmann::json abgleich_zyklus(const std::filesystem::path& quelle,
                               const std::vector<std::filesystem::path>& sicherungen,
                               const AbgleichMelder& melder, const Umgebung& umgebung,
                               const AbgleichAbbrechen& abbrechen) {
  // "running" goes to the page and the companion link before any pass, so both show the cycle
  // while files are still compared.
  melder.ereignisse.senden("sync", {{"state", "running"}});
  melder.abgleich_melden("running", 0);

  std::uint64_t kopiert = 0, bytes = 0, wartend = 0;
  std::vector<std::string> konflikte, namen, unvollstaendig, passt_nicht;
  bool abgebrochen = false;
  nlohmann::json daten;
  // Backups are passed in the given order. The first pass that fails ends the loop, and the totals
  // gathered so far are dropped because `daten` now holds the error.
  for (const auto& sicherung : sicherungen) {
    auto pass = sicherung_abgleichen(quelle, sicherung, umgebung, abbrechen);
    if (!pass) {
      daten = {{"state", "error"}, {"message", pass.error()}};
      break;
    }
    kopiert += pass->kopiert;
    bytes += pass->bytes;
    // The maximum is kept, not the sum: passes that report 3 and 5 held-back files give 5.
    wartend = std::max(wartend, pass->wartend);
    const std::string bezeichnung = sicherung_bezeichnung(sicherung);
    // Each path is prefixed with its backup's label, so "A001/x.mov" on a backup labelled "B1"
    // becomes "B1: A001/x.mov".
    for (const auto& k : pass->konflikte) konflikte.push_back(fmt::format("{}: {}", bezeichnung, k));
    for (const auto& n : pass->namen) namen.push_back(fmt::format("{}: {}", bezeichnung, n));
    passt_nicht.insert(passt_nicht.end(), pass->passt_nicht.begin(), pass->passt_nicht.end());
    if (pass->unfertig)
      unvollstaendig.push_back(
          fmt::format("{} \u2013 the backup sync goes on once no card is being copied", *pass->unfertig));
    // A pass cut short by a card also skips every backup after it.
    if (pass->abgebrochen) {
      abgebrochen = true;
      break;
    }
  }

  if (daten.is_null()) {
    // The copy notice is left out of a cycle cut short, even when it copied files before stopping.
    if (kopiert > 0 && !abgebrochen)
      melder.ereignisse.senden(
          "notice", {{"message", fmt::format("Backup sync: {} · {} copied and verified",
                                             anzahl_text(kopiert, "file"), groesse_text(bytes))}});
    std::vector<std::pair<std::string, std::string>> mitteilungen;
    if (!konflikte.empty())
      mitteilungen.emplace_back("Backup sync conflict",
                                fmt::format("{} on a backup and {} not overwritten",
                                            anzahl_text(konflikte.size(), "file differs", "files differ"),
                                            konflikte.size() == 1 ? "was" : "were"));
    if (!namen.empty())
      mitteilungen.emplace_back("Backup sync conflict",
                                fmt::format("{} not copied to a backup that can't store {}",
                                            anzahl_text(namen.size(), "file was", "files were"),
                                            namen.size() == 1 ? "its name as it is" : "their names as they are"));
    if (!passt_nicht.empty()) mitteilungen.emplace_back("Backup incomplete", verbinden(passt_nicht, "\n"));
    // A cycle cut short by a card knows only part of the state: it tells nothing.
    if (!abgebrochen) {
      // A notification is sent only if its exact title and body were not in the last finished
      // cycle's list. Two conflicts followed by two again produce the same text and are not
      // repeated; a third conflict changes the text, so it is sent.
      for (const auto& [titel, text] : mitteilungen)
        if (std::ranges::find(melder.gemeldet->mitteilungen, std::pair{titel, text}) == melder.gemeldet->mitteilungen.end())
          melder.mitteilen(titel, text);
      // Stored only for a finished cycle, so a cut-short cycle neither notifies nor changes what
      // the next one compares against.
      melder.gemeldet->mitteilungen = std::move(mitteilungen);
    }
    // Card folders that don't fit come first, then the card folder a pass stopped in.
    unvollstaendig.insert(unvollstaendig.begin(), passt_nicht.begin(), passt_nicht.end());
    // "incomplete" wins over "conflict". "ok" needs no incomplete folder, no conflict and no
    // rejected name.
    daten = {{"state", !unvollstaendig.empty()                  ? "incomplete"
                       : konflikte.empty() && namen.empty() ? "ok"
                                                            : "conflict"},
             {"copied", kopiert},
             {"waiting", wartend},
             {"conflicts", konflikte},
             {"incomplete", unvollstaendig}};
    if (!namen.empty()) daten["names"] = namen;  // only when there are any
  }
  const std::string zustand = daten["state"].get<std::string>();
  const std::size_t namen_zahl = daten.contains("names") ? daten["names"].size() : 0;
  if (zustand == "error") {
    melder.abgleich_melden("error", 0);
  } else if (zustand == "incomplete") {
    // For example, 1 incomplete folder, 2 conflicts and 1 rejected name give the link "incomplete"
    // with 4.
    melder.abgleich_melden("incomplete", daten["incomplete"].size() + daten["conflicts"].size() + namen_zahl);
  } else if (zustand == "ok" && wartend > 0) {
    melder.abgleich_melden("waiting", 0);
  } else {
    // "ok" with nothing held back reports 0. "conflict" reports its conflicts plus its rejected
    // names.
    melder.abgleich_melden(zustand, daten["conflicts"].size() + namen_zahl);
  }
  // The same payload is sent and returned, so the caller can keep it as the last one for
  // abgleich_sicht.
  melder.ereignisse.senden("sync", daten);
  return daten;
}

}  // namespace ovrel
