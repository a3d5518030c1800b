// The copy of a card's files as one run of threads that lives for the card:
// the card thread takes each source's blocks once, in order (read ahead
// with several requests in flight), and hands every block, shared and never
// copied, to one writer thread per destination and to the digest threads; a
// writer hands its copy, piece by piece and once finished, to its
// destination's flush thread, which writes it through to the medium and
// hands it on to the check thread; that reads it back from there, past the
// file cache, with digest threads of its own, while the next piece is
// flushed.
// While one file's copies are flushed and read back, the card thread goes on
// with the next files.
//
// A copy left by an earlier run takes the same way without its writer: the
// source is read and hashed while the check threads read the copies back.
//
// A large copy is flushed and read back in pieces of `stueck` bytes while
// its writer goes on, so the read-back of the card's last file doesn't wait
// for the whole file: each piece is written through to the medium, dropped
// from the file cache and read back from there; the rest follows once the
// copy is complete and flushed whole. The files of the card are read ahead
// (vorleser.h) when they are put on with `vormerken`.
//
// Memory stays bounded by fixed block pools whatever the card. `kopieren`
// and `abwarten` belong to one thread (the card thread); a job's results may
// be read once it is finished. The destructor waits for every job in flight.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "offload/blockvorrat.h"
#include "offload/datei_pruefsummen.h"
#include "offload/fingerabdruck.h"
#include "offload/hashgruppe.h"
#include "offload/pruefsumme.h"
#include "offload/vorleser.h"
#include "platform/dateien.h"

namespace ovrel {

// Bytes of a large copy flushed and read back at a time.
inline constexpr std::uint64_t rueck_stueck = 64ull << 20;

struct Kopierergebnis {
  std::uint64_t xxh3 = 0;
  std::vector<Pruefwert> pruefwerte;  // in the order of the checksum list
  std::uint64_t bytes = 0;            // bytes read, hashed and written
};

// Why one file's copy failed: what failed, the path it failed on, and the
// system's reason apart from that path, so that the caller can name the file
// as its user knows it.
struct Kopierfehler {
  enum class Art {
    ordner,     // the folder of a target couldn't be made
    oeffnen,    // a target couldn't be created or opened
    schreiben,  // writing a target failed
    sichern,    // flushing a target to its medium failed
    quelle,     // the source couldn't be opened or read
    absturz,    // a writer or digest thread ended without a result; `grund` says which
  };
  Art art = Art::absturz;
  std::filesystem::path pfad;  // the target or the source; empty for `absturz`
  std::size_t ziel = 0;        // the target's destination, in destination order
  std::string grund;
  bool operator==(const Kopierfehler&) const = default;
};

// One file on its way through the run.
struct Dateiauftrag {
  std::vector<std::filesystem::path> ziele;  // in destination order
  std::filesystem::path quelle;
  bool nur_pruefen = false;  // the copies exist: read back, never written
  // Set by the card thread while it copies the file.
  std::optional<Kopierfehler> einrichtfehler;  // a target couldn't be made or opened
  std::optional<Kopierfehler> lesefehler;      // reading the source failed
  std::uint64_t gelesen = 0;                  // source bytes read
  // The source as it was read: the status of the handle that read its end
  // as it was opened (nothing when it can't tell), and what its path led to
  // once it was read, while that handle was still held open (nothing when
  // it led nowhere). Held open, the inode numbers of both name one file on any
  // file system.
  std::optional<Dateistatus> beim_oeffnen;
  bool uneins = false;  // the source's handles found it with other sizes or times
  std::optional<Dateistatus> pfad_danach;
  FingerabdruckStrom fingerabdruck;  // of the source bytes read
  // Per destination, set by its writer and check threads.
  struct Kopie {
    bool nur_pruefen = false;  // this copy exists: read back, never written
    std::optional<Kopierfehler> schreibfehler;  // writing or flushing failed
    // The read-back, when it ran; a failure holds the system's reason alone.
    std::optional<std::expected<Pruefergebnis, std::string>> rueck;
  };
  std::vector<Kopie> kopien;
  std::optional<Pruefergebnis> werte;  // the source's digests; nothing when a digest thread failed
  std::atomic<bool> abgebrochen{false};  // a copy or the source failed: no more reading, no read-back
  // Guarded by the run.
  std::size_t offen = 0;
  bool fertig = false;
};

// What the copy itself gave, in this order of precedence: a setup error,
// then the first destination (in order) whose write or flush failed, then
// the source's read error, then a failed digest thread.
std::expected<Kopierergebnis, Kopierfehler> kopie_ergebnis(const Dateiauftrag& auftrag);

class Kopierlauf {
 public:
  // Starts the threads for `ziele` destinations; throws std::system_error
  // when one can't be started. `stueck` is rounded down to whole blocks.
  // Once `halt` asks to stop, every stage lets its files go at the next
  // block: no more is read, written, flushed or read back, and the copies
  // in flight close unflushed and get no read-back result; their jobs
  // still finish.
  Kopierlauf(std::size_t ziele, std::span<const Pruefsumme> algorithmen, Dateisystem& fs,
             std::uint64_t stueck = rueck_stueck, std::stop_token halt = {});
  ~Kopierlauf();
  Kopierlauf(const Kopierlauf&) = delete;
  Kopierlauf& operator=(const Kopierlauf&) = delete;

