// Every file access of the program goes through `Dateisystem`: what an entry
// is (status), a folder's entries, whole-file reads, durable writes (plain,
// exclusive, or through a temporary file and a rename), renames that never
// replace, folder creation, free space, and the open files of the copy
// engine, the read-back and the fingerprint (reads past the file cache,
// exclusive creation of new copies with a flush to the medium).
//
// It is one interface so that one wrapper can put a faulty medium in front of
// the real one for every part at once: a write that fails at block k, a read
// error, a full disk, a folder that can't be listed. Errors are the system's
// error code alone; callers turn it into their text with pfad_fehler(). Every
// call of `Dateisystem` is thread-safe; an open file belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ovrel {

// Reading alignment of files opened with `direkt_oeffnen`.
inline constexpr std::size_t direkt_ausrichtung = 4096;

// What an entry is, as it is itself (links not followed).
struct Dateistatus {
  std::filesystem::file_type art = std::filesystem::file_type::none;
  std::uint64_t groesse = 0;                   // bytes of a regular file
  std::filesystem::file_time_type geaendert{};  // last write
  std::uint64_t geraet = 0;  // the file system holding it (st_dev)
  std::uint64_t inode = 0;   // the file within it; with `geraet` one file, whatever its names
  // Last change of the file or its status (st_ctime): set by the system on
  // every write and every change of times, never to a value given.
  std::filesystem::file_time_type status_geaendert{};
};

class LeseDatei {
 public:
  virtual ~LeseDatei() = default;
  // Reads up to `puffer.size()` bytes at the current position; 0 at the end.
  // A read the system reports as interrupted is repeated.
  virtual std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> puffer) = 0;
  // Moves the position to `offset` bytes from the start.
  virtual std::expected<void, std::error_code> springen(std::uint64_t offset) = 0;
  // The open file's size from its metadata.
  virtual std::expected<std::uint64_t, std::error_code> groesse() = 0;
  // The open file's status. While it is held open its device and inode name
  // this very file on every file system, also where a path's inode number
  // may change from one look to the next (see `Dateisystem::inodes_bleiben`).
  // A file that can't tell gives std::errc::function_not_supported.
  virtual std::expected<Dateistatus, std::error_code> status() {
    return std::unexpected(std::make_error_code(std::errc::function_not_supported));
  }
  // True only for a file whose reads come from its medium, past every cache
  // (opened with `direkt_oeffnen` where the medium can be reached so). A
  // file that doesn't say so is taken as read from a cache: a read-back of it
  // is never called verified on the medium.
  virtual bool vom_medium() const { return false; }
  // Before reading on from the medium, in a file opened with `direkt_oeffnen`:
  // makes sure that what was flushed to the file before is read from the
  // medium, not from a cache between (on a drive whose file system runs
  // through FUSE, the device's cache, which its driver writes through). With
  // `sichern`, for a file this program didn't flush itself (a copy left by an
  // earlier run), writes it through to the medium first. False when that
  // can't be made sure: what is read next may come from a cache. A file that
  // doesn't provide this step can't make sure of it.
  virtual bool zum_medium(bool sichern) {
    (void)sichern;
    return false;
  }
  // The reads to come are few and far apart: the system reads nothing ahead
  // of them into its file cache.
  virtual void verstreut_lesen() {}
};

class SchreibDatei {
 public:
  // Destroying an unfinished file closes it without flushing.
  virtual ~SchreibDatei() = default;
  // Writes all of `daten`, continuing partial writes.
  virtual std::expected<void, std::error_code> schreiben(std::span<const std::byte> daten) = 0;
  // Writes the file's data through to the medium, then closes it; both checked.
  virtual std::expected<void, std::error_code> abschliessen() = 0;
  // Writes the bytes [von, von + laenge), already written, through to the
  // medium (on some file systems the whole file) and drops them from the file
  // cache, so that a read past the cache finds them on the medium. The one
  // call that may run on another thread while the owner writes on; never
  // after `abschliessen`.
  virtual std::expected<void, std::error_code> bereich_sichern(std::uint64_t von, std::uint64_t laenge) = 0;
  // Starts writing what was written so far to the medium without waiting
  // for it, so that the flush finds less to do; its errors show there.
  virtual void anstossen() {}
};

// A mark that a file is in use, held for as long as the value lives and let
// go by the system when the process ends, however it ends: see
// `Dateisystem::belegen`.
class Belegung {
 public:
  virtual ~Belegung() = default;
};

enum class Anlegen {
  Exklusiv,  // a new file; an existing name (or a link) is an error
  Kuerzen,   // create, or truncate an existing regular file; links are not followed
};

struct Speicherplatz {
  std::uint64_t frei = 0;    // bytes available to this process
  std::uint64_t block = 1;   // allocation unit of the file system
  std::uint64_t gesamt = 0;  // bytes the file system holds in all (0: not known)
};

