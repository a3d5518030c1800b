#include "app/dienste/ton_sync_dienst.h"

#include <exception>
#include <string>

#include "base/meldung.h"
#include "platform/prioritaet.h"
#include "platform/wachhalten.h"

namespace ovrel {
namespace {

constexpr std::chrono::milliseconds nachsehen_alle{200};

}  // namespace

TonSyncDienst::~TonSyncDienst() {
  anhalten();
  if (thread_.joinable()) thread_.join();
}

void TonSyncDienst::einreihen(Auftrag auftrag, std::function<void()> verworfen) {
  {
    std::lock_guard lock(sperre_);
    if (!angehalten_) {
      schlange_.push_back(Eingereiht{std::move(auftrag), std::move(verworfen)});
      if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token halt) { arbeiten(halt); });
      signal_.notify_all();
      return;
    }
  }
  // Handed over once the end began (a card finishing as the program quits):
  // dropped as the waiting ones are, and handed back the same way.
  try {
    if (verworfen) verworfen();
  } catch (...) {
  }
}

void TonSyncDienst::anhalten() {
  std::deque<Eingereiht> verworfen;
  {
    std::lock_guard lock(sperre_);
    angehalten_ = true;
    verworfen.swap(schlange_);
    thread_.request_stop();
    signal_.notify_all();
  }
  for (Eingereiht& e : verworfen) {
    try {
      if (e.verworfen) e.verworfen();
    } catch (...) {
    }
  }
}

bool TonSyncDienst::abwarten(std::chrono::milliseconds hoechstens) {
  std::unique_lock lock(sperre_);
  return signal_.wait_for(lock, hoechstens, [this] { return schlange_.empty() && !beschaeftigt_; });
}

bool TonSyncDienst::beschaeftigt() const {
  std::lock_guard lock(sperre_);
  return !schlange_.empty() || beschaeftigt_;
}

void TonSyncDienst::ausgabe_setzen(Ausgabe ausgabe) {
  std::lock_guard lock(sperre_);
  ausgabe_ = std::move(ausgabe);
}

void TonSyncDienst::ursachen_nachsehen(std::unique_lock<std::mutex>& lock) {
  if (!ursachen_.wartet()) {
    ruhig_seit_.reset();
    return;
  }
  const Ausgabe a = ausgabe_;
  if (!a.melden) return;  // held until the program says how to tell them
  lock.unlock();
  std::optional<Kartenlage> lage;
  try {
    if (a.lage) lage = a.lage();
  } catch (...) {
  }
  lock.lock();
  if (!schlange_.empty()) return;  // a sync came meanwhile: it may sync the clips
  const auto jetzt = std::chrono::steady_clock::now();
  if (lage) {
    if (lage->karte_kommt) {
      ruhig_seit_.reset();
      return;
    }
    if (!ruhig_seit_) {
      ruhig_seit_ = jetzt;
      durchgaenge_seit_ = lage->durchgaenge;
      return;
    }
    // Two looks of the drive watcher: the second began after all was quiet.
    if (lage->durchgaenge < durchgaenge_seit_ + 2 && jetzt - *ruhig_seit_ < a.hoechstens) return;
  }
  ruhig_seit_.reset();
  // Telling them counts as work: `abwarten` returns once they are out.
  beschaeftigt_ = true;
  const std::vector<std::string> zeilen = ursachen_.ausgeben();
  lock.unlock();
  for (const std::string& zeile : zeilen) {
    try {
      a.melden(zeile);
    } catch (...) {
    }
  }
  lock.lock();
  beschaeftigt_ = false;
  signal_.notify_all();
}

bool TonSyncDienst::beenden(std::chrono::milliseconds hoechstens) {
  anhalten();
  std::unique_lock lock(sperre_);
  if (!thread_.joinable()) return true;
  if (!signal_.wait_for(lock, hoechstens, [this] { return thread_fertig_; })) return false;
  lock.unlock();
  thread_.join();
  return true;
}

void TonSyncDienst::arbeiten(std::stop_token halt) {
  try {
    thread_niedrig_einstufen();
  } catch (...) {
  }
  for (;;) {
    try {
      if (!runde(halt)) return;
    } catch (const std::exception& e) {
      nach_fehler(halt, e.what());
    } catch (...) {
      nach_fehler(halt, "unknown error");
    }
  }
}

// Whatever failed between two syncs (no memory, a lock refused), the
// service goes on: what was queued is still queued, and nothing stays
// marked as running. A short pause keeps a lasting fault from spinning.
void TonSyncDienst::nach_fehler(const std::stop_token& halt, const char* was) noexcept {
  try {
    melden(std::string("sound sync: ") + was);
    std::unique_lock lock(sperre_);
    beschaeftigt_ = false;
    signal_.notify_all();
    signal_.wait_for(lock, halt, std::chrono::seconds(1), [] { return false; });
  } catch (...) {
  }
}

bool TonSyncDienst::runde(std::stop_token halt) {
  Auftrag auftrag;
  {
    std::unique_lock lock(sperre_);
    // Held causes are looked at a few times a second while no sync comes.
    while (!halt.stop_requested() && schlange_.empty()) {
      if (ursachen_.wartet())
        signal_.wait_for(lock, halt, nachsehen_alle, [this] { return !schlange_.empty(); });
      else
        signal_.wait(lock, halt, [this] { return !schlange_.empty(); });
      if (schlange_.empty() && !halt.stop_requested()) ursachen_nachsehen(lock);
    }
    if (halt.stop_requested()) {
      thread_fertig_ = true;
      signal_.notify_all();
      return false;
    }
    ruhig_seit_.reset();
    auftrag = std::move(schlange_.front().auftrag);
    schlange_.pop_front();
    beschaeftigt_ = true;
  }
  try {
    WachHalter wach;
    auftrag(halt);
  } catch (...) {
  }
  std::lock_guard lock(sperre_);
  beschaeftigt_ = false;
  signal_.notify_all();
  return true;
}

TonSyncDienst& ton_sync_dienst() {
  static auto* dienst = new TonSyncDienst;  // never destroyed: card threads may hand over syncs until the end
  return *dienst;
}

}  // namespace ovrel
