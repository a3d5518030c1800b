// Sound sync as background work of its own: the card's thread hands the
// sync over once the card's XML is written and is free at once. One thread
// runs the handed syncs one after another, in the order they came, at low
// priority (platform/prioritaet.h) and keeping the machine awake while one
// runs. `anhalten` asks the running sync to stop at its next step and drops
// the waiting ones; the program does so when it quits.
//
// Thread-safe. The thread starts with the first sync; the destructor stops
// it and waits for it.
#pragma once

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ovrel {

class TonSyncDienst {
 public:
  using Auftrag = std::function<void(std::stop_token)>;

  TonSyncDienst() = default;
  ~TonSyncDienst();
  TonSyncDienst(const TonSyncDienst&) = delete;
  TonSyncDienst& operator=(const TonSyncDienst&) = delete;

  // Queues the sync; dropped after `anhalten`. An exception it throws is dropped.
  void einreihen(Auftrag auftrag);
  void anhalten();
  // Waits until nothing is queued or running, at most `hoechstens`; true when so.
  bool abwarten(std::chrono::milliseconds hoechstens);
  // `anhalten`, then waits for the thread to end, at most `hoechstens`, and
  // joins it; true when it has ended (or never started).
  bool beenden(std::chrono::milliseconds hoechstens);

 private:
  void arbeiten(std::stop_token halt);

  std::mutex sperre_;
  std::condition_variable_any signal_;
  std::deque<Auftrag> schlange_;
  bool beschaeftigt_ = false;
  bool angehalten_ = false;
  bool thread_fertig_ = false;
  std::jthread thread_;
};

// The program's one, living as long as the process.
TonSyncDienst& ton_sync_dienst();

}  // namespace ovrel
