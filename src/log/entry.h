// The card-log records: Entry (one run of one card or folder), its status
// Kartenstatus, and Log (the file's top level), with their JSON forms.
//
// Plain values without locks; the shared list lives in AppState behind the
// log lock. Functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_wert.h"
#include "log/clip.h"
#include "offload/pruefsumme.h"

namespace ovrel {

class JsonSchreiber;

// How a run stands or ended; `meldung` only for Fehler.
struct Kartenstatus {
  enum class Art : std::uint8_t { Laeuft, Verifiziert, Fehler };
  Art art = Art::Laeuft;
  std::string meldung;

  static Kartenstatus laeuft() { return {Art::Laeuft, {}}; }
  static Kartenstatus verifiziert() { return {Art::Verifiziert, {}}; }
  static Kartenstatus fehler(std::string meldung) { return {Art::Fehler, std::move(meldung)}; }
  bool operator==(const Kartenstatus&) const = default;
};

// What a drive check found of a verified card's copy in one of its card
// folders: files changed or missing since it was saved, or that couldn't be
// read on the drive (`unlesbar`; in log.json only when not 0, so older
// files read as before). `ordner` is the
// card folder as the entry names it (its main drive's or a backup's);
// `laufwerk` the identity of the file system the check read there ("uuid:…",
// as platform/laufwerke.h gives it), so another drive mounted at the same
// place is told apart; `geprueft` is when that check began (jetzt_text, the
// local time then) and `geprueft_ns` the same instant in nanoseconds since
// 1970-01-01 UTC, by which checks are ordered. In log.json "laufwerk" and
// "geprueft_ns" only when set: a finding of an older version has neither,
// stands for any drive at its folder and is ordered by its local time text.
struct Befund {
  std::string ordner;
  std::string geprueft;
  std::uint64_t geaendert = 0;
  std::uint64_t fehlend = 0;
  std::string laufwerk;
  std::optional<std::uint64_t> geprueft_ns;
  std::uint64_t unlesbar = 0;

  bool operator==(const Befund&) const = default;
};

struct Entry {
  std::string production;
  std::string fingerprint;
  // The probe of the card's content. A run that has not read all of it yet
  // (a running or failed one) records in `probe_dateien` how many of the
  // card's files, counted in walk order from the first, it covers besides
  // the card's long files (karte/karten_identitaet.h); without it, the probe
  // is the whole card's. In log.json only when set, so older files read as
  // before.
  std::string probe;
  std::optional<std::uint64_t> probe_dateien;
  std::string kameramann;  // JSON "operator": the name the device's cards are filed under
  std::string device;      // label of the recognised device, "Folder" for a folder backup
  std::uint32_t card_no = 0;
  std::string folder;      // card folder relative to the production folder
  std::string dest_a;      // card folder on the main drive
  std::string dest_b;      // card folder on the first backup, or empty
  std::vector<std::string> backups;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  Kartenstatus status;
  std::string started;     // jetzt_text
  std::string finished;    // jetzt_text, empty while running
  ClipListe clips;
  bool sha256 = false;
  std::vector<Pruefsumme> pruefsummen;
  // A verified run's warning ("verified – not in the ASC MHL: …"), empty
  // when there is none; in log.json only when set, so older files read as before.
  // (Older versions wrote a drive check's finding here; log/kartenstand.h
  // reads such a text as the finding it is.)
  std::string warnung;
  // What drive checks found of its copies, one finding per card folder, the
  // newest of that folder's checks; a later check that finds the folder
  // whole takes it out (log/kartenstand.h). In log.json only when set
  // ("befunde"), so older files read as before.
  std::vector<Befund> befunde;
  // A verified card's clips are still to be read (its run ended before they
  // were stored): the card inserted again reads them from its main-drive
  // copy. In log.json only when set ("clips_offen": true), so older files
  // read as before, and an entry with no clips is told from one not read yet.
  bool clips_offen = false;
  // What a run that isn't verified (a running or failed one) has verified of
  // its card so far: each file's XXH3-64 as every copy of it read back, by
  // the file's place in the card's walk (the card's fingerprint fixes its
  // files and their order). A resume that finds a copy differing from the
  // card asks it whether the card's file is the one its run verified. Taken
  // in as each file is verified; a verified entry keeps none. In log.json
  // only when set ("geprueft": {"place": "16 hex digits", …}), so older files
  // read as before.
  std::map<std::uint64_t, std::uint64_t> geprueft;
  // The drive each copy was written to: the identity of the file system that
  // held the card folder when the run wrote it ("uuid:…", as
  // platform/laufwerke.h gives it), by the card folder as `dest_a` and
  // `backups` name it. A copy belongs to that drive, whatever drive the
  // project records at its place later (log/kartenstand.h). In log.json only
  // when set ("laufwerke": {"folder": "uuid:…", …}), so an entry of an older
  // version names no drive of its copies.
  std::map<std::string, std::string> laufwerke;

  // The card log held this entry with a field that couldn't be read (or was
  // given twice): what it says of its card is not known whole, so it vouches
  // for nothing (log/kartenstand.h) until a run saves the card again. Kept
  // when the entry is written back, where its unread field stands with its
  // default; in log.json only when set ("teils_gelesen": true), so older
  // files read as before.
  bool teils_gelesen = false;

