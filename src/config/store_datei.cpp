/*
 * Saves JSON stores by writing a temporary file, renaming it over the target and flushing the
 * folder. A process-wide table, guarded by its own mutex, holds one mutex per target and the
 * targets whose present file must be moved aside or kept before the next save. Every
 * store_speichern overload goes through speichern_mit, which holds the target's mutex for the
 * whole sequence: move aside, keep the original, write the temporary file, run vor_ersetzen,
 * replace, flush the folder. When both locks are needed, the target mutex is taken first. The
 * table mutex is held only for brief map access, never across file work.
 */
#include "config/store_datei.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "base/meldung.h"
#include "base/pfad_text.h"
#include "platform/dateien.h"
#include "platform/ortszeit.h"
#include "platform/zufall.h"

namespace ovrel {
namespace {

// One mutex per target path, and the targets to move aside before their next save.
struct Tabelle {
  // Guards the three maps only; it is never held while files are touched.
  std::mutex mutex;
  // Entries are added on first use and never removed, so a reference from ziel_mutex stays valid
  // for the life of the process.
  std::map<std::filesystem::path, std::unique_ptr<std::mutex>> pro_ziel;
  std::map<std::filesystem::path, std::filesystem::path> unbrauchbar;  // target → the name it is kept as
  std::map<std::filesystem::path, std::filesystem::path> original;     // target → the name its original is kept as
};

// Never destroyed: detached threads may still save while the process ends.
Tabelle& tabelle() {
  static Tabelle* t = new Tabelle;
  return *t;
}

// Keyed by the path exactly as passed. Two spellings of one file get separate mutexes.
std::mutex& ziel_mutex(const std::filesystem::path& ziel) {
  Tabelle& t = tabelle();
  std::lock_guard lock(t.mutex);
  auto& m = t.pro_ziel[ziel];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// Answers a copy, so the caller can use the name after the table lock is released.
std::optional<std::filesystem::path> vorgemerkt(const std::filesystem::path& ziel) {
  Tabelle& t = tabelle();
  std::lock_guard lock(t.mutex);
  auto it = t.unbrauchbar.find(ziel);
  if (it == t.unbrauchbar.end()) return std::nullopt;
  return it->second;
}

void vormerkung_loeschen(const std::filesystem::path& ziel) {
  Tabelle& t = tabelle();
  std::lock_guard lock(t.mutex);
  t.unbrauchbar.erase(ziel);
}

// Local time, second resolution; the 15 characters fit the 32-byte buffer.
std::string zeitstempel() {
  std::tm zeit = ortszeit(std::chrono::system_clock::now());
  char stempel[32];
  std::strftime(stempel, sizeof stempel, "%Y%m%d-%H%M%S", &zeit);
  return stempel;
}

// Copies the file `von` to the new file `nach`, flushed to the medium; a
// copy left unfinished is removed.
std::expected<void, std::error_code> kopieren(const std::filesystem::path& von, const std::filesystem::path& nach,
                                              Dateisystem& ablage) {
  // Both the source and the destination must open; `nach` is created exclusively, so a taken name
  // fails with file_exists, and the caller moves on to the next name.
  auto quelle = ablage.lesen_oeffnen(von);
  if (!quelle) return std::unexpected(quelle.error());
  auto datei = ablage.schreiben_oeffnen(nach, Anlegen::Exklusiv);
  if (!datei) return std::unexpected(datei.error());
  auto alles = [&]() -> std::expected<void, std::error_code> {
    // Copies in 1 MiB chunks until a read answers 0 bytes.
    std::vector<std::byte> puffer(1 << 20);
    for (;;) {
      auto n = (*quelle)->lesen(puffer);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      if (auto ok = (*datei)->schreiben(std::span(puffer).first(*n)); !ok) return ok;
    }
    return (*datei)->abschliessen();
  };
  auto ok = alles();
  // The file is closed before any removal, and also on success.
  datei->reset();
  // A removal that fails is ignored; the copy's own error is the one answered.
  if (!ok) (void)ablage.entfernen(nach);
  return ok;
}

// Keeps the file at `ziel` under `basis` (or `basis`-2 … when that is taken)
// as well, never replacing anything: a second name, else a copy. Answers the
// name it is kept as (empty when there is no file); `sagen`: one line to the
// diagnostics says so.
std::expected<std::filesystem::path, std::string> original_sichern(const std::filesystem::path& ziel,
                                                                   const std::string& basis, Dateisystem& ablage,
                                                                   bool sagen = true) {
  // An empty path means there was nothing to keep; original_jetzt_behalten then answers the
  // planned name.
  if (!ablage.existiert(ziel)) return std::filesystem::path();
  // Tries `basis`, then `basis`-2 up to `basis`-100.
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path neben = n == 1 ? basis : basis + "-" + std::to_string(n);
    auto ok = ablage.verknuepfen(ziel, neben);
    // Any link error other than a taken name falls back to a full copy; a copy also fails with
    // file_exists on a taken name, so either way the loop moves to the next name.
    if (!ok && ok.error() != std::errc::file_exists) ok = kopieren(ziel, neben, ablage);
    if (ok) {
      // The folder is flushed so that the new name itself survives a power cut.
      if (auto gesichert = ablage.ordner_sichern(ordner_von(neben)); !gesichert)
        return std::unexpected(pfad_fehler(ordner_von(neben), gesichert.error()));
      if (sagen) melden(pfad_text(ziel) + " was read only in part at start; its original was kept as " + pfad_text(neben));
      return neben;
    }
    // Only a taken name leads to another try; any other error stops here.
    if (ok.error() != std::errc::file_exists) return std::unexpected(pfad_fehler(neben, ok.error()));
  }
  return std::unexpected(pfad_fehler(ziel, "no free name to keep the original"));
}

// Keeps the original of `ziel` when it is to be kept; the caller holds the target's lock.
std::expected<void, std::string> original_sichern_gesperrt(const std::filesystem::path& ziel, Dateisystem& ablage) {
  std::optional<std::filesystem::path> name;
  {
    Tabelle& t = tabelle();
    std::lock_guard lock(t.mutex);
    // The name is copied out so the slow keep runs without the table lock.
    if (auto it = t.original.find(ziel); it != t.original.end()) name = it->second;
  }
  // Nothing was asked for, or it was already kept.
  if (!name) return {};
  if (auto ok = original_sichern(ziel, name->native(), ablage); !ok) return std::unexpected(ok.error());
  Tabelle& t = tabelle();
  std::lock_guard lock(t.mutex);
  // Erased only after success: a keep that fails stays asked for, and the save that called this
  // fails before it writes anything.
  t.original.erase(ziel);
  return {};
}

// Moves the unusable file at `ziel` to `basis` (or `basis`-2 … when that is
// taken), never replacing anything.
std::expected<void, std::string> beiseite_legen(const std::filesystem::path& ziel, const std::string& basis,
                                                Dateisystem& ablage) {
  // A file already gone needs no moving; the mark is then cleared all the same.
  if (!ablage.existiert(ziel)) return {};
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path neben = n == 1 ? basis : basis + "-" + std::to_string(n);
    // A rename that refuses to replace, so an earlier kept file is never overwritten; file_exists
    // moves on to the next suffix.
    auto verschoben = ablage.umbenennen_ohne_ersetzen(ziel, neben);
    if (verschoben) {
      melden(pfad_text(ziel) + " could not be read at start; it was kept as " + pfad_text(neben));
      return {};
    }
    if (verschoben.error() != std::errc::file_exists) return std::unexpected(pfad_fehler(ziel, verschoben.error()));
  }
  return std::unexpected(pfad_fehler(ziel, "no free name to keep the unreadable file"));
}

// Writes `text` to a fresh temporary file beside `ziel`, created exclusively
// under a random name, and gives its path. Another process saving the same
// store at the same moment has a file of its own, so neither save can fail
// on or tear the other's.
using TempSchreiber = std::function<std::expected<void, std::error_code>(const std::filesystem::path&)>;

std::expected<std::filesystem::path, std::string> temp_schreiben(const std::filesystem::path& ziel,
                                                                 const TempSchreiber& schreiben) {
  // Up to 8 names, each 6 random bytes as 12 hex digits; for "log.json" a name looks like
  // "log.json.tmp.0123456789ab".
  for (int versuch = 0; versuch < 8; ++versuch) {
    auto zufall = system_zufall().bytes(6);
    if (!zufall) return std::unexpected(zufall.error());
    std::string name = tmp_pfad(ziel).native() + ".";
    for (auto b : *zufall) name += fmt::format("{:02x}", b);
    std::filesystem::path tmp = name;
    auto ok = schreiben(tmp);
    if (ok) return tmp;
    // Only a taken name leads to another try; any other write error is final.
    if (ok.error() != std::errc::file_exists) return std::unexpected(pfad_fehler(tmp, ok.error()));
  }
  return std::unexpected(pfad_fehler(tmp_pfad(ziel), "no free name for the temporary file"));
}

// Writes the text `stueck` makes into a new file at `tmp`, flushed to the
// medium; a failed file is removed.
std::expected<void, std::error_code> stueckweise_schreiben(const std::filesystem::path& tmp,
                                                           const std::function<bool(std::string&)>& stueck,
                                                           Dateisystem& ablage) {
  auto datei = ablage.schreiben_oeffnen(tmp, Anlegen::Exklusiv);
  if (!datei) return std::unexpected(datei.error());
  constexpr std::size_t puffer_groesse = 1 << 20;
  std::string puffer;
  // The 64 KiB above 1 MiB leaves room for the piece that carries the buffer past the threshold.
  puffer.reserve(puffer_groesse + (64 << 10));
  auto alles = [&]() -> std::expected<void, std::error_code> {
    for (bool weiter = true; weiter;) {
      weiter = stueck(puffer);
      // Pieces gather until the buffer reaches 1 MiB; once `stueck` answers false, whatever is
      // left is written, even if it is small or empty.
      if (puffer.size() < puffer_groesse && weiter) continue;
      if (auto ok = (*datei)->schreiben(std::as_bytes(std::span(puffer))); !ok) return ok;
      puffer.clear();
    }
    auto ok = (*datei)->abschliessen();
    // Closed before the folder flush; on failure the file may already be closed, and a second
    // reset does nothing.
    datei->reset();
    if (!ok) return ok;
    // The folder flush makes the temporary name durable before it is renamed over the target.
    return ablage.ordner_sichern(ordner_von(tmp));
  };
  auto ok = alles();
  if (!ok) {
    // Closed before removal, so a write error never leaves a half file behind.
    datei->reset();
    (void)ablage.entfernen(tmp);
  }
  return ok;
}

}  // namespace

