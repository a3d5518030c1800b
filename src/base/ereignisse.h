// Where the back end's events go: the window's emit in the application, a
// recorder in tests. Implementations must be thread-safe; a failed send is
// the sink's own business and never reaches the caller.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrel {

class Ereignisse {
 public:
  virtual ~Ereignisse() = default;
  // Sends the event `name` with its JSON payload to every window.
  virtual void senden(std::string_view name, const nlohmann::json& daten) = 0;
};

}  // namespace ovrel
