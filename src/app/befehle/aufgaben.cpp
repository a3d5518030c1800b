#include "app/befehle/aufgaben.h"

#include <exception>
#include <system_error>

#include "base/meldung.h"

namespace ovrel {

void Aufgaben::starten(std::function<void()> aufgabe) {
  try {
    // The owner catches what a task throws and says so in one line.
    faeden_.starten("command's task", [aufgabe](std::stop_token) { aufgabe(); });
  } catch (const std::system_error& e) {
    // No thread to be had: the task runs here rather than not at all.
    melden(std::string("no thread for a command's task: ") + e.what());
    try {
      aufgabe();
    } catch (const std::exception& f) {
      melden(std::string("a command's task ended: ") + f.what());
    } catch (...) {
      melden("a command's task ended");
    }
  }
}

}  // namespace ovrel