// "config.json" gives "config.json.tmp", "registry" gives "registry.json.tmp", ".hidden" gives
// ".hidden.json.tmp", and "a.b.c" gives "a.b.json.tmp".
std::filesystem::path tmp_pfad(const std::filesystem::path& ziel) {
  std::string name = ziel.filename().native();
  std::size_t punkt = name.rfind('.');
  if (punkt == std::string::npos || punkt == 0) name += ".json.tmp";
  else name = name.substr(0, punkt + 1) + "json.tmp";
  return ziel.parent_path() / name;
}

void store_reste_entfernen(const std::vector<std::filesystem::path>& ziele, Dateisystem& ablage) {
  // Folder → the beginnings of its stores' temporary file names.
  std::map<std::filesystem::path, std::vector<std::string>> anfaenge;
  // The trailing "." means only the random-suffixed files match, never "log.json.tmp" itself.
  for (const auto& ziel : ziele) anfaenge[ordner_von(ziel)].push_back(tmp_pfad(ziel).filename().string() + ".");
  for (const auto& [ordner, liste] : anfaenge) {
    auto eintraege = ablage.eintraege(ordner);
    // A folder that can't be listed is skipped without a report.
    if (!eintraege) continue;
    for (const auto& e : *eintraege) {
      // A file is removed when its name is strictly longer than one of the stems and starts with
      // it, or when ist_neu_temp_name accepts it.
      if (e.art != std::filesystem::file_type::regular) continue;
      // The temporary file's own temporary file, before its name was given.
      if (std::ranges::none_of(liste, [&](const std::string& a) { return e.name.size() > a.size() && e.name.starts_with(a); }) &&
          !ist_neu_temp_name(e.name))
        continue;
      // A file that can't be removed is reported, and the sweep goes on.
      if (auto ok = ablage.entfernen(ordner / e.name); !ok) melden(pfad_fehler(ordner / e.name, ok.error()));
    }
  }
}