// One entry of a folder: its name and what it is (links not followed), and
// its inode number as the listing gives it (0 when not known; within the
// folder's file system, as Dateistatus::inode).
struct Ordnereintrag {
  std::string name;
  std::filesystem::file_type art = std::filesystem::file_type::unknown;
  std::uint64_t inode = 0;
};

class Dateisystem {
 public:
  virtual ~Dateisystem() = default;

  // --- What is there
  // Status of the entry itself; a missing entry is std::errc::no_such_file_or_directory.
  virtual std::expected<Dateistatus, std::error_code> status(const std::filesystem::path& pfad) = 0;
  // Status of what `pfad` leads to, links followed.
  virtual std::expected<Dateistatus, std::error_code> ziel_status(const std::filesystem::path& pfad) = 0;
  // Whether anything exists at `pfad` (a dangling link counts).
  virtual bool existiert(const std::filesystem::path& pfad) = 0;
  // The folder's entries in the order the file system gives them, "." and ".." left out.
  virtual std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(
      const std::filesystem::path& ordner) = 0;
  // `pfad` with every link resolved and "." and ".." gone; it must exist.
  virtual std::expected<std::filesystem::path, std::error_code> kanonisch(const std::filesystem::path& pfad) = 0;
  // Free space of the file system holding `pfad`, or nothing when it can't tell.
  virtual std::optional<Speicherplatz> platz(const std::filesystem::path& pfad) = 0;
  // Whether the file system holding `pfad` keeps a file's inode number for
  // as long as the file lives (ext4, XFS, Btrfs, tmpfs …). FAT, exFAT, FUSE
  // and network file systems number a file anew whenever the kernel reloads
  // it, so there the number names a file only while it is held open. False
  // when it can't tell.
  virtual bool inodes_bleiben(const std::filesystem::path& pfad) {
    (void)pfad;
    return false;
  }
  // The type of the file system holding the existing `pfad` as its medium
  // holds it ("ext4", "vfat", "exfat", "ntfs" …), also where a FUSE driver
  // serves it; empty when it can't tell.
  virtual std::string dateisystem_art(const std::filesystem::path& pfad) {
    (void)pfad;
    return {};
  }
  // Whether this process may make files in the existing folder `ordner`, as
  // the system tells it without anything being written: a folder on a
  // read-only mount is std::errc::read_only_file_system, one without the
  // rights std::errc::permission_denied. The default can't tell and says yes.
  virtual std::expected<void, std::error_code> schreiben_erlaubt(const std::filesystem::path& ordner) {
    (void)ordner;
    return {};
  }

  // --- Open files
  virtual std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(
      const std::filesystem::path& pfad) = 0;
  // Opens for reads that come from the medium, not from the file cache. Reads
  // need a buffer aligned to `direkt_ausrichtung` whose size is a multiple of it.
  virtual std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(
      const std::filesystem::path& pfad) = 0;
  virtual std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(
      const std::filesystem::path& pfad, Anlegen art) = 0;

  // --- Whole small files
  // The whole content as bytes; a missing file is std::errc::no_such_file_or_directory.
  virtual std::expected<std::string, std::error_code> lesen(const std::filesystem::path& pfad) = 0;
  // The whole content of `pfad` when it is itself a regular file of at most
  // `grenze` bytes, for files that come from outside. A link is not followed
  // (std::errc::too_many_symbolic_link_levels), anything but a regular file is
  // refused without waiting on it (std::errc::invalid_argument), and a larger
  // file is std::errc::file_too_large.
  virtual std::expected<std::string, std::error_code> fremd_lesen(const std::filesystem::path& pfad,
                                                                  std::uint64_t grenze) = 0;
  // Creates or truncates `pfad`, writes `bytes` whole, flushes them to the medium, closes it.
  virtual std::expected<void, std::error_code> schreiben(const std::filesystem::path& pfad,
                                                         std::string_view bytes) = 0;
  // Creates `pfad`, which must not exist yet (else std::errc::file_exists and
  // nothing is touched), so that a crash leaves either the whole file or none:
  // `bytes` go to a temporary file beside it (`ist_neu_temp_name`), which is
  // flushed to the medium and then given the name without replacing anything
  // (`umbenennen_ohne_ersetzen`), and the folder is flushed. The temporary
  // file is removed when a step fails. Made of this interface's own calls, so
  // a wrapper sees (and can fault) every step.
  virtual std::expected<void, std::error_code> neu_schreiben(const std::filesystem::path& pfad,
                                                             std::string_view bytes);
  // The same with the bytes in pieces, written one after the other, so that a
  // large file never stands whole in memory. A single piece goes through
  // `neu_schreiben` (a wrapper that changes it sees it so).
  virtual std::expected<void, std::error_code> neu_schreiben_stueckweise(const std::filesystem::path& pfad,
                                                                         std::span<const std::string_view> stuecke);

