// The application handle: what the back end asks of the window shell. The
// shell implements it (events to the page, the version, desktop
// notifications, ending the program); tests implement it with recorders.
// Implementations must be thread-safe: card threads, workers and command
// handlers call it at the same time.
#pragma once

#include <expected>
#include <string>

#include "base/ereignisse.h"

namespace ovrel {

class Anwendung : public Ereignisse {
 public:
  // The application's version, "major.minor.patch".
  virtual std::string version() const = 0;
  // Shows a desktop notification with the two texts; the notification
  // service's one-line error when it can't.
  virtual std::expected<void, std::string> benachrichtigen(const std::string& titel, const std::string& text) = 0;
  // Ends the program with `code`: the shell leaves its event loop, and the
  // process ends without tearing down what running threads still use.
  virtual void beenden(int code) = 0;
};

}  // namespace ovrel