std::filesystem::path unbrauchbar_vormerken(const std::filesystem::path& ziel) {
  std::filesystem::path beiseite = ziel.native() + ".unreadable-" + zeitstempel();
  Tabelle& t = tabelle();
  std::lock_guard lock(t.mutex);
  // try_emplace keeps the first mark, so a second call answers the first call's name with its
  // earlier time.
  return t.unbrauchbar.try_emplace(ziel, beiseite).first->second;
}

std::filesystem::path original_vormerken(const std::filesystem::path& ziel) {
  std::filesystem::path name = ziel.native() + ".original-" + zeitstempel();
  Tabelle& t = tabelle();
  std::lock_guard lock(t.mutex);
  // As with unusable files, the first name asked for wins over any later call.
  return t.original.try_emplace(ziel, name).first->second;
}

std::expected<void, std::string> original_behalten(const std::filesystem::path& ziel, Dateisystem& ablage) {
  // The target lock first, so no save of this target runs while the original is kept.
  std::lock_guard lock(ziel_mutex(ziel));
  return original_sichern_gesperrt(ziel, ablage);
}

std::expected<std::filesystem::path, std::string> original_jetzt_behalten(const std::filesystem::path& ziel,
                                                                          Dateisystem& ablage) {
  // Marked before the target lock is taken. A save that gets in between keeps the file and erases
  // the mark, which the check below then sees.
  const std::filesystem::path name = original_vormerken(ziel);
  std::lock_guard lock(ziel_mutex(ziel));
  {
    Tabelle& t = tabelle();
    std::lock_guard tabelle_lock(t.mutex);
    if (!t.original.contains(ziel)) return name;  // kept meanwhile
  }
  // The caller's line names it.
  auto gesichert = original_sichern(ziel, name.native(), ablage, false);
  if (!gesichert) return std::unexpected(gesichert.error());
  Tabelle& t = tabelle();
  std::lock_guard tabelle_lock(t.mutex);
  t.original.erase(ziel);
  // An empty answer means no file was there, so the planned name stands; otherwise the real name,
  // which may carry "-2" or a later suffix.
  return gesichert->empty() ? name : *gesichert;
}

