// Reading the files of a card past the file cache with several requests in
// flight: a card reader on a fast bus (CFexpress, NVMe, a RAID) only reaches
// its speed when it is asked for more than one block at a time. Files are
// put on in the order they will be read; `tiefe` reader threads read their
// blocks ahead, across files (the next files' reads start while the current
// one's tail is read) and within a large file, each request sized to what is
// left of its file, each thread on a handle of its own. `lesen` hands the
// blocks of the oldest file on in order. A request that fails or comes back
// short leaves the rest of that file to the caller's handle, which repeats
// it in order and reports it as any read, and a file longer than it was put
// on is read on there to its end.
//
// Buffers are taken from the pool in the order of the requests, so the block
// the caller waits for always has one. `vormerken` and `lesen` belong to one
// thread; the destructor drops what was read ahead and waits for its threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "offload/blockvorrat.h"
#include "platform/dateien.h"

namespace ovrel {

// Requests in flight across the files of a card. A fixed small depth: with
// the buffers on huge pages, the sources measured (a virtual disk, 3 x 512
// MiB read past the cache) gained nothing from a depth of 8 over 4, and 4
// over 1 or 2 was within the run-to-run spread; a deeper queue would only
// take buffers from the writers.
inline constexpr std::size_t lesetiefe = 4;

class Vorleser {
 public:
  // `vorrat` serves the requests read ahead and must hold more than `tiefe`
  // buffers; `ersatz` (one buffer will do) serves the caller's own reads.
  // Throws std::system_error when a thread can't be started.
  Vorleser(Dateisystem& fs, std::shared_ptr<Blockvorrat> vorrat, std::shared_ptr<Blockvorrat> ersatz,
           std::size_t tiefe = lesetiefe);
  ~Vorleser();
  Vorleser(const Vorleser&) = delete;
  Vorleser& operator=(const Vorleser&) = delete;

  // Puts `pfad` behind the files put on so far; `groesse` is its size as
  // last seen. Its reads may start at once.
  void vormerken(const std::filesystem::path& pfad, std::uint64_t groesse);

  // Opens the file being read for the caller's own reads.
  using Oeffnen = std::function<std::expected<std::unique_ptr<LeseDatei>, std::error_code>()>;

  // The file as the handles `lesen` read it through found it.
  struct Geoeffnet {
    // The handle that read the file's end, still open, so that a look at
    // the path names the file it read also where inode numbers last only
    // while a file is open; with its status as it was opened.
    std::unique_ptr<LeseDatei> datei;
    std::optional<Dateistatus> status;
    bool uneins = false;  // two handles found other sizes or times
  };

  // Reads `pfad` to its end and hands each block, in order, to `weiter`,
  // which returns false to stop. `pfad` is normally the oldest file put on:
  // what the threads read of it ahead is handed on as it is, and the file is
  // opened with `oeffnen` (past the cache, at its start) only where one of
  // their reads failed or came back short, or the file grew past the size it
  // was put on with; there it is read on in order. Any other `pfad` is read
  // through `oeffnen` alone, and everything put on is dropped. Gives the
  // first read error; `geoeffnet` says what the handles read from found
  // and holds the last one open for the caller.
  std::expected<void, std::error_code> lesen(const std::filesystem::path& pfad, const Oeffnen& oeffnen,
                                             const std::function<bool(std::shared_ptr<Block>)>& weiter,
                                             Geoeffnet& geoeffnet);

  // Drops what was read ahead of `pfad` when it is the oldest file put on:
  // it won't be read.
  void auslassen(const std::filesystem::path& pfad);

  struct Datei;
  struct Anfrage;

 private:
  void arbeiten();
  // The next request to read, or null; under `mutex_`.
  std::shared_ptr<Anfrage> naechste_anfrage();
  void verwerfen(Datei& d);  // under `mutex_`

  Dateisystem& fs_;
  std::shared_ptr<Blockvorrat> vorrat_;
  std::shared_ptr<Blockvorrat> ersatz_;
  std::mutex planen_;  // taken while a thread waits for a buffer and its request
  std::mutex mutex_;
  std::condition_variable arbeit_da_;
  std::condition_variable gelesen_;
  std::deque<std::shared_ptr<Datei>> dateien_;
  bool ende_ = false;
  std::uint64_t naechste_nr_ = 0;
  std::vector<std::thread> threads_;
};

// Reads `datei` (opened past the cache, at its start) from `offset` to its
// end, expected after `rest` more bytes, handing each block to `weiter`.
std::expected<void, std::error_code> der_reihe_nach_lesen(LeseDatei& datei, std::uint64_t offset,
                                                         std::uint64_t rest, Blockvorrat& vorrat,
                                                         const std::function<bool(std::shared_ptr<Block>)>& weiter);

}  // namespace ovrel
