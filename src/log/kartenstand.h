// A card's standing now, the one answer to whether it is saved: from its
// card-log entry (its run's status and warning) and what the latest drive
// checks found of its copies, drive by drive.
//
//   Laeuft          its run is copying
//   Verifiziert     every copy verified on its medium, none found changed since
//   NichtAufMedium  copied whole, but read back from a cache, not from the medium
//   Beanstandet     a drive check found a copy changed or missing since
//   Unterbrochen    the program was closed during its copy; it resumes
//   Fehler          its run failed
//   TeilsGelesen    its entry was read only in part (`Entry::teils_gelesen`):
//                   it vouches for nothing, whatever its status says
//
// The findings are kept per card folder and drive: a later check of a
// folder on the same drive replaces that finding (`befund_setzen`) or,
// finding it whole, takes it out (`befund_aufheben`); a finding on another
// drive stays, also one on another drive mounted at the same place. A copy
// belongs to the drive its run wrote it to (`Entry::laufwerke`): a check of
// another drive at its place neither sets nor clears its finding, and a
// check of a drive that can't be told apart from another (a device number
// the next mount gets) clears none. Checks are ordered by the instants they
// began at, not by local time. An entry written by
// an older version carries a finding as its warning text; it is read here as
// the finding it is, and turned into one the first time a check changes it.
//
// Pure functions over values; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/entry.h"

namespace ovrel {

struct Kartenstand {
  enum class Art : std::uint8_t { Laeuft, Verifiziert, NichtAufMedium, Beanstandet, Unterbrochen, Fehler, TeilsGelesen };
  Art art = Art::Laeuft;
  // What the card log says of it: "Saved and verified", the findings, the
  // run's warning, "Error: …" (ergebnis_text).
  std::string text;
  // The findings that stand, one per card folder, the newest first.
  std::vector<Befund> befunde;
  // The run's own warning, also under a finding ("verified – not in the ASC
  // MHL: …", "copied – not verified on the medium of …"); empty when none.
  std::string hinweis;

  // Every copy verified on its medium and none found changed since.
  bool verifiziert() const { return art == Art::Verifiziert; }
  // Copied whole onto every drive and not found changed since: verified, or
  // copied but not verified on the medium. Only `verifiziert` counts as saved.
  bool ganz_kopiert() const { return art == Art::Verifiziert || art == Art::NichtAufMedium; }
  // Verified with nothing to add: no finding, no warning of its run.
  bool ohne_hinweis() const { return art == Art::Verifiziert && hinweis.empty(); }
};

Kartenstand kartenstand(const Entry& e);

// What an entry read only in part says of its card.
inline constexpr std::string_view teils_gelesen_text =
    "Couldn't be read in the card log \u2013 insert the card again to save it";

// The name the page knows a standing by: "laeuft", "verifiziert",
// "nicht_auf_medium", "beanstandet", "unterbrochen", "fehler", "teils_gelesen".
std::string_view kartenstand_name(Kartenstand::Art art);

// The findings that stand for `e`: its own, and one an older version wrote
// as its warning.
std::vector<Befund> befunde_von(const Entry& e);

// "Changed since it was saved – the drive check found {n file(s) changed},
// {n file(s) missing} and {n file(s) that couldn't be read} in {folder}"; a
// finding of unreadable files alone begins "Couldn't be read back" instead:
// nothing says those files changed. Without a count "files changed or
// missing", without a folder "in one of its card folders".
std::string befund_text(const Befund& b);

// The card folder of `e` (its main drive's or a backup's, as the entry
// names it) that is `ordner`, compared as normal paths; none when it has none there.
std::optional<std::string> ordner_des_eintrags(const Entry& e, std::string_view ordner);

// When a drive check began: the local time text then (jetzt_text) and the
// instant, which orders checks whatever the time zone or a clock set back
// an hour for the winter.
struct Pruefbeginn {
  std::string text;
  std::optional<std::uint64_t> ns;  // nanoseconds since 1970-01-01 UTC
};
Pruefbeginn pruefbeginn(std::chrono::system_clock::time_point zeit);

// Whether the check of `a` began before that of `b`: by their instants when
// both have one, else by their local time texts, as older versions ordered them.
bool frueher_geprueft(const Befund& a, const Befund& b);

// Whether a check that read the drive `gelesen` (its file system's
// identity) at the card folder `ordner` of `e` read the drive its run wrote
// that copy to:
//   Ungenannt  the entry names no drive for that copy (an older version's)
//   Dieses     it names one, and the check read that drive
//   Anderes    it names one, and the check read another drive
//   Ungewiss   it names one, but the one named or the one read can't be told
//              apart from another drive at its place (laufwerk_unterscheidbar,
//              platform/laufwerke.h)
enum class Kopienlaufwerk : std::uint8_t { Ungenannt, Dieses, Anderes, Ungewiss };
Kopienlaufwerk kopien_laufwerk(const Entry& e, std::string_view ordner, std::string_view gelesen);

// A check that began at `b.geprueft` found the copy in `b.ordner` on the
// drive `b.laufwerk` changed or missing: it becomes the finding of that
// folder on that drive (taking the place of an older version's finding
// there, which names no drive) unless a check that began later already
// stands there. Only for a verified run, and not where the entry names
// another drive for that copy (Kopienlaufwerk::Anderes): where it can't be
// told, the finding is set. True when `e` changed.
bool befund_setzen(Entry& e, const Befund& b);
// A check that began at `beginn` found every file of the copy in `ordner`
// on the drive `laufwerk` unchanged: the folder's finding on that drive
// goes, and one of an older version that names no drive, unless it is a
// later check's; where it read the drive the entry names for that copy,
// also one that names a drive that can't be told apart. A finding on
// another drive stays: also when `laufwerk` is empty (the drive the check
// read is not known). Nothing goes where the entry names another drive for
// that copy, or the drive can't be told apart from another (Anderes,
// Ungewiss, or `laufwerk` a device number). True when `e` changed.
bool befund_aufheben(Entry& e, std::string_view ordner, std::string_view laufwerk, const Pruefbeginn& beginn);

}  // namespace ovrel
