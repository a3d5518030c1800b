// Where ExifTool and ffmpeg are found, how ExifTool is run, and what a run
// of either may take.
//
// ExifTool is looked for beside the program ("exiftool/exiftool" in the
// program's folder), then as Debian installs it (/usr/bin/exiftool), then
// along PATH; ffmpeg only along PATH. Stateless; safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/prozess.h"

namespace ovrel {

// The ExifTool command without arguments. It always gives one; whether the
// program really starts shows when it is run. The copy beside the program
// first, then the system's, then PATH's; where none of them can be run, a
// copy that is there all the same is named, so that its start says why it
// can't run rather than that ExifTool isn't installed.
ProzessBefehl exiftool_pfad();

// The same search from a given program folder, system file and PATH (for tests).
ProzessBefehl exiftool_suchen(const std::filesystem::path& programm_ordner,
                              const std::filesystem::path& system_datei, std::string_view suchpfad);

// The full path of ffmpeg along PATH, or none.
std::optional<std::filesystem::path> ffmpeg_pfad();

// The time every tool run may take besides its share of the work: enough
// for a drive that has to spin up first.
inline constexpr std::chrono::milliseconds werkzeug_grundzeit{30000};

// What one ExifTool run over `dateien` files may take: `grundzeit` without
// a file's answer (it hangs then, however many files it has, also while it
// prints a byte now and then; one that answers file after file goes on),
// and `grundzeit` and a thirtieth of it per file in all (1 s a file from the
// standard 30 s: ExifTool answers a file in hundredths of a second, also
// from a slow drive); 1 MiB and 16 KiB per file of output (an answer of the
// tags asked for is well under 1 KiB a file). ExifTool is run with "-v0",
// so each file's answer is printed as soon as it is read.
ProzessGrenzen exiftool_grenzen(std::size_t dateien, std::chrono::milliseconds grundzeit = werkzeug_grundzeit);

// The most files one ExifTool run of a card's clips is given, so that its
// run's limit stays a few minutes however large the card.
inline constexpr std::size_t exiftool_stapel_hoechstens = 200;

// What one ffmpeg run that makes a thumbnail may take: `grundzeit`, and
// 1 MiB of messages (it prints nothing on its way, so its whole run is held
// to the one limit).
ProzessGrenzen vorschau_grenzen(std::chrono::milliseconds grundzeit = werkzeug_grundzeit);

// The tools that ran past their time limit during one card's run, from its
// recognition to its clips, thumbnails and sound sync: such a tool hangs on
// that card, and is not started again for it (each run would only wait out
// its own limit). Thread-safe.
class Werkzeugsperre {
 public:
  bool exiftool_gesperrt() const { return exiftool_.load(); }
  bool ffmpeg_gesperrt() const { return ffmpeg_.load(); }
  void exiftool_sperren() { exiftool_.store(true); }
  void ffmpeg_sperren() { ffmpeg_.store(true); }

 private:
  std::atomic<bool> exiftool_{false};
  std::atomic<bool> ffmpeg_{false};
};

// Runs ExifTool with `optionen`, then the files (handed over through an
// argument file, so any number of paths fits and no name is read as an
// option; a relative path is made absolute, and its "SourceFile" is then
// that absolute form); gives the parsed JSON output when it is an array,
// else none (also when the run passed `exiftool_grenzen` of the files: it
// is ended then). Exit status and standard error are ignored.
std::optional<nlohmann::json> exiftool_json(const std::vector<std::string>& optionen,
                                            const std::vector<std::filesystem::path>& dateien);

// Why an ExifTool run gave no JSON array: it passed its time limit and was
// ended (its files may read well given the time), it ran and gave no
// readable answer (its output limit, output that isn't an array), it isn't
// there to be started (not found), or it is but can't be started (its
// interpreter is missing, it isn't a program, no permission) or the system
// refused to start it (no process, descriptor or memory to be had).
enum class ExifOhneAntwort { zu_spaet, sonst, fehlt, startet_nicht };

// The line a notice gives for ExifTool's `grund`: "ExifTool isn't installed"
// (none found), "ExifTool couldn't be started: {why}" (why the last start
// the system refused failed, such as "its interpreter /usr/bin/perl isn't
// there"; without the why before any failed), "ExifTool gave no answer in
// time" or "ExifTool gave no readable answer".
std::string exiftool_grund_text(ExifOhneAntwort grund);

// `exiftool_json` telling a run past its time limit from one that gave no answer otherwise.
std::expected<nlohmann::json, ExifOhneAntwort> exiftool_antwort(const std::vector<std::string>& optionen,
                                                                const std::vector<std::filesystem::path>& dateien);

// The same for one card's run: none is started once ExifTool hung on the
// card (`zu_spaet` then), and one past its time limit marks it in `werkzeuge`.
std::expected<nlohmann::json, ExifOhneAntwort> exiftool_antwort(const std::vector<std::string>& optionen,
                                                                const std::vector<std::filesystem::path>& dateien,
                                                                Werkzeugsperre& werkzeuge);

// The same with the ExifTool command `exiftool` (with "-j" among the
// options) and the limits `grenzen`. `bei_datei`, when given, is called on
// the calling thread with the number of files ExifTool has printed so far,
// each time it rises. `ueber_zeit`, when given, tells whether the run was
// ended at its time limit; `grund`, when given, why there is no answer.
std::optional<nlohmann::json> exiftool_json(const ProzessBefehl& exiftool, const std::vector<std::string>& optionen,
                                            const std::vector<std::filesystem::path>& dateien,
                                            const std::function<void(std::size_t gegeben)>& bei_datei,
                                            const ProzessGrenzen& grenzen, bool* ueber_zeit = nullptr,
                                            ExifOhneAntwort* grund = nullptr);

// How files are named to ExifTool: one argument-file line each, a relative
// path made absolute. A name ExifTool can't take from a line and give back
// unchanged in its JSON (a line break together with '$' or '@', bytes that
// aren't UTF-8) is named through a link to the file in a private temporary
// folder, which lives as long as the object; `zurueck` gives the objects of
// ExifTool's answer the file's own path as "SourceFile" again. One thread.
class ExifDateinamen {
 public:
  explicit ExifDateinamen(const std::vector<std::filesystem::path>& dateien);
  ~ExifDateinamen();
  ExifDateinamen(const ExifDateinamen&) = delete;
  ExifDateinamen& operator=(const ExifDateinamen&) = delete;

  // The argument-file lines, each ending in a line break.
  const std::string& zeilen() const { return zeilen_; }
  // Puts back each file's own path where an object of `json` names its link.
  void zurueck(nlohmann::json& json) const;

 private:
  std::optional<std::filesystem::path> verweis_anlegen(const std::filesystem::path& datei);

  std::string zeilen_;
  std::filesystem::path ordner_;
  std::unordered_map<std::string, std::string> echt_;  // link's path → file's path
};

// The text of one argument-file line that ExifTool reads back as exactly `argument`.
std::string exiftool_argumentzeile(std::string_view argument);

}  // namespace ovrel
