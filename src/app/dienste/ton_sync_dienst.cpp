#include "app/dienste/ton_sync_dienst.h"

#include "platform/prioritaet.h"
#include "platform/wachhalten.h"

namespace ovrel {

TonSyncDienst::~TonSyncDienst() {
  anhalten();
  if (thread_.joinable()) thread_.join();
}

void TonSyncDienst::einreihen(Auftrag auftrag) {
  std::lock_guard lock(sperre_);
  if (angehalten_) return;
  schlange_.push_back(std::move(auftrag));
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token halt) { arbeiten(halt); });
  signal_.notify_all();
}

void TonSyncDienst::anhalten() {
  std::lock_guard lock(sperre_);
  angehalten_ = true;
  schlange_.clear();
  thread_.request_stop();
  signal_.notify_all();
}

bool TonSyncDienst::abwarten(std::chrono::milliseconds hoechstens) {
  std::unique_lock lock(sperre_);
  return signal_.wait_for(lock, hoechstens, [this] { return schlange_.empty() && !beschaeftigt_; });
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
  thread_niedrig_einstufen();
  for (;;) {
    Auftrag auftrag;
    {
      std::unique_lock lock(sperre_);
      if (!signal_.wait(lock, halt, [this] { return !schlange_.empty(); })) {
        thread_fertig_ = true;
        signal_.notify_all();
        return;
      }
      auftrag = std::move(schlange_.front());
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
  }
}

TonSyncDienst& ton_sync_dienst() {
  static auto* dienst = new TonSyncDienst;  // never destroyed: card threads may hand over syncs until the end
  return *dienst;
}

}  // namespace ovrel
