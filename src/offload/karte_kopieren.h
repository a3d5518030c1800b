// The verified offload of one card: every file copied to the main and every
// backup folder in one read, every copy read back from its medium and
// compared with the checksums taken while the source was read.
//
// One call at a time per card thread; it keeps no state between calls and
// writes nothing outside the destination folders. Every failure ends the
// call with one line of text; what was written stays.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "offload/datei_pruefsummen.h"
#include "offload/dateilauf.h"
#include "offload/dateieintrag.h"
#include "offload/fingerabdruck.h"
#include "offload/fortschritt_meldung.h"
#include "offload/kopierlauf.h"
#include "offload/pruefsumme.h"
#include "platform/dateien.h"

namespace ovrel {

struct Kartenkopie {
  std::vector<Dateieintrag> dateien;  // in processing order
  std::uint64_t anzahl = 0;
  std::uint64_t bytes = 0;
  // The file system of each destination's card folder (main first) as it was
  // when the copy started; the documents are written only while it still is.
  std::vector<std::uint64_t> geraete;
  // Per destination (main first): some copy there was read back from a cache
  // rather than from the medium, so it is not verified on the medium.
  std::vector<bool> aus_cache;
};

// What a resume found of the complete copies (of the card file's size) an
// earlier run left, once they were read back and before anything is written.
struct Fortsetzungsbefund {
  std::size_t gleich = 0;  // files whose every copy read back as the card's file
  // The card's files with a complete copy that differs from it or can't be
  // read, with the XXH3-64 of the card's file as read now, in card order,
  // and per destination (main first) what its copy showed: each copy that
  // read back as the card's file is `gleich`, each complete copy that didn't
  // is `anders`; a destination without a complete copy is neither.
  struct Abweichung {
    std::filesystem::path relativ;
    std::uint64_t xxh3 = 0;
    std::vector<bool> gleich;
    std::vector<bool> anders;
  };
  std::vector<Abweichung> abweichend;
};
// How a resume's proof is weighed.
struct Fortsetzungspruefung {
  // Whether the earlier run verified the file at `relativ` (relative to the
  // card): its complete copies are proved even where a destination lacks
  // one. The proof takes the files complete on every destination, and these.
  std::function<bool(const std::filesystem::path& relativ)> verifiziert_gewesen;
  // None to go on (the copies that differ are written again), or the text
  // the copy ends with before writing anything.
  std::function<std::optional<std::string>(const Fortsetzungsbefund&)> abwaegen;
};

// Copies and verifies every file of `quelle` (less `auslassen`, paths
// relative to it) into `haupt` and `backups`, and after them each regular
// file of `dazu` (relative paths the walk leaves out, such as hidden files a
// card's own ASC MHL lists). With `fortsetzen`, files whose copies are
// complete and read back as their source are left alone and the rest is
// written again: first every file with a complete copy is read once from
// the card while those copies are read back, which is their proof, and
// `beweisen` (when given) weighs what they showed before anything is
// written; then the rest is copied. The files proved go to `verifiziert`
// once it has let the copy go on.
// `verifiziert`, when given, gets the relative path of each file and its
// record as soon as every copy of it has read back as its source, on the
// calling thread, in the order of the card; it must be quick and must not throw.
// A file that fails is named as it lies on the card, its card folder once,
// the system's reason last: "Couldn't read {file} from the card: …",
// "Couldn't write {file} to {card folder}: …" (also for a target that can't
// be created), "Couldn't flush {file} on {card folder}: …", "Couldn't read
// back {file} from {card folder}: …", "Couldn't create the folder {folder}
// in {card folder}: …".
// `quelle` may be a link to a folder (followed for the root only). The card
// folders must exist; nothing is written outside them (ziel_waechter.h): a
// card folder that goes away fails the copy with "{folder} went away during
// the copy", and names that a destination can't tell apart fail it before
// anything is copied.
// A stop asked through `halt` ends the call within a block's read, write
// or read-back with `kopie_angehalten`: the copies in flight are closed
// where they are, unflushed, and none of them is verified; what was written
// stays, as after any failure, for a resume to check or write again.
// With `karte` (a whole walk of `quelle`, as `dateiliste_lesen` gave it),
// the card is copied as that walk listed it, its files with the sizes and
// times seen then: a file changed since fails the copy, one added since is
// not copied. A list of another folder, or of a walk that didn't see the
// whole folder, is left aside and the card walked again.
std::expected<Kartenkopie, std::string> karte_kopieren(
    const std::filesystem::path& quelle, const std::filesystem::path& haupt,
    const std::vector<std::filesystem::path>& backups, std::span<const Pruefsumme> algorithmen,
    const Pfadmenge& auslassen, bool fortsetzen, const Fortschrittsmeldung& fortschritt,
    Dateisystem& fs, const std::vector<std::filesystem::path>& dazu = {},
    const std::function<void(const std::filesystem::path& relativ, const Dateieintrag& datei)>& verifiziert = {},
    std::stop_token halt = {}, const Dateiliste* karte = nullptr, const Fortsetzungspruefung& beweisen = {});

// The error of a copy stopped through its `halt`; the caller, who asked
// for the stop, shows it nowhere.
inline constexpr std::string_view kopie_angehalten = "the copy was stopped";

// What refuses a new card before its number is taken and its folders are
// made: whether every folder of `ziele` (each asked on its nearest existing
// folder) has room for the files `karte_kopieren` would copy with the same
// `quelle`, `auslassen` and `dazu`, and tells their names apart. None when
// all is well, else the first "Not enough space on …", the text of names a
// destination can't tell apart ("{a} and {b} would be one file on …", or
// "… one folder on …" where folders above them are), of a name an exFAT
// destination can't store ("{file} can't be stored on …") or the text of a
// card that can't be read.
std::optional<std::string> karte_vorab_pruefen(const std::filesystem::path& quelle, const Pfadmenge& auslassen,
                                               const std::vector<std::filesystem::path>& ziele, Dateisystem& fs,
                                               const std::vector<std::filesystem::path>& dazu = {});
// The same with the card's files as `karte` (a walk of `quelle`) lists them,
// each with its size then; a list whose walk didn't see the whole folder, or
// of another folder, is left aside and the card walked again.
std::optional<std::string> karte_vorab_pruefen(const std::filesystem::path& quelle, const Dateiliste& karte,
                                               const Pfadmenge& auslassen,
                                               const std::vector<std::filesystem::path>& ziele, Dateisystem& fs,
                                               const std::vector<std::filesystem::path>& dazu = {});

// The names part of `karte_vorab_pruefen` alone, for a card that resumes
// its run: the same refusals of names, before anything is written.
std::optional<std::string> karte_namen_pruefen(const std::filesystem::path& quelle, const Dateiliste& karte,
                                               const Pfadmenge& auslassen,
                                               const std::vector<std::filesystem::path>& ziele, Dateisystem& fs,
                                               const std::vector<std::filesystem::path>& dazu = {});

// Whether `fehler` is the refusal of names a destination can't tell apart
// or can't store ("{file} can't be stored on {folder}, which is exFAT: the
// name holds {what} – …"):
// another try on the same destinations can't succeed.
bool namen_ablehnung(std::string_view fehler);

// `karte_kopieren` of the whole card with `fortsetzen` set.
std::expected<Kartenkopie, std::string> karte_kopieren_fortsetzen(
    const std::filesystem::path& quelle, const std::filesystem::path& haupt,
    const std::vector<std::filesystem::path>& backups, std::span<const Pruefsumme> algorithmen,
    const Fortschrittsmeldung& fortschritt, Dateisystem& fs);

// Compares the read-back of `kopie` with what was written: the XXH3-64 value
// first ("Checksum mismatch: {copy}"), then each chosen checksum in order
// ("{algorithm} mismatch: {copy}"). None when they all agree.
std::optional<std::string> kopie_vergleichen(const Kopierergebnis& soll, const Pruefergebnis& ist,
                                             const std::filesystem::path& kopie);

// Whether `datei` counts as present in `ziel`: only when resuming, and only
// when the copy's size equals the source's.
bool schon_vorhanden(Dateisystem& fs, const std::filesystem::path& quelle, bool fortsetzen,
                     const std::filesystem::path& datei, const std::filesystem::path& ziel);

}  // namespace ovrel
