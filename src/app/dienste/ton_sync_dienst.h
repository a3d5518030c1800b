// Sound sync as background work of its own: the card's thread hands the
// sync over once the card's XML is written and is free at once. One thread
// runs the handed syncs one after another, in the order they came, at low
// priority (platform/prioritaet.h) and keeping the machine awake while one
// runs. `anhalten` asks the running sync to stop at its next step and drops
// the waiting ones; the program does so when it quits.
//
// The causes the syncs find for clips they couldn't sync wait in the
// service (`ursachen`, tonsync/ursachen.h) until no card that could bring
// their sound is still coming: no sync waits or runs, no card is being read
// or copied, and the drive watcher has looked at the drives twice since (a
// card inserted just now is found by then). Then its thread tells them, each
// clip's cause once, the way the last `ausgabe` says.
//
// Thread-safe. The thread starts with the first sync; the destructor stops
// it and waits for it.
#pragma once

#include <condition_variable>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>

#include "tonsync/ursachen.h"

namespace ovrel {

class TonSyncDienst {
 public:
  using Auftrag = std::function<void(std::stop_token)>;

  // What the program looks like to the held causes.
  struct Kartenlage {
    bool karte_kommt = false;      // a card is being read or copied, or asked about
    std::uint64_t durchgaenge = 0;  // how many times the drive watcher has looked at the drives
  };
  // How the held causes are told: `melden` sends one line, `lage` is asked
  // while they wait. Without a drive watcher (its count standing still) they
  // are told once all was quiet for `hoechstens`.
  struct Ausgabe {
    std::function<void(const std::string&)> melden;
    std::function<Kartenlage()> lage;
    std::chrono::milliseconds hoechstens{10'000};
  };

  TonSyncDienst() = default;
  ~TonSyncDienst();
  TonSyncDienst(const TonSyncDienst&) = delete;
  TonSyncDienst& operator=(const TonSyncDienst&) = delete;

  // Queues the sync; dropped after `anhalten`. An exception it throws is
  // dropped. `verworfen`, when given, is called instead of it when
  // `anhalten` drops it before it ran (on the caller of `anhalten`), or
  // when it comes after `anhalten` (on the caller of `einreihen`).
  void einreihen(Auftrag auftrag, std::function<void()> verworfen = {});
  void anhalten();
  // Waits until nothing is queued or running, at most `hoechstens`; true when so.
  bool abwarten(std::chrono::milliseconds hoechstens);
  // `anhalten`, then waits for the thread to end, at most `hoechstens`, and
  // joins it; true when it has ended (or never started).
  bool beenden(std::chrono::milliseconds hoechstens);
  // Whether a sync waits or runs.
  bool beschaeftigt() const;

  // Where the syncs put the causes they find.
  Ursachen& ursachen() { return ursachen_; }
  // How and when the held causes are told, from now on.
  void ausgabe_setzen(Ausgabe ausgabe);

 private:
  void arbeiten(std::stop_token halt);
  // One sync, or the end: false once the thread is to stop.
  bool runde(std::stop_token halt);
  void nach_fehler(const std::stop_token& halt, const char* was) noexcept;
  // Tells the held causes when it is time; called on the thread between syncs.
  void ursachen_nachsehen(std::unique_lock<std::mutex>& lock);

  mutable std::mutex sperre_;
  std::condition_variable_any signal_;
  Ursachen ursachen_;
  Ausgabe ausgabe_;
  // Since when all is quiet, and the drive watcher's count then.
  std::optional<std::chrono::steady_clock::time_point> ruhig_seit_;
  std::uint64_t durchgaenge_seit_ = 0;
  struct Eingereiht {
    Auftrag auftrag;
    std::function<void()> verworfen;
  };
  std::deque<Eingereiht> schlange_;
  bool beschaeftigt_ = false;
  bool angehalten_ = false;
  bool thread_fertig_ = false;
  std::jthread thread_;
};

// The program's one, living as long as the process.
TonSyncDienst& ton_sync_dienst();

}  // namespace ovrel
