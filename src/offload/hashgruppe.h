// The digests of a stream of files computed side by side: one thread for
// XXH3-64 and one for each chosen algorithm, all fed the same shared blocks,
// so a file costs the time of its slowest digest rather than their sum. The
// threads live as long as the group and take one file after the other.
//
// One feeding thread: `fuettern` and `abschliessen` are called from one
// thread at a time. The `Fertig` callback runs on one of the digest threads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "offload/blockvorrat.h"
#include "offload/datei_pruefsummen.h"
#include "offload/pruefsumme.h"

namespace ovrel {

class Hashgruppe {
 public:
  // The file's digests, or nothing when a digest thread failed on it.
  using Fertig = std::function<void(std::optional<Pruefergebnis>)>;

  // Starts the threads; throws std::system_error when one can't be started.
  explicit Hashgruppe(std::span<const Pruefsumme> algorithmen);
  ~Hashgruppe();
  Hashgruppe(const Hashgruppe&) = delete;
  Hashgruppe& operator=(const Hashgruppe&) = delete;

  // The next block of the current file; waits while a digest thread is
  // several blocks behind.
  void fuettern(const GeteilterBlock& block);
  // Ends the current file; `fertig` gets its digests once every thread has
  // them. The next `fuettern` starts a new file.
  void abschliessen(Fertig fertig);

  struct Strang;
  struct Sammlung;

 private:
  std::vector<std::unique_ptr<Strang>> straenge_;
};

}  // namespace ovrel