  bool operator==(const Entry&) const = default;
};

struct Log {
  std::vector<Entry> entries;
  bool operator==(const Log&) const = default;
};

// What a lenient read of the card log passed over in one entry: the entry as
// `eintrag_benennen` names it, and a line for each part it couldn't read
// ("`files`: invalid value: integer `-1`, expected u64", "`befunde`[0].`geaendert`: …",
// "missing field `dest_b`"); or an element of the list that isn't an entry
// at all, named by its place ("entry 4"), and why.
struct Ungelesen {
  std::string eintrag;
  std::vector<std::string> felder;
  bool operator==(const Ungelesen&) const = default;
};

std::expected<Kartenstatus, std::string> kartenstatus_lesen(const JsonWert& wert);
// One entry; the first field that can't be read fails it. With `ungelesen`,
// only a value that isn't an object fails: a field that can't be read (a
// missing required one, a repeated one) adds a line there and keeps the value
// it has when absent, and the entry keeps every other field. A finding keeps
// what it can read of itself (one without a count that reads still stands);
// a status that can't be read leaves the run running (the start takes it for
// interrupted); a probe whose count of files can't be read is dropped with
// it; a verified card whose clips can't be read has them read again
// (`clips_offen`). A field given twice is read in neither value. An entry
// that passed over any part of itself is marked `teils_gelesen`.
std::expected<Entry, std::string> entry_lesen(const JsonWert& wert, std::vector<std::string>* ungelesen = nullptr);
// An array of entries; the first failing element fails it all.
std::expected<std::vector<Entry>, std::string> eintraege_lesen(const JsonWert& wert);
// The same, leniently: each entry keeps what it can read, an element that
// isn't an entry is left out; both are told in `ungelesen`. Only a value that
// isn't an array fails.
std::expected<std::vector<Entry>, std::string> eintraege_lesen(const JsonWert& wert,
                                                                std::vector<Ungelesen>& ungelesen);
// How the card log's one-line notices name an entry: "{production} · {operator}
// · Card {nn}, started {started}" (a folder backup by its folder), of what
// it has.
std::string eintrag_benennen(const Entry& e);
// The whole text of log.json: one object with the required member "entries",
// only white space after it.
std::expected<Log, std::string> log_lesen(std::string_view text);
// The same, and when `texte` is given, each entry's JSON text as it stands in
// `text` (views into it, in entry order; empty when the file had an unusual
// layout and was read as a whole). Reads entry by entry, on several threads
// for a large log, which never stands in memory as one JSON tree. With
// `ungelesen`, the entries are read leniently (`eintraege_lesen`) and what
// was passed over is told there, in entry order: only text that isn't JSON,
// or a top level other than {"entries": [...]}, fails.
std::expected<Log, std::string> log_lesen(std::string_view text, std::vector<std::string_view>* texte,
                                          std::vector<Ungelesen>* ungelesen = nullptr);

// Reads log.json's text in pieces, as they come from the file, so the whole
// text never stands in memory. Takes the usual layout, {"entries": [ {…}, … ]};
// for any other, or text that isn't valid UTF-8, or an entry that doesn't
// read, `weiter` answers false and `ende` nothing: the whole text read with
// log_lesen gives the answer then. A reader made `nachsichtig` reads each
// entry leniently (`entry_lesen`) and tells in `ungelesen` what it passed
// over; only an entry that isn't JSON stops it. One reader per text.
class LogStueckleser {
 public:
  explicit LogStueckleser(bool nachsichtig = false);
  // The next piece of the text; false once it can't be read this way.
  bool weiter(std::string_view stueck);
  // After the last piece: the entries in file order, or nothing as above.
  std::optional<std::vector<Entry>> ende();
  // What the entries read so far passed over, in entry order.
  const std::vector<Ungelesen>& ungelesen() const { return ungelesen_; }

 private:
  bool nachsichtig_;
  std::vector<Ungelesen> ungelesen_;
  std::string rest_;  // text not read yet: an entry that isn't whole
  std::vector<Entry> eintraege_;
  bool im_feld_ = false;       // past {"entries": [
  bool nach_eintrag_ = false;  // past an entry, before its comma
  bool gescheitert_ = false;
};

// Writes one entry as an object value (pretty or compact, as `aus` is);
// without its clips, the member "clips" is left out.
void entry_schreiben(JsonSchreiber& aus, const Entry& e, bool mit_clips = true);
// The pretty text of one entry as it stands inside log.json's array (its
// lines indented two levels), and that file's text assembled from such texts.
std::string entry_text_im_log(const Entry& e);
// The same text appended to `aus`.
void entry_text_anhaengen(std::string& aus, const Entry& e);
std::string log_text_aus(const std::vector<std::string_view>& entry_texte);
// The same text in pieces (views into the entries' texts and constant ones):
// joined, they are log_text_aus.
std::vector<std::string_view> log_text_stuecke(const std::vector<std::string_view>& entry_texte);
// The pretty text of log.json for these entries.
std::string log_text(const std::vector<Entry>& entries);

// Appends the entry in the compact form to `aus`.
void entry_json_kompakt(std::string& aus, const Entry& e);
// The compact form without the member "clips", with the card's standing
// (log/kartenstand.h) as "stand": {"art", "text", "ordner" (the card folder
// of its newest finding, only with one)}: what the page draws.
void entry_json_seite(std::string& aus, const Entry& e);
// Appends the member "pruefsummen" in the compact form, a comma first unless
// it is the object's first member.
void entry_pruefsummen_kompakt(std::string& aus, const std::vector<Pruefsumme>& liste, bool erstes_feld);

}  // namespace ovrel
