/*
 * Computes each file's digests side by side: one thread per chosen algorithm plus one for XXH3-64,
 * each reading its own bounded channel. The feeding thread sends every block to all channels, then
 * one shared Sammlung to mark the file's end. Since each channel keeps order, a thread sees all of
 * a file's blocks before its Sammlung. Each thread writes its result there under the mutex, then
 * resets for the next file.
 */
#include "offload/hashgruppe.h"

#include <mutex>
#include <variant>

#include "base/kanal.h"
#include "offload/hasher.h"

namespace ovrel {

// What every thread adds to for one file.
struct Hashgruppe::Sammlung {
  std::mutex mutex;
  Pruefergebnis ergebnis;
  // Threads yet to report; the one that brings it to zero calls `fertig`, so it runs once per
  // file.
  std::size_t offen;
  bool gescheitert = false;
  Fertig fertig;
};

namespace {

using Nachricht = std::variant<GeteilterBlock, std::shared_ptr<Hashgruppe::Sammlung>>;
// A full channel blocks `senden`, so the feeder waits once a thread is this many messages behind.
constexpr std::size_t kanal_plaetze = 8;

}  // namespace

// One digest thread: XXH3-64 when it has no algorithm, else that algorithm.
struct Hashgruppe::Strang {
  Kanal<Nachricht> kanal{kanal_plaetze};
  std::optional<Pruefsumme> algorithmus;
  std::size_t stelle = 0;  // its place in the result list
  std::thread thread;

  void laufen() {
    std::optional<Xxh3Strom> xxh3;
    HasherSatz satz;
    std::uint64_t bytes = 0;
    bool gescheitert = false;
    // Runs again after every file; a failure marks only that file as failed, and the thread goes
    // on.
    auto neu = [&] {
      try {
        if (algorithmus) satz = hasher_anlegen(std::span(&*algorithmus, 1));
        else xxh3.emplace();
        bytes = 0;
        gescheitert = false;
      } catch (...) {
        gescheitert = true;
      }
    };
    neu();
    while (auto n = kanal.empfangen()) {
      if (auto* block = std::get_if<GeteilterBlock>(&*n)) {
        // A failed thread still drains the blocks and reports at the Sammlung, or `offen` would
        // never reach zero.
        if (gescheitert) continue;
        try {
          if (algorithmus) hasher_fuettern(satz, (*block)->daten());
          else xxh3->fuettern((*block)->daten());
          bytes += (*block)->laenge;
        } catch (...) {
          gescheitert = true;
        }
        continue;
      }
      auto& sammlung = std::get<std::shared_ptr<Sammlung>>(*n);
      std::optional<Pruefwert> wert;
      std::uint64_t xxh3_wert = 0;
      try {
        if (!gescheitert && algorithmus) wert = std::move(hasher_abschliessen(std::move(satz)).at(0));
        else if (!gescheitert) xxh3_wert = xxh3->wert();
      } catch (...) {
        gescheitert = true;
      }
      bool letzter = false;
      {
        std::lock_guard lock(sammlung->mutex);
        if (gescheitert) sammlung->gescheitert = true;
        else if (wert) sammlung->ergebnis.pruefwerte[stelle] = std::move(*wert);
        else {
          sammlung->ergebnis.xxh3 = xxh3_wert;
          sammlung->ergebnis.bytes = bytes;
        }
        letzter = --sammlung->offen == 0;
      }
      if (letzter) {
        try {
          // An exception from the callback is swallowed so the thread keeps serving later files.
          sammlung->fertig(sammlung->gescheitert ? std::nullopt : std::optional(std::move(sammlung->ergebnis)));
        } catch (...) {
        }
      }
      neu();
    }
  }
};

Hashgruppe::Hashgruppe(std::span<const Pruefsumme> algorithmen) {
  // The first thread has no algorithm and computes XXH3-64; with two algorithms there are three
  // threads, at `stelle` 0 and 1.
  straenge_.push_back(std::make_unique<Strang>());
  for (std::size_t i = 0; i < algorithmen.size(); ++i) {
    auto& s = *straenge_.emplace_back(std::make_unique<Strang>());
    s.algorithmus = algorithmen[i];
    s.stelle = i;
  }
  try {
    for (auto& s : straenge_) s->thread = std::thread([p = s.get()] { p->laufen(); });
  } catch (...) {
    // Closing every channel lets the threads already started leave their loop, so they can be
    // joined before rethrowing.
    for (auto& s : straenge_) s->kanal.schliessen();
    for (auto& s : straenge_)
      if (s->thread.joinable()) s->thread.join();
    throw;
  }
}

Hashgruppe::~Hashgruppe() {
  for (auto& s : straenge_) s->kanal.schliessen();
  for (auto& s : straenge_) s->thread.join();
}

void Hashgruppe::fuettern(const GeteilterBlock& block) {
  for (auto& s : straenge_) s->kanal.senden(block);
}

void Hashgruppe::abschliessen(Fertig fertig) {
  auto sammlung = std::make_shared<Sammlung>();
  sammlung->offen = straenge_.size();
  // One slot fewer than threads: the XXH3 thread fills `xxh3` and `bytes` instead.
  sammlung->ergebnis.pruefwerte.resize(straenge_.size() - 1);
  sammlung->fertig = std::move(fertig);
  for (auto& s : straenge_) s->kanal.senden(sammlung);
}

}  // namespace ovrel
