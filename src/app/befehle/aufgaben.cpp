#include "app/befehle/aufgaben.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "base/meldung.h"

namespace ovrel {
namespace {

void ausfuehren(const std::function<void()>& aufgabe) {
  try {
    aufgabe();
  } catch (const std::exception& e) {
    melden(std::string("a command's task ended: ") + e.what());
  } catch (...) {
    melden("a command's task ended");
  }
}

}  // namespace

Aufgaben::~Aufgaben() {
  std::unique_lock lock(mutex_);
  leer_.wait(lock, [&] { return laufend_ == 0; });
}

void Aufgaben::starten(std::function<void()> aufgabe) {
  {
    std::lock_guard lock(mutex_);
    ++laufend_;
  }
  auto geteilt = std::make_shared<std::function<void()>>(std::move(aufgabe));
  try {
    std::thread([this, geteilt] {
      ausfuehren(*geteilt);
      beendet();
    }).detach();
  } catch (const std::system_error& e) {
    // No thread to be had: the task runs here rather than not at all.
    melden(std::string("no thread for a command's task: ") + e.what());
    ausfuehren(*geteilt);
    beendet();
  }
}

void Aufgaben::beendet() {
  std::lock_guard lock(mutex_);
  if (--laufend_ == 0) leer_.notify_all();
}

}  // namespace ovrel
