// Files as the copy engine, the read-back and the fingerprint need them: plain
// reads, reads past the system's file cache, exclusive creation of new copies
// with a flush to the medium, folder creation and free space.
//
// The interface exists so tests can put a faulty medium in front of the real
// one (a write that fails at block k, a read error, a full disk). Every call
// of `Dateisystem` is thread-safe; an open file belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

namespace ovrel {

// Reading alignment of files opened with `direkt_oeffnen`.
inline constexpr std::size_t direkt_ausrichtung = 4096;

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
};

class SchreibDatei {
 public:
  // Destroying an unfinished file closes it without flushing.
  virtual ~SchreibDatei() = default;
  // Writes all of `daten`, continuing partial writes.
  virtual std::expected<void, std::error_code> schreiben(std::span<const std::byte> daten) = 0;
  // Writes the file's data through to the medium, then closes it; both checked.
  virtual std::expected<void, std::error_code> abschliessen() = 0;
};

enum class Anlegen {
  Exklusiv,  // a new file; an existing name (or a link) is an error
  Kuerzen,   // create, or truncate an existing regular file; links are not followed
};

struct Platz {
  std::uint64_t frei = 0;   // bytes available to this process
  std::uint64_t block = 1;  // allocation unit of the file system
};

class Dateisystem {
 public:
  virtual ~Dateisystem() = default;
  virtual std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(
      const std::filesystem::path& pfad) = 0;
  // Opens for reads that come from the medium, not from the file cache. Reads
  // need a buffer aligned to `direkt_ausrichtung` whose size is a multiple of it.
  virtual std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(
      const std::filesystem::path& pfad) = 0;
  virtual std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(
      const std::filesystem::path& pfad, Anlegen art) = 0;
  // Creates the folder and every missing folder above it.
  virtual std::expected<void, std::error_code> ordner_anlegen(const std::filesystem::path& pfad) = 0;
  // Free space of the file system holding `pfad`, or nothing when it can't tell.
  virtual std::optional<Platz> platz(const std::filesystem::path& pfad) = 0;
};

// The machine's real file system. Lives for the whole process.
Dateisystem& system_dateisystem();

}  // namespace ovrel