  // Puts `quelle` (of `groesse` bytes as last seen) behind the files to be
  // copied or re-checked: its reads may start at once.
  void vormerken(const std::filesystem::path& quelle, std::uint64_t groesse);

  // Creates (or, with `fortsetzen`, truncates) every target, then opens and
  // reads the source, adding each block to `erledigt` and calling `melden`
  // after it. Returns when the source is read; flush and read-back go on.
  // A target whose `vorhanden` is set is an existing copy: it is read back
  // as with `nachpruefen` and never opened for writing.
  std::shared_ptr<Dateiauftrag> kopieren(const std::vector<std::filesystem::path>& ziele, bool fortsetzen,
                                         const std::filesystem::path& quelle, std::uint64_t& erledigt,
                                         const std::function<void()>& melden,
                                         const std::vector<bool>& vorhanden = {});

  // Opens and reads the source like `kopieren` while each destination's
  // check thread reads the existing copy in `ziele` back; nothing is written.
  // With `pruefen`, only the copies it marks are read back; the others get
  // no read-back result.
  std::shared_ptr<Dateiauftrag> nachpruefen(const std::vector<std::filesystem::path>& ziele,
                                            const std::filesystem::path& quelle, std::uint64_t& erledigt,
                                            const std::function<void()>& melden,
                                            const std::vector<bool>& pruefen = {});

  // Whether `auftrag` is finished, without waiting.
  bool fertig(const Dateiauftrag& auftrag);

  // Waits until `auftrag` is finished, calling `melden` every 200 ms.
  void abwarten(const Dateiauftrag& auftrag, const std::function<void()>& melden);

  // Bytes read back from the copies so far.
  std::uint64_t rueckgelesen() const { return rueckgelesen_.load(std::memory_order_relaxed); }

  struct Ziel;

 private:
  void teil_fertig(Dateiauftrag& auftrag);
  // Reads the source of `a` to its end or its first failure, handing each
  // block to the first `schreiber` writers and the digest threads.
  void quelle_lesen(const std::shared_ptr<Dateiauftrag>& a, std::size_t schreiber, std::uint64_t& erledigt,
                    const std::function<void()>& melden);
  // The run ends or is asked to stop: copies in flight are let go.
  bool aus() const { return ende_ || halt_.stop_requested(); }

  Dateisystem& fs_;
  std::uint64_t stueck_;
  std::stop_token halt_;
  std::shared_ptr<Blockvorrat> quellvorrat_;
  std::shared_ptr<Blockvorrat> ersatzvorrat_;
  std::shared_ptr<Blockvorrat> rueckvorrat_;
  std::unique_ptr<Hashgruppe> quellwerte_;
  std::vector<std::unique_ptr<Ziel>> ziele_;
  std::unique_ptr<Vorleser> vorleser_;
  std::atomic<std::uint64_t> rueckgelesen_{0};
  std::atomic<bool> ende_{false};
  std::mutex mutex_;
  std::condition_variable fertig_geworden_;
};

}  // namespace ovrel