  // --- Folders, names
  // Creates `ordner` and any missing parents; an existing folder is success.
  virtual std::expected<void, std::error_code> ordner_anlegen(const std::filesystem::path& ordner) = 0;
  // Creates the single folder `ordner` (its parent must exist); anything
  // already there of that name is std::errc::file_exists and is not touched.
  virtual std::expected<void, std::error_code> ordner_neu_anlegen(const std::filesystem::path& ordner) = 0;
  // Creates the single folder `ordner` with mode 0700 (its parent must exist);
  // an existing folder loses any rights of group and others and is success,
  // anything else of that name is ENOTDIR.
  virtual std::expected<void, std::error_code> privaten_ordner_anlegen(const std::filesystem::path& ordner) = 0;
  // Renames `von` to `nach`, replacing `nach` if it exists.
  virtual std::expected<void, std::error_code> ersetzen(const std::filesystem::path& von,
                                                        const std::filesystem::path& nach) = 0;
  // Renames `von` to `nach` unless `nach` exists: then std::errc::file_exists and nothing is touched.
  virtual std::expected<void, std::error_code> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                                        const std::filesystem::path& nach) = 0;
  // Flushes the folder's entries (a rename inside it) to the medium. A file
  // system that can't flush a folder counts as done.
  virtual std::expected<void, std::error_code> ordner_sichern(const std::filesystem::path& ordner) = 0;
  // Removes the file `pfad`.
  virtual std::expected<void, std::error_code> entfernen(const std::filesystem::path& pfad) = 0;
  // Marks the regular file `pfad` as in use, by this process, for as long as
  // the result lives, so that `unbelegt_entfernen` in any process leaves it.
  // Fails with std::errc::resource_unavailable_try_again while another
  // holds the mark, and with std::errc::no_such_file_or_directory when the
  // name no longer leads to the file that was marked (it was removed
  // meanwhile). Links are not followed.
  virtual std::expected<std::unique_ptr<Belegung>, std::error_code> belegen(const std::filesystem::path& pfad) = 0;
  // Removes the regular file `pfad` unless someone marks it in use
  // (`belegen`): then false, and it stays. The mark is taken while the name
  // goes, so that no one can take it in between. Links are not followed.
  virtual std::expected<bool, std::error_code> unbelegt_entfernen(const std::filesystem::path& pfad) = 0;
  // Removes the empty folder `ordner`.
  virtual std::expected<void, std::error_code> ordner_entfernen(const std::filesystem::path& ordner) = 0;
  // Gives the file `von` the second name `nach` (a hard link; a link at `von`
  // is linked itself, not followed). An existing `nach` is std::errc::file_exists
  // and stays; a file system without hard links, or `nach` on another one,
  // fails with the system's code (EPERM, EOPNOTSUPP, EXDEV).
  virtual std::expected<void, std::error_code> verknuepfen(const std::filesystem::path& von,
                                                           const std::filesystem::path& nach) = 0;
};

// The machine's real file system. Lives for the whole process.
Dateisystem& system_dateisystem();

// True when `pfad` is a folder, links followed (as a user's folder choice is meant).
bool ist_ordner(Dateisystem& fs, const std::filesystem::path& pfad);

// Writes `bytes` to `temp` (schreiben), renames it over `ziel` and flushes the
// folder, so `ziel` always holds either the old or the new content. When the
// write or the rename fails, `temp` is removed again.
std::expected<void, std::error_code> durch_temp_ersetzen(Dateisystem& fs, const std::filesystem::path& ziel,
                                                         const std::filesystem::path& temp, std::string_view bytes);

// `pfad` made absolute, with the links of its longest existing part resolved
// (`kanonisch`) and the rest appended, "." and ".." gone.
std::filesystem::path schwach_kanonisch(Dateisystem& fs, const std::filesystem::path& pfad);

// Removes `pfad` with everything in it: a folder's entries first, then the
// folder. Links are removed, never followed. A missing `pfad` is success; an
// entry that can't be removed leaves its folder and is the first error
// returned, while the rest is still removed.
std::expected<void, std::error_code> baum_entfernen(Dateisystem& fs, const std::filesystem::path& pfad);

// Whether `name` is one of the temporary files `neu_schreiben` makes: one
// that is left beside a record was cut off by a crash and holds nothing else.
bool ist_neu_temp_name(std::string_view name);

// Removes the temporary files of `neu_schreiben` that a crash left in
// `ordner` (not below it); other entries are not touched. Best effort.
void neu_temp_reste_entfernen(Dateisystem& fs, const std::filesystem::path& ordner);

// The folder holding `datei`: "." for a bare file name.
std::filesystem::path ordner_von(const std::filesystem::path& datei);

}  // namespace ovrel