std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel, std::string_view text,
                                                 Dateisystem& ablage) {
  // One piece that is the whole text.
  return store_speichern(ziel, std::span<const std::string_view>(&text, 1), ablage);
}

namespace {

std::expected<void, std::string> speichern_mit(const std::filesystem::path& ziel, const TempSchreiber& schreiben,
                                               Dateisystem& ablage,
                                               const std::function<std::expected<void, std::string>()>& vor_ersetzen = {}) {
  // Held across every step, so two saves of one target never interleave within this process.
  std::lock_guard lock(ziel_mutex(ziel));
  auto schritte = [&]() -> std::expected<void, std::string> {
    if (auto beiseite = vorgemerkt(ziel)) {
      // The move must succeed before anything is written. On failure the mark stays and the save
      // ends with the target untouched.
      if (auto ok = beiseite_legen(ziel, beiseite->native(), ablage); !ok) return ok;
      vormerkung_loeschen(ziel);
    }
    if (auto ok = original_sichern_gesperrt(ziel, ablage); !ok) return ok;
    // From here on, every failure removes the temporary file, except that a failed folder flush
    // leaves the target already replaced.
    auto tmp = temp_schreiben(ziel, schreiben);
    if (!tmp) return std::unexpected(tmp.error());
    // Called only once the new text is whole on the medium. Its error removes the temporary file
    // and leaves the previous target in place.
    if (vor_ersetzen)
      if (auto ok = vor_ersetzen(); !ok) {
        (void)ablage.entfernen(*tmp);
        return ok;
      }
    if (auto ok = ablage.ersetzen(*tmp, ziel); !ok) {
      (void)ablage.entfernen(*tmp);
      return std::unexpected(pfad_fehler(ziel, ok.error()));
    }
    std::filesystem::path ordner = ordner_von(ziel);
    // The new file is already in place here, yet a failed flush is still answered as a failed
    // save.
    if (auto ok = ablage.ordner_sichern(ordner); !ok) return std::unexpected(pfad_fehler(ordner, ok.error()));
    return {};
  };
  auto ergebnis = schritte();
  // One line per failed save, naming only the file, not its folder.
  if (!ergebnis) melden("could not save " + pfad_text(ziel.filename()) + ": " + ergebnis.error());
  return ergebnis;
}

}  // namespace

std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel,
                                                 std::span<const std::string_view> stuecke, Dateisystem& ablage) {
  // The pieces are written through the file system's own piecewise writer, straight into the
  // temporary file.
  return speichern_mit(
      ziel, [&](const std::filesystem::path& tmp) { return ablage.neu_schreiben_stueckweise(tmp, stuecke); }, ablage);
}

std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel,
                                                 const std::function<bool(std::string&)>& stueck,
                                                 Dateisystem& ablage) {
  // An empty function, which speichern_mit skips.
  return store_speichern(ziel, stueck, {}, ablage);
}

std::expected<void, std::string> store_speichern(const std::filesystem::path& ziel,
                                                 const std::function<bool(std::string&)>& stueck,
                                                 const std::function<std::expected<void, std::string>()>& vor_ersetzen,
                                                 Dateisystem& ablage) {
  return speichern_mit(
      ziel, [&](const std::filesystem::path& tmp) { return stueckweise_schreiben(tmp, stueck, ablage); }, ablage,
      vor_ersetzen);
}

std::expected<std::optional<std::string>, std::string> store_lesen(const std::filesystem::path& ziel,
                                                                   Dateisystem& ablage) {
  // A missing file is not an error: it answers an empty optional. Any other read error carries the
  // path.
  auto text = ablage.lesen(ziel);
  if (text) return std::optional<std::string>{std::move(*text)};
  if (text.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
  return std::unexpected(pfad_fehler(ziel, text.error()));
}

}  // namespace ovrel
